#include "text.hpp"

#include <algorithm>
#include <cstdint>

#include <array>
#include <cstdio>
#include <optional>

namespace check {
namespace {

// One character of UTF-8 at `at`: its code point and length; none where
// the bytes there are no well-formed UTF-8 (an overlong form, a surrogate,
// a stray continuation byte, one cut short).
struct Character {
    char32_t code;
    std::size_t length;
};

std::optional<Character> decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return Character{lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Character{code, length};
}

// Characters that act on a terminal or an editor rather than show: the C0
// and C1 controls, delete, and the marks that reorder or hide text.
bool acts(char32_t code)
{
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
}

std::string hex(const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A byte that is no part of UTF-8, as every file and the terminal write
// it: \x92.
std::string undecodable(char byte)
{
    return hex("\\x%02x", static_cast<unsigned char>(byte));
}

// Wide characters of East Asian scripts (a terminal gives them two
// columns), and combining marks (none): the common ranges.
bool wide(char32_t code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1FAFF) ||
           (code >= 0x20000 && code <= 0x3FFFD);
}

bool combining(char32_t code)
{
    return (code >= 0x0300 && code <= 0x036F) || (code >= 0x1AB0 && code <= 0x1AFF) ||
           (code >= 0x1DC0 && code <= 0x1DFF) || (code >= 0x20D0 && code <= 0x20FF) ||
           (code >= 0xFE20 && code <= 0xFE2F);
}

} // namespace

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        pieces.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) {
            return pieces;
        }
        at = end + 1;
    }
}

std::string shown(std::string_view text, bool keep_lines)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Character> c = decode(text, at);
        if (!c) {
            out += undecodable(text[at]);
            ++at;
            continue;
        }
        if (c->code == '\n' && keep_lines) {
            out += '\n';
        } else if (c->code == '\t') {
            out += "\\t";
        } else if (c->code == '\r') {
            out += "\\r";
        } else if (c->code == '\n') {
            out += "\\n";
        } else if (acts(c->code)) {
            out += c->code < 0x100 ? hex("\\x%02x", static_cast<unsigned>(c->code))
                                   : hex("\\u%04x", static_cast<unsigned>(c->code));
        } else {
            out += text.substr(at, c->length);
        }
        at += c->length;
    }
    return out;
}

std::size_t display_width(std::string_view text)
{
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Character> c = decode(text, at);
        if (!c) {
            ++width;
            ++at;
            continue;
        }
        width += combining(c->code) ? 0 : wide(c->code) ? 2 : 1;
        at += c->length;
    }
    return width;
}

std::string padded(std::string_view text, std::size_t width)
{
    std::string out(text);
    for (std::size_t have = display_width(text); have < width; ++have) {
        out += ' ';
    }
    return out;
}

std::string csv_field(std::string_view text)
{
    std::string field = shown(text);
    if (!field.empty() && std::string_view("=+-@").find(field.front()) != std::string_view::npos) {
        field.insert(field.begin(), '\'');
    }
    if (field.find_first_of(",\"") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string markdown_words(std::string_view text)
{
    std::string cell;
    for (const char c : shown(text)) {
        switch (c) {
        case '|':
            cell += "\\|";
            break;
        case '<':
            cell += "&lt;";
            break;
        case '>':
            cell += "&gt;";
            break;
        case '&':
            cell += "&amp;";
            break;
        default:
            cell += c;
        }
    }
    return cell;
}

std::string markdown_cell(std::string_view text)
{
    if (text.empty()) {
        return "";
    }
    std::string code;
    std::size_t run = 0;
    std::size_t longest = 0;
    for (const char c : shown(text)) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
        code += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    const std::string fence(longest + 1, '`');
    // A fence beside a backtick or a blank of the text needs a blank between.
    const bool padded = code.front() == '`' || code.back() == '`' || code.front() == ' ' || code.back() == ' ';
    return fence + (padded ? " " : "") + code + (padded ? " " : "") + fence;
}

std::string xml_text(std::string_view text)
{
    std::string out;
    for (const char c : shown(text, true)) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Character> c = decode(text, at);
        if (!c) {
            // Written as the other files show it, its backslash escaped:
            // the string reads \x92, where \u0092 would be a control.
            out += '\\';
            out += undecodable(text[at]);
            ++at;
            continue;
        }
        switch (c->code) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c->code < 0x20 || c->code == 0x7F) {
                out += hex("\\u%04x", static_cast<unsigned>(c->code));
            } else {
                out += text.substr(at, c->length);
            }
        }
        at += c->length;
    }
    return out + "\"";
}

