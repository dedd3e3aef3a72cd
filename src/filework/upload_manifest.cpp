#include "lumera/files/upload_manifest.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <variant>

#include "lumera/files/json_value.h"
#include "lumera/files/output_file.h"
#include "lumera/files/sha256.h"

namespace Corvane::Lumera {

namespace {

// A parsed JSON value: just what a manifest holds (no floats: every number is whole).
struct Node {
    enum class Kind { Null, Bool, Number, String, Object, Array } kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;
    std::map<std::string, Node> members;
    std::vector<Node> items;
};

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    bool Document(Node& node) {
        if (!Value(node, 0)) return false;
        Space();
        return at_ == s_.size() || Fail("text after the JSON value");
    }
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(at_);
        return false;
    }
    void Space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (s_.compare(at_, w.size(), w) != 0) return Fail("not JSON");
        at_ += w.size();
        return true;
    }
    bool Value(Node& node, int depth) {
        if (depth > 16) return Fail("nested too deep");
        Space();
        if (at_ >= s_.size()) return Fail("the text ends early");
        const char c = s_[at_];
        if (c == '{') return ObjectValue(node, depth);
        if (c == '[') return ArrayValue(node, depth);
        if (c == '"') {
            node.kind = Node::Kind::String;
            return String(node.text);
        }
        if (c == 't' || c == 'f') {
            node.kind = Node::Kind::Bool;
            node.boolean = c == 't';
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') return Word("null");
        return Number(node);
    }
    bool Number(Node& node) {
        const bool negative = s_[at_] == '-';
        if (negative) ++at_;
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return Fail("not JSON");
        uint64_t value = 0;
        for (; at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9'; ++at_) {
            if (value > (UINT64_C(1) << 62)) return Fail("a number out of range");
            value = value * 10 + static_cast<uint64_t>(s_[at_] - '0');
        }
        if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E')) return Fail("not a whole number");
        node.kind = Node::Kind::Number;
        node.number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }
    bool Hex4(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            if (at_ >= s_.size()) return Fail("the text ends early");
            const char c = s_[at_];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return Fail("a bad \\u escape");
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }
    static void Utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out) {
        ++at_;  // the opening quote
        out.clear();
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) break;
            const char e = s_[at_++];
            switch (e) {
            case '"': case '\\': case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(at_, 2, "\\u") == 0) {
                    at_ += 2;
                    uint32_t low = 0;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("a bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (cp >= 0xDC80 && cp <= 0xDCFF) {
                    // A lone \udcNN: the byte NN of a name that is not UTF-8, as JsonString
                    // writes it.
                    out.push_back(static_cast<char>(cp - 0xDC00));
                } else {
                    Utf8(out, cp);
                }
                break;
            }
            default: return Fail("a bad escape");
            }
        }
        return Fail("a string that does not end");
    }
    bool ObjectValue(Node& node, int depth) {
        node.kind = Node::Kind::Object;
        ++at_;
        Space();
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
        for (;;) {
            Space();
            if (at_ >= s_.size() || s_[at_] != '"') return Fail("an object key expected");
            std::string key;
            if (!String(key)) return false;
            Space();
            if (at_ >= s_.size() || s_[at_] != ':') return Fail("':' expected");
            ++at_;
            if (!Value(node.members[key], depth + 1)) return false;
            Space();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
            return Fail("',' or '}' expected");
        }
    }
    bool ArrayValue(Node& node, int depth) {
        node.kind = Node::Kind::Array;
        ++at_;
        Space();
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
        for (;;) {
            node.items.emplace_back();
            if (!Value(node.items.back(), depth + 1)) return false;
            Space();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
            return Fail("',' or ']' expected");
        }
    }

    const std::string& s_;
    std::size_t at_ = 0;
    std::string error_;
};

// Reads members of an object by kind, remembering the first one missing or wrong.
class Members {
public:
    Members(const Node& object, std::string& error) : object_(object), error_(error) {}
    const Node* Get(const char* key, Node::Kind kind) {
        const auto it = object_.members.find(key);
        if (it == object_.members.end() || it->second.kind != kind) {
            if (error_.empty()) error_ = std::string("no \"") + key + "\" of the right kind";
            return nullptr;
        }
        return &it->second;
    }
    std::string Text(const char* key) {
        const Node* n = Get(key, Node::Kind::String);
        return n != nullptr ? n->text : std::string();
    }
    int64_t Number(const char* key) {
        const Node* n = Get(key, Node::Kind::Number);
        return n != nullptr ? n->number : 0;
    }

private:
    const Node& object_;
    std::string& error_;
};

