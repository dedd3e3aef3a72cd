// A small JSON value for the file commands' --json output: null, a boolean, a whole number, a
// float (printed in its shortest round-trip form), a string, an object that keeps its keys in
// the order they were set, or an array. Strings are written as valid UTF-8, every name kept
// exactly: control characters (C0, DEL, C1), bidirectional controls and the line and paragraph
// separators as \uNNNN escapes, and each byte that is not part of valid UTF-8 (0x80 to 0xFF) as
// the lone surrogate escape \udcNN (U+DC80 to U+DCFF), which no valid UTF-8 decodes to, so the
// bytes come back unambiguously (in Python: value.encode("utf-8", "surrogateescape"), or
// os.fsencode(value) for a path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Corvane::Lumera::Tool {

class JsonValue {
public:
    using Member = std::pair<std::string, JsonValue>;
    struct Object { std::vector<Member> members; };
    struct Array { std::vector<JsonValue> items; };

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_Value(b) {}
    template <class Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
    JsonValue(Int i) : m_Value(static_cast<int64_t>(i)) {}
    // A value that is not finite is written as null: JSON has no such numbers.
    JsonValue(float f) : m_Value(f) {}
    JsonValue(double d) : m_Value(d) {}
    JsonValue(std::string s) : m_Value(std::move(s)) {}
    JsonValue(const char* s) : m_Value(std::string(s)) {}

    static JsonValue MakeObject() { return JsonValue(Object{}); }
    static JsonValue MakeArray() { return JsonValue(Array{}); }

    // Adds a member to an object (returns the object) or an item to an array.
    JsonValue& Set(std::string key, JsonValue value);
    JsonValue& Push(JsonValue value);

    bool IsObject() const { return std::holds_alternative<Object>(m_Value); }
    bool IsArray() const { return std::holds_alternative<Array>(m_Value); }
    const std::vector<Member>& Members() const { return std::get<Object>(m_Value).members; }
    const std::vector<JsonValue>& Items() const { return std::get<Array>(m_Value).items; }

    // A scalar as plain text ("12", "0.1", "VEL", "yes"; "-" for null), for the text views.
    std::string PlainText() const;

    // The JSON text; `indent` spaces per level, or all on one line when 0.
    std::string Write(int indent = 2) const;

private:
    explicit JsonValue(Object o) : m_Value(std::move(o)) {}
    explicit JsonValue(Array a) : m_Value(std::move(a)) {}
    void WriteTo(std::string& out, int indent, int depth) const;

    std::variant<std::nullptr_t, bool, int64_t, float, double, std::string, Object, Array> m_Value = nullptr;
};

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace Corvane::Lumera::Tool
