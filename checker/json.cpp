#include "json.hpp"

#include "text.hpp"

#include <cstdlib>
#include <stdexcept>

namespace check::json {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Value document()
    {
        Value value = next();
        blanks();
        if (at_ != text_.size()) {
            fail("text after the value");
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("not JSON at byte " + std::to_string(at_) + ": " + what);
    }

    void blanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool take(char c)
    {
        blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!take(c)) {
            fail(std::string("expected '") + c + "'");
        }
    }

    bool word(std::string_view w)
    {
        if (text_.substr(at_, w.size()) == w) {
            at_ += w.size();
            return true;
        }
        return false;
    }

    Value next()
    {
        blanks();
        if (at_ >= text_.size()) {
            fail("the text ends");
        }
        Value value;
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.type = Value::Type::object;
            if (take('}')) {
                return value;
            }
            do {
                blanks();
                const std::string key = string();
                expect(':');
                value.object[key] = next();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at_;
            value.type = Value::Type::array;
            if (take(']')) {
                return value;
            }
            do {
                value.array.push_back(next());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            value.type = Value::Type::string;
            value.string = string();
        } else if (word("true")) {
            value.type = Value::Type::boolean;
            value.boolean = true;
        } else if (word("false")) {
            value.type = Value::Type::boolean;
        } else if (word("null")) {
            value.type = Value::Type::null;
        } else {
            const std::string rest(text_.substr(at_, 64));
            char* end = nullptr;
            value.number = std::strtod(rest.c_str(), &end);
            if (end == rest.c_str()) {
                fail("no value");
            }
            value.type = Value::Type::number;
            at_ += static_cast<std::size_t>(end - rest.c_str());
        }
        return value;
    }

    std::string string()
    {
        if (at_ >= text_.size() || text_[at_] != '"') {
            fail("expected a string");
        }
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                fail("an escape cut short");
            }
            c = text_[at_++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (at_ + 4 > text_.size()) {
                    fail("an escape cut short");
                }
                const unsigned long code = std::strtoul(std::string(text_.substr(at_, 4)).c_str(), nullptr, 16);
                at_ += 4;
                // The check writes each byte that is no UTF-8 as \u00NN:
                // below 0x100 it is that byte again.
                if (code >= 0x80 && code < 0x100) {
                    out += static_cast<char>(code);
                } else {
                    append_utf8(out, static_cast<char32_t>(code));
                }
                break;
            }
            default:
                out += c;
            }
        }
        if (at_ >= text_.size()) {
            fail("a string cut short");
        }
        ++at_;
        return out;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

const Value& Value::operator[](const std::string& key) const
{
    static const Value none;
    const auto found = object.find(key);
    return found == object.end() ? none : found->second;
}

std::string Value::text() const
{
    return type == Type::string ? string : std::string();
}

double Value::value() const
{
    return type == Type::number ? number : 0;
}

Value parse(std::string_view text)
{
    return Parser(text).document();
}

} // namespace check::json