bool is_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                 : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                                 : 0;
        if (length == 0 || at + length > bytes.size()) {
            return false;
        }
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            return false;
        }
        at += length;
    }
    return true;
}

void append_utf8(std::string& into, char32_t code)
{
    if (code < 0x80) {
        into += static_cast<char>(code);
    } else if (code < 0x800) {
        into += static_cast<char>(0xC0 | (code >> 6));
        into += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        into += static_cast<char>(0xE0 | (code >> 12));
        into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        into += static_cast<char>(0xF0 | (code >> 18));
        into += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        into += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        into += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string safe_file_name(std::string_view name)
{
    std::string safe;
    for (std::size_t at = 0; at < name.size();) {
        const std::optional<Character> c = decode(name, at);
        if (!c) {
            safe += '_';
            ++at;
            continue;
        }
        const char32_t code = c->code;
        const bool kept = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
                          code == ' ' || code == '.' || code == '-' || code == '_' || (code >= 0xA0 && !acts(code));
        safe += kept ? std::string(name.substr(at, c->length)) : "_";
        at += c->length;
    }
    while (!safe.empty() && (safe.front() == '.' || safe.front() == '-' || safe.front() == ' ')) {
        safe.erase(safe.begin());
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
        safe.pop_back();
    }
    return safe.empty() ? "student" : safe;
}

namespace {

// A name as a disk that does not tell cases apart compares it: ASCII's
// and Latin-1's capitals as small letters.
std::string folded(std::string_view name)
{
    std::string key;
    for (std::size_t at = 0; at < name.size();) {
        const std::optional<Character> c = decode(name, at);
        if (!c) {
            key += name[at++];
            continue;
        }
        char32_t code = c->code;
        if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
            code += 0x20;
        }
        append_utf8(key, code);
        at += c->length;
    }
    return key;
}

bool reserved_on_windows(std::string_view name)
{
    std::string stem = folded(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    for (const char* device : {"con", "prn", "aux", "nul"}) {
        if (stem == device) {
            return true;
        }
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

} // namespace

std::vector<std::string> student_folders(const std::vector<std::string>& names)
{
    constexpr std::size_t longest = 100;
    std::vector<std::string> folders;
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        std::string folder = safe_file_name(name);
        if (folder.size() > longest) {
            std::size_t cut = longest;
            while (cut > 0 && (static_cast<unsigned char>(folder[cut]) & 0xC0) == 0x80) {
                --cut; // not inside a character
            }
            folder.resize(cut);
            while (!folder.empty() && (folder.back() == '.' || folder.back() == ' ')) {
                folder.pop_back();
            }
            std::uint32_t hash = 2166136261U; // FNV-1a, of the whole name
            for (const char c : name) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
            }
            folder += hex("-%08x", hash);
        }
        if (reserved_on_windows(folder)) {
            folder = "_" + folder;
        }
        std::string unique = folder;
        for (int n = 2; std::find(keys.begin(), keys.end(), folded(unique)) != keys.end(); ++n) {
            unique = folder + "-" + std::to_string(n);
        }
        keys.push_back(folded(unique));
        folders.push_back(unique);
    }
    return folders;
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path path_of(const std::string& text)
{
    return std::filesystem::path(reinterpret_cast<const char8_t*>(text.c_str()));
}

} // namespace check
