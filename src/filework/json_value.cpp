/*
 * Builds a tree of JSON values and writes it, as JSON through Write or, one value at a time, as
 * short words through PlainText. Set and Push append to an object or an array and return it for
 * chaining. WriteTo walks the tree depth first and appends to one string, with every key and text
 * going through JsonString. An object is kept as a list of pairs, so its members come out in the
 * order they were set.
 */
#include "lumera/files/json_value.h"

#include <cmath>

#include "lumera/files/display_text.h"
#include "lumera/files/export_text.h"

namespace Corvane::Lumera {

namespace {

// An indent of 0 or less gives the compact form on one line. Indent 2 at depth 3 gives a line feed
// and 6 spaces.
void NewLine(std::string& out, int indent, int depth) {
    if (indent <= 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * depth), ' ');
}

template <class Number>
std::string NumberText(Number n) {
    // JSON has no notation for NaN or the infinities, so they are written as null.
    if (!std::isfinite(n)) return "null";
    // A float keeps its own conversion: widened to double first, 0.1f would show digits it never
    // carried, 0.10000000149 and on.
    if constexpr (std::is_same_v<Number, float>) return FloatText(n);
    return DoubleText(n);
}

}  // namespace

JsonValue& JsonValue::Set(std::string key, JsonValue value) {
    // Appends without looking for the key, so setting one key twice writes it twice. On a value
    // that is not an object std::get throws std::bad_variant_access.
    std::get<Object>(m_Value).members.emplace_back(std::move(key), std::move(value));
    return *this;
}

JsonValue& JsonValue::Push(JsonValue value) {
    // Throws in the same way when the value is not an array.
    std::get<Array>(m_Value).items.push_back(std::move(value));
    return *this;
}

// Containers give only a placeholder here; a caller that wants their contents has to walk them
// itself.
std::string JsonValue::PlainText() const {
    struct Visitor {
        std::string operator()(std::nullptr_t) const { return "-"; }
        std::string operator()(bool b) const { return b ? "yes" : "no"; }
        std::string operator()(int64_t i) const { return IntText(i); }
        std::string operator()(float f) const { return FloatText(f); }
        std::string operator()(double d) const { return DoubleText(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Object&) const { return "{...}"; }
        std::string operator()(const Array&) const { return "[...]"; }
    };
    return std::visit(Visitor{}, m_Value);
}

void JsonValue::WriteTo(std::string& out, int indent, int depth) const {
    if (const auto* o = std::get_if<Object>(&m_Value)) {
        out.push_back('{');
        for (std::size_t i = 0; i < o->members.size(); ++i) {
            if (i > 0) out.push_back(',');
            NewLine(out, indent, depth + 1);
            out += JsonString(o->members[i].first);
            out += indent > 0 ? ": " : ":";
            o->members[i].second.WriteTo(out, indent, depth + 1);
        }
        // Puts the closing brace on its own line at the depth of the object itself. The test keeps
        // an empty object as "{}" even when indenting.
        if (!o->members.empty()) NewLine(out, indent, depth);
        out.push_back('}');
    } else if (const auto* a = std::get_if<Array>(&m_Value)) {
        out.push_back('[');
        for (std::size_t i = 0; i < a->items.size(); ++i) {
            if (i > 0) out.push_back(',');
            NewLine(out, indent, depth + 1);
            a->items[i].WriteTo(out, indent, depth + 1);
        }
        if (!a->items.empty()) NewLine(out, indent, depth);
        out.push_back(']');
    } else if (const auto* s = std::get_if<std::string>(&m_Value)) {
        out += JsonString(*s);
    } else if (const auto* f = std::get_if<float>(&m_Value)) {
        out += NumberText(*f);
    } else if (const auto* d = std::get_if<double>(&m_Value)) {
        out += NumberText(*d);
    } else if (const auto* b = std::get_if<bool>(&m_Value)) {
        out += *b ? "true" : "false";
    } else if (const auto* i = std::get_if<int64_t>(&m_Value)) {
        out += IntText(*i);
    } else {
        // What is left is null. A type added to the variant without a branch above would end up
        // here as well.
        out += "null";
    }
}

std::string JsonValue::Write(int indent) const {
    std::string out;
    WriteTo(out, indent, 0);
    return out;
}

std::string JsonString(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escape = [&](std::string& out, uint32_t code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
    };
    std::string out = "\"";
    // No step in the header: each path through the body moves i on by one byte or by a whole
    // sequence, so the bytes of one character are never split.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            // A byte that is not part of valid UTF-8 (80 to FF) as the lone low surrogate
            // U+DC80 to U+DCFF: no valid UTF-8 text decodes to one, so the bytes can always be
            // had back (Python: s.encode("utf-8", "surrogateescape")).
            escape(out, 0xDC00u + u);
            ++i;
            continue;
        }
        if (length > 1) {
            const char32_t code = Utf8CodePoint(text, i, length);
            // Characters that would not show are escaped so that a reader can see them; other
            // characters beyond ASCII stay as their UTF-8 bytes.
            if (IsHiddenFormatting(code)) {
                escape(out, static_cast<uint32_t>(code));
            } else {
                out.append(text, i, length);
            }
            i += length;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // JSON forbids raw characters below 0x20. It would allow 0x7F, but that is a
                // control character too and is escaped alike.
                if (u < 0x20 || u == 0x7F) {
                    escape(out, u);
                } else {
                    out.push_back(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

}  // namespace Corvane::Lumera
