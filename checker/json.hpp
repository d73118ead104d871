// Enough of JSON to read back what the check wrote: objects, arrays,
// strings, numbers, true, false and null.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace check::json {

struct Value {
    enum class Type { null, boolean, number, string, array, object } type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;

    // The member `key` of an object; a null value where there is none.
    const Value& operator[](const std::string& key) const;
    std::string text() const;      // a string's, else empty
    double value() const;          // a number's, else 0
};

// The value that `text` holds; throws std::runtime_error, saying where,
// if it holds no JSON.
Value parse(std::string_view text);

} // namespace check::json
