/*
 * Turns the text of an upload manifest into a summary, or into an error message. A small recursive
 * parser first builds a tree of the whole text; then the wanted members are picked out of the tree
 * and checked. Members that are not asked for are ignored. The first failure ends the reading, and
 * nothing of a half-read manifest is returned.
 */
#include "upload_manifest_read.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace Corvane::Lumera::ArchiveImport {

namespace {

// One node of the parsed tree. `type` says which of the other fields counts; the rest keep their
// defaults. Members stay in the order of the text, and a repeated name is kept twice.
struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // A linear search in which the first of two equal names wins. The pointer is into this node,
    // so it lasts only as long as the tree is unchanged.
    const Json* Member(const std::string& name) const {
        for (const auto& [key, value] : members) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

// Appends code point `c` as one to four bytes, six bits in each byte after the first. U+20AC takes
// the third branch and becomes E2 82 AC. The caller keeps `c` within Unicode's range.
void Utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A strict reader of the JSON the manifest uses; depth-limited.
class Parser {
public:
    // Keeps a reference and no copy, so the text must outlive the parser.
    explicit Parser(const std::string& text) : s_(text) {}

    bool Parse(Json& out, std::string& error) {
        // After the value only white space may follow; `{} x` fails. On failure `at_` stands where
        // reading stopped, which gives the byte in the message.
        const bool ok = Value(out, 0) && (Space(), at_ == s_.size());
        if (!ok) error = "bad JSON at byte " + std::to_string(at_);
        return ok;
    }

private:
    void Space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    // Moves `at_` only on a match, so Value can try one word after another from the same place. It
    // does not look at what follows: in "nullx" the x is left for the caller to refuse.
    bool Literal(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }
    // Reads exactly four digits, the highest first: "00e9" gives 0xE9. After a bad digit `at_` has
    // already moved, which is harmless as any failure ends the whole parse.
    bool Hex4(uint32_t& v) {
        if (at_ + 4 > s_.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[at_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Expects `at_` on the opening quote and leaves it just after the closing one. Text that ends
    // before the closing quote is a failure, though `out` may already hold a part.
    bool String(std::string& out) {
        if (at_ >= s_.size() || s_[at_] != '"') return false;
        ++at_;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            // The cast matters where char is signed: without it the bytes of UTF-8 text from 0x80
            // up would be negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t c1 = 0;
                    if (!Hex4(c1)) return false;
                    if (c1 >= 0xDC80 && c1 <= 0xDCFF) {
                        out += static_cast<char>(c1 - 0xDC00);  // a name's byte that is not UTF-8
                    } else if (c1 >= 0xD800 && c1 <= 0xDBFF) {
                        uint32_t c2 = 0;
                        if (!Literal("\\u") || !Hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
                        Utf8(out, 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00));
                    } else if (c1 >= 0xDC00 && c1 <= 0xDFFF) {
                        return false;
                    } else {
                        Utf8(out, c1);
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }
    bool Value(Json& out, int depth) {
        // The root is at depth 0, so 33 levels are accepted. The limit bounds the recursion, and
        // with it the stack a deeply nested text can use.
        if (depth > 32) return false;
        Space();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') {
            out.type = Json::Type::Object;
            ++at_;
            Space();
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            for (;;) {
                Space();
                std::string key;
                if (!String(key)) return false;
                Space();
                if (at_ >= s_.size() || s_[at_++] != ':') return false;
                Json v;
                if (!Value(v, depth + 1)) return false;
                out.members.emplace_back(std::move(key), std::move(v));
                Space();
                if (at_ >= s_.size()) return false;
                // After a comma the loop demands another key, so a comma before the closing brace
                // fails in String.
                if (s_[at_] == ',') { ++at_; continue; }
                if (s_[at_] == '}') return ++at_, true;
                return false;
            }
        }
        if (c == '[') {
            out.type = Json::Type::Array;
            ++at_;
            Space();
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            for (;;) {
                Json v;
                if (!Value(v, depth + 1)) return false;
                out.items.push_back(std::move(v));
                Space();
                if (at_ >= s_.size()) return false;
                // As with objects, a comma must be followed by a value: "[1,]" fails because ']'
                // starts none.
                if (s_[at_] == ',') { ++at_; continue; }
                if (s_[at_] == ']') return ++at_, true;
                return false;
            }
        }
        if (c == '"') {
            out.type = Json::Type::String;
            return String(out.text);
        }
        if (Literal("null")) return out.type = Json::Type::Null, true;
        if (Literal("true")) return out.type = Json::Type::Bool, out.boolean = true, true;
        if (Literal("false")) return out.type = Json::Type::Bool, out.boolean = false, true;
        // The text of c_str() ends in a zero byte, so strtod cannot run past it. When no number
        // starts here `end` stays at `begin`; a number too large for a double, such as 1e999,
        // comes back infinite. Both are refused.
        const char* begin = s_.c_str() + at_;
        char* end = nullptr;
        out.number = std::strtod(begin, &end);
        if (end == begin || !std::isfinite(out.number)) return false;
        out.type = Json::Type::Number;
        at_ += static_cast<std::size_t>(end - begin);
        return true;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

bool Text(const Json& o, const char* name, std::string& out, std::string& error) {
    const Json* m = o.Member(name);
    // The comma expression sets the error and yields false. `out` is changed only on success.
    if (!m || m->type != Json::Type::String) return error = std::string("no text member \"") + name + "\"", false;
    out = m->text;
    return true;
}

bool Integer(const Json& o, const char* name, int64_t& out, std::string& error) {
    const Json* m = o.Member(name);
    // Numbers are held as doubles, exact for whole numbers up to 2^53, about 9.007e15. The limit
    // of 9.0e15 lies below that, so the conversion to int64_t loses nothing.
    if (!m || m->type != Json::Type::Number || m->number < 0 || m->number != std::floor(m->number) ||
        m->number > 9.0e15) {
        return error = std::string("no whole number member \"") + name + "\"", false;
    }
    out = static_cast<int64_t>(m->number);
    return true;
}

// Checks the path name by name between slashes, by its text alone and without looking at the disk.
// "a/../b" is refused for its "..", and "a//b" and "a/" for an empty name.
bool SafePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

}  // namespace

// Checks the kind of manifest before the other members, so a different JSON object gets a message
// that says so. The `||` chains stop at the first failure, whose message is the one returned.
std::optional<ManifestSummary> ReadManifest(const std::string& text, std::string& error) {
    Json root;
    if (!Parser(text).Parse(root, error)) return std::nullopt;
    if (root.type != Json::Type::Object) return error = "not a JSON object", std::nullopt;
    std::string kind;
    if (!Text(root, "manifest", kind, error)) return std::nullopt;
    if (kind != "lmr recorder upload") return error = "not the manifest of a recorder upload", std::nullopt;
    ManifestSummary m;
    if (!Text(root, "result", m.result, error) || !Text(root, "started", m.started, error) ||
        !Text(root, "finished", m.finished, error) || !Integer(root, "files_attempted", m.filesAttempted, error) ||
        !Integer(root, "files_failed", m.filesFailed, error)) {
        return std::nullopt;
    }
    // The instrument is optional: a missing or wrongly typed member is skipped and not an error.
    if (const Json* inst = root.Member("instrument"); inst && inst->type == Json::Type::Object) {
        for (const char* field : {"hardware", "firmware"}) {
            if (const Json* v = inst->Member(field); v && v->type == Json::Type::String) {
                m.instrument += (m.instrument.empty() ? "" : " ") + v->text;
            }
        }
        if (const Json* v = inst->Member("serial_number"); v && v->type == Json::Type::Number) {
            m.instrument += " serial " + std::to_string(static_cast<int64_t>(v->number));
        }
    }
    const Json* files = root.Member("files");
    if (!files || files->type != Json::Type::Array) return error = "no array member \"files\"", std::nullopt;
    // One bad entry refuses the whole manifest. An empty array is accepted and gives a summary
    // without files.
    for (const Json& f : files->items) {
        if (f.type != Json::Type::Object) return error = "a file entry is not an object", std::nullopt;
        ManifestEntry e;
        int64_t size = 0;
        if (!Text(f, "path", e.path, error) || !Integer(f, "size", size, error) || !Text(f, "sha256", e.sha256, error)) {
            return std::nullopt;
        }
        if (!SafePath(e.path)) return error = "a file path is absolute or leaves the folder: " + e.path, std::nullopt;
        e.size = static_cast<uint64_t>(size);
        m.files.push_back(std::move(e));
    }
    return m;
}

}  // namespace Corvane::Lumera::ArchiveImport