// A path inside the folder: relative, no empty, "." or ".." name.
bool InsidePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool Sha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string ManifestText(const UploadManifest& m) {
    JsonValue instrument = JsonValue::MakeObject();
    instrument.Set("hardware", m.hardware)
        .Set("hardware_version", m.hardwareVersion)
        .Set("firmware", m.firmware)
        .Set("firmware_version", m.firmwareVersion)
        .Set("serial_number", m.serialNumber);
    JsonValue files = JsonValue::MakeArray();
    for (const ManifestFile& f : m.files) {
        JsonValue file = JsonValue::MakeObject();
        file.Set("path", f.path).Set("size", f.size).Set("sha256", f.sha256);
        files.Push(std::move(file));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("manifest", "lmr recorder upload")
        .Set("version", 1)
        .Set("instrument", std::move(instrument))
        .Set("started", m.started)
        .Set("finished", m.finished)
        .Set("recorded_dates_replaced_by", m.datesReplacedBy ? JsonValue(*m.datesReplacedBy) : JsonValue())
        .Set("result", m.result)
        .Set("files_attempted", m.filesAttempted)
        .Set("files_failed", m.filesFailed)
        .Set("files", std::move(files));
    return root.Write(2) + "\n";
}

std::optional<UploadManifest> ParseManifest(const std::string& text, std::string& error) {
    error.clear();
    Node root;
    Parser parser(text);
    if (!parser.Document(root)) {
        error = parser.Error();
        return std::nullopt;
    }
    if (root.kind != Node::Kind::Object) {
        error = "not a JSON object";
        return std::nullopt;
    }
    Members top(root, error);
    UploadManifest m;
    if (top.Text("manifest") != "lmr recorder upload" || top.Number("version") != 1) {
        if (error.empty()) error = "not an lmr upload manifest of version 1";
        return std::nullopt;
    }
    if (const Node* instrument = top.Get("instrument", Node::Kind::Object)) {
        Members in(*instrument, error);
        m.hardware = in.Text("hardware");
        m.hardwareVersion = in.Number("hardware_version");
        m.firmware = in.Text("firmware");
        m.firmwareVersion = in.Number("firmware_version");
        m.serialNumber = in.Number("serial_number");
    }
    m.started = top.Text("started");
    m.finished = top.Text("finished");
    const auto replaced = root.members.find("recorded_dates_replaced_by");
    if (replaced != root.members.end() && replaced->second.kind == Node::Kind::String) m.datesReplacedBy = replaced->second.text;
    m.result = top.Text("result");
    m.filesAttempted = top.Number("files_attempted");
    m.filesFailed = top.Number("files_failed");
    if (const Node* files = top.Get("files", Node::Kind::Array)) {
        for (const Node& item : files->items) {
            if (item.kind != Node::Kind::Object) {
                error = "a file entry that is not an object";
                return std::nullopt;
            }
            Members f(item, error);
            ManifestFile file{f.Text("path"), 0, f.Text("sha256")};
            const int64_t size = f.Number("size");
            if (!error.empty()) return std::nullopt;
            if (!InsidePath(file.path)) {
                error = "a file path outside the folder: \"" + file.path + "\"";
                return std::nullopt;
            }
            if (size < 0 || !Sha256Hex(file.sha256)) {
                error = "a bad size or SHA-256 for " + file.path;
                return std::nullopt;
            }
            file.size = static_cast<uint64_t>(size);
            m.files.push_back(std::move(file));
        }
    }
    if (!error.empty()) return std::nullopt;
    return m;
}

bool WriteUploadManifest(const std::string& folder, UploadManifest& manifest, const std::vector<std::string>& written,
                         std::string& error) {
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& relative : written) {
        ManifestFile file;
        file.path = relative;
        if (!Sha256OfFile(prefix + relative, file.sha256, file.size)) {
            error = "cannot read back " + relative + " for the upload manifest";
            return false;
        }
        manifest.files.push_back(std::move(file));
    }
    OutputFolder out;
    if (!out.Open(folder, OutputFolder::Create::No)) {
        error = out.Error();
        return false;
    }
    OutputFile file;
    if (!file.Create(out, kManifestName) || !file.Write(ManifestText(manifest)) || !file.Close()) {
        error = file.Error();
        return false;
    }
    return true;
}

}  // namespace Corvane::Lumera
