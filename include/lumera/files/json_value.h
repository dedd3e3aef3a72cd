/// @file
/// A small JSON value, for the inspect summaries and the upload manifest: null, a boolean, a whole number, a
/// float (printed in its shortest round-trip form), a string, an object that keeps its keys in
/// the order they were set, or an array. Strings are written as valid UTF-8, every name kept
/// exactly: control characters (C0, DEL, C1), bidirectional controls and the line and paragraph
/// separators as \\uNNNN escapes, and each byte that is not part of valid UTF-8 (0x80 to 0xFF) as
/// the lone surrogate escape \\udcNN (U+DC80 to U+DCFF), which no valid UTF-8 decodes to, so the
/// bytes come back unambiguously (in Python: value.encode("utf-8", "surrogateescape"), or
/// os.fsencode(value) for a path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// One JSON value of any kind.
class LUMERA_API JsonValue {
public:
    /// A member of an object: its key and value.
    using Member = std::pair<std::string, JsonValue>;
    /// An object's members, in the order they were set.
    struct Object {
        std::vector<Member> members;  ///< the members
    };
    /// An array's items.
    struct Array {
        std::vector<JsonValue> items;  ///< the items
    };

    /// null.
    JsonValue() = default;
    /// null.
    JsonValue(std::nullptr_t) {}
    /// A boolean.
    JsonValue(bool b) : m_Value(b) {}
    /// A whole number.
    template <class Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
    JsonValue(Int i) : m_Value(static_cast<int64_t>(i)) {}
    /// A float, written in its shortest round-trip form; one that is not finite is written as
    /// null: JSON has no such numbers.
    JsonValue(float f) : m_Value(f) {}
    /// A double, as a float is.
    JsonValue(double d) : m_Value(d) {}
    /// A string (any bytes).
    JsonValue(std::string s) : m_Value(std::move(s)) {}
    /// A string (any bytes).
    JsonValue(const char* s) : m_Value(std::string(s)) {}

    /// An empty object.
    static JsonValue MakeObject() { return JsonValue(Object{}); }
    /// An empty array.
    static JsonValue MakeArray() { return JsonValue(Array{}); }

    /// Adds a member to an object; returns the object.
    JsonValue& Set(std::string key, JsonValue value);
    /// Adds an item to an array; returns the array.
    JsonValue& Push(JsonValue value);

    /// Whether the value is an object.
    bool IsObject() const { return std::holds_alternative<Object>(m_Value); }
    /// Whether the value is an array.
    bool IsArray() const { return std::holds_alternative<Array>(m_Value); }
    /// An object's members.
    const std::vector<Member>& Members() const { return std::get<Object>(m_Value).members; }
    /// An array's items.
    const std::vector<JsonValue>& Items() const { return std::get<Array>(m_Value).items; }

    /// A scalar as plain text ("12", "0.1", "VEL", "yes"; "-" for null), for the text views.
    std::string PlainText() const;

    /// The JSON text; `indent` spaces per level, or all on one line when 0.
    std::string Write(int indent = 2) const;

private:
    explicit JsonValue(Object o) : m_Value(std::move(o)) {}
    explicit JsonValue(Array a) : m_Value(std::move(a)) {}
    void WriteTo(std::string& out, int indent, int depth) const;

    std::variant<std::nullptr_t, bool, int64_t, float, double, std::string, Object, Array> m_Value = nullptr;
};

/// A JSON string literal, quotes included.
LUMERA_API std::string JsonString(const std::string& text);

}  // namespace Corvane::Lumera
