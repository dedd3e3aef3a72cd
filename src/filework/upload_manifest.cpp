/*
 * Writes the record of an upload as JSON into its folder, reads such text back with strict checks,
 * and removes an older one. Going out, files are hashed from disk into ManifestFile entries,
 * ManifestText turns the whole into text, and the three-argument WriteUploadManifest stores it.
 * Coming in, ParseManifest drives one Parser whose position and first error are shared by nested
 * callbacks, while Required notes which members came with the right kind. A key name, the kind
 * string or the version changed on one side must be changed on the other, or ParseManifest refuses
 * what ManifestText wrote.
 */
#include "lumera/files/upload_manifest.h"

#include <cstdio>
#include <ctime>
#include <cstring>
#include <initializer_list>
#include <map>
#include <filesystem>
#include <vector>

#include "lumera/files/json_value.h"
#include "lumera/files/output_file.h"
#include "lumera/files/sha256.h"

namespace Corvane::Lumera {

namespace {

// Bounds the recursion, since Object, Array and Skip call one another once per level. Depth 16
// still passes and 17 fails, so hostile or broken nesting ends in an error instead of using up the
// stack.
constexpr int kMaxDepth = 16;

// A JSON reader that makes no tree: the manifest's members are read straight into the manifest,
// every other value is only stepped over, so memory grows with what the manifest holds, never
// with the number of values in the text (16 MB of "[0,0,...]" costs nothing).
class Parser {
public:
    // Only a reference is kept, so the text must outlive the parser.
    explicit Parser(const std::string& text) : s_(text) {}

    const std::string& Error() const { return error_; }
    // The first failure is kept, because outer levels may fail again while unwinding and would
    // hide the real cause. Returning false lets callers fail and report in one statement.
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why + " at byte " + std::to_string(at_);
        return false;
    }
    bool AtEnd() {
        Space();
        return at_ == s_.size() || Fail("text after the JSON value");
    }
    // The next value's first character, after blanks; '\0' at the end.
    char Peek() {
        // Moves the position past blanks for good, so callers may use s_[at_] directly afterwards.
        // The '\0' at the end matches none of the characters callers look for, which spares them a
        // separate end test.
        Space();
        return at_ < s_.size() ? s_[at_] : '\0';
    }

    // An object: calls member(key, depth) with the position at each value, which must read or
    // skip it.
    template <class Member>
    bool Object(int depth, Member&& member) {
        if (depth > kMaxDepth) return Fail("nested too deep");
        if (Peek() != '{') return Fail("an object expected");
        ++at_;
        if (Peek() == '}') return ++at_, true;
        // One string serves all members of this object, so a callback that needs a key later must
        // copy it.
        std::string key;
        for (;;) {
            if (Peek() != '"') return Fail("an object key expected");
            if (!String(key)) return false;
            if (Peek() != ':') return Fail("':' expected");
            ++at_;
            if (!member(key, depth + 1)) return false;
            const char c = Peek();
            if (c == ',') {
                ++at_;
                // The loop starts over at the key test, so a trailing comma as in {"a":1,} fails:
                // '}' is not a quote.
                continue;
            }
            if (c == '}') return ++at_, true;
            return Fail("',' or '}' expected");
        }
    }
    // An array: calls item(depth) with the position at each item.
    template <class Item>
    bool Array(int depth, Item&& item) {
        if (depth > kMaxDepth) return Fail("nested too deep");
        if (Peek() != '[') return Fail("an array expected");
        ++at_;
        // The empty array is settled here because the loop calls item before it looks for ']'.
        // After a comma, item gets the ']' of "[1,]" and has to refuse it, as Skip does through
        // Number.
        if (Peek() == ']') return ++at_, true;
        for (;;) {
            if (!item(depth + 1)) return false;
            const char c = Peek();
            if (c == ',') {
                ++at_;
                continue;
            }
            if (c == ']') return ++at_, true;
            return Fail("',' or ']' expected");
        }
    }
    // Any value, read and dropped.
    bool Skip(int depth) {
        // Checked before the kind of value is known, so a plain number one level too deep fails as
        // well.
        if (depth > kMaxDepth) return Fail("nested too deep");
        const char c = Peek();
        if (c == '{') return Object(depth, [this](const std::string&, int d) { return Skip(d); });
        if (c == '[') return Array(depth, [this](int d) { return Skip(d); });
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (c == 't') return Word("true");
        if (c == 'f') return Word("false");
        if (c == 'n') return Word("null");
        // Whatever starts none of the kinds above is tried as a number, and Number turns down
        // stray characters.
        int64_t ignored = 0;
        return Number(ignored);
    }
    bool IsNull() {
        if (Peek() != 'n') return false;
        return Word("null");
    }
    bool Word(const char* word) {
        const std::size_t size = std::strlen(word);
        // compare cuts the range at the end of the text, so a text ending in "tru" differs from
        // "true" and fails without reading past the end. What follows the word is left to the
        // caller, which expects a comma, a closing bracket or the end.
        if (s_.compare(at_, size, word) != 0) return Fail("not JSON");
        at_ += size;
        return true;
    }
    bool Number(int64_t& number) {
        if (Peek() == '\0') return Fail("the text ends early");
        const bool negative = s_[at_] == '-';
        if (negative) ++at_;
        if (at_ >= s_.size() || s_[at_] < '0' || s_[at_] > '9') return Fail("not JSON");
        uint64_t value = 0;
        for (; at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9'; ++at_) {
            if (value > (UINT64_C(1) << 62)) return Fail("a number out of range");
            value = value * 10 + static_cast<uint64_t>(s_[at_] - '0');
        }
        // An error rather than a cut: 1.5 must not read as 1 and leave ".5" behind for the caller.
        if (at_ < s_.size() && (s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E')) return Fail("not a whole number");
        number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }
    bool String(std::string& out) {
        if (Peek() != '"') return Fail("a string expected");
        ++at_;  // the opening quote
        // Cleared because callers reuse the string. On failure it holds the part read so far, so
        // it counts only when true is returned.
        out.clear();
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the while loop and ends in the error below;
            // the breaks inside the switch leave only the switch.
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

private:
    void Space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
    }
    bool Hex4(uint32_t& value) {
        value = 0;
        // The position moves with each digit, so a failure names the byte of the bad digit, and
        // success leaves it just after the fourth.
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
        // The first byte tells the length and each later one carries six bits. For 0xE9, 0xE9 >> 6
        // is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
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

    const std::string& s_;
    // Never beyond s_.size(): each step follows a test of the character or word stepped over. The
    // compare calls rely on this, since they throw when the start lies past the end.
    std::size_t at_ = 0;
    std::string error_;
};

// The members an object must have, each seen or not: the first missing one is the error.
class Required {
public:
    // The order of the keys is the order in which missing ones are reported. Only pointers are
    // kept, so pass string literals.
    explicit Required(std::initializer_list<const char*> keys) : keys_(keys) {}
    void Seen(const std::string& key) {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            // Bit i stands for keys_[i], which allows up to 32 keys. A repeated key sets the same
            // bit again and an unknown one sets none. With three keys and seen_ at binary 101,
            // Missing names the second.
            if (key == keys_[i]) seen_ |= 1u << i;
        }
    }
    // Empty when every key was seen.
    std::string Missing() const {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if ((seen_ & (1u << i)) == 0) return std::string("no \"") + keys_[i] + "\" of the right kind";
        }
        return {};
    }

private:
    std::vector<const char*> keys_;
    uint32_t seen_ = 0;
};

// A path inside the folder: relative, no empty, "." or ".." name.
bool InsidePath(const std::string& path) {
    // Judges the text alone and never looks at the disk, so links are not followed here.
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // A slash at the end leaves an empty last name, so "a/b/" fails just as "a//b" does.
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (name.empty() || name == "." || name == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool Sha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        // Only lower case passes: digests are compared as plain text when an upload is verified,
        // so one digest needs one spelling.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the local tm instead of the static buffer that gmtime shares between callers. With a
    // four-digit year the text takes 20 characters, well within the 32 below.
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
    // ParseManifest insists on this kind and version. Without a replacement date a default
    // JsonValue is set, and on reading, any value that is not a string leaves datesReplacedBy
    // empty.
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
    if (text.size() > kMaxManifestSize) {
        error = "larger than an upload manifest can be (" + std::to_string(kMaxManifestSize) + " bytes)";
        return std::nullopt;
    }
    Parser p(text);
    UploadManifest m;
    std::string kind;
    int64_t version = 0;
    // A member of the right kind is read and counts as seen; one of another kind is skipped and
    // stays missing.
    const auto text_ = [&p](std::string& out, bool& ok) {
        // Two results are kept apart: the return value says whether parsing may go on, ok whether
        // the member had the right kind. A number where text belongs thus returns true with ok
        // still false, and the error comes later from Required.
        if (p.Peek() != '"') return p.Skip(0);
        ok = true;
        return p.String(out);
    };
    const auto number = [&p](int64_t& out, bool& ok) {
        const char c = p.Peek();
        if (c != '-' && (c < '0' || c > '9')) return p.Skip(0);
        ok = true;
        return p.Number(out);
    };
    // "recorded_dates_replaced_by" is left out because a manifest may lack it.
    Required top({"manifest", "version", "instrument", "started", "finished", "result", "files_attempted",
                  "files_failed", "files"});
    Required instrument({"hardware", "hardware_version", "firmware", "firmware_version", "serial_number"});
    bool sawInstrument = false;
    // Holds what is wrong with an entry that is valid JSON. The parser has no error of its own
    // then, so this text is what explains the stop.
    std::string fileError;
    const auto file = [&](int depth) {
        if (p.Peek() != '{') return fileError.empty() ? (fileError = "a file entry that is not an object", false) : false;
        ManifestFile entry;
        int64_t size = -1;
        Required fields({"path", "size", "sha256"});
        const bool read = p.Object(depth, [&](const std::string& key, int) {
            bool ok = false;
            bool parsed = true;
            if (key == "path") parsed = text_(entry.path, ok);
            else if (key == "sha256") parsed = text_(entry.sha256, ok);
            else if (key == "size") parsed = number(size, ok);
            else parsed = p.Skip(depth + 1);
            // When a key is repeated, the later value of the right kind wins; one of another kind
            // is skipped and leaves the earlier value.
            if (ok) fields.Seen(key);
            return parsed;
        });
        if (!read) return false;
        // The order matters: the path is known to be present and inside the folder before the last
        // message names the file by it. An entry joins m.files only after all checks pass.
        if (const std::string missing = fields.Missing(); !missing.empty()) return fileError = missing, false;
        if (!InsidePath(entry.path)) return fileError = "a file path outside the folder: \"" + entry.path + "\"", false;
        if (size < 0 || !Sha256Hex(entry.sha256)) return fileError = "a bad size or SHA-256 for " + entry.path, false;
        entry.size = static_cast<uint64_t>(size);
        m.files.push_back(std::move(entry));
        return true;
    };
    if (p.Peek() != '{') {
        error = "not a JSON object";
        return std::nullopt;
    }
    const bool read = p.Object(0, [&](const std::string& key, int depth) {
        bool ok = false;
        bool parsed = true;
        if (key == "manifest") parsed = text_(kind, ok);
        else if (key == "version") parsed = number(version, ok);
        else if (key == "started") parsed = text_(m.started, ok);
        else if (key == "finished") parsed = text_(m.finished, ok);
        else if (key == "result") parsed = text_(m.result, ok);
        else if (key == "files_attempted") parsed = number(m.filesAttempted, ok);
        else if (key == "files_failed") parsed = number(m.filesFailed, ok);
        else if (key == "recorded_dates_replaced_by") {
            std::string date;
            bool isText = false;
            parsed = text_(date, isText);
            // Reset first, so a repeated member that is null takes back an earlier date. ok stays
            // false, as this member is not a required one.
            m.datesReplacedBy.reset();
            if (isText) m.datesReplacedBy = date;
        } else if (key == "instrument" && p.Peek() == '{') {
            // An "instrument" that is not an object goes to the last branch instead, is skipped,
            // and is reported as missing.
            ok = true;
            sawInstrument = true;
            parsed = p.Object(depth, [&](const std::string& k, int) {
                bool seen = false;
                bool done = true;
                if (k == "hardware") done = text_(m.hardware, seen);
                else if (k == "firmware") done = text_(m.firmware, seen);
                else if (k == "hardware_version") done = number(m.hardwareVersion, seen);
                else if (k == "firmware_version") done = number(m.firmwareVersion, seen);
                else if (k == "serial_number") done = number(m.serialNumber, seen);
                else done = p.Skip(depth + 1);
                if (seen) instrument.Seen(k);
                return done;
            });
        } else if (key == "files" && p.Peek() == '[') {
            ok = true;
            // A repeated "files" array replaces the earlier one instead of adding to it.
            m.files.clear();
            parsed = p.Array(depth, file);
        } else {
            parsed = p.Skip(depth);
        }
        if (ok) top.Seen(key);
        return parsed;
    });
    if (!read || !p.AtEnd()) {
        error = !fileError.empty() ? fileError : p.Error();
        return std::nullopt;
    }
    // Tested before the missing members, so JSON of some other sort is called that instead of
    // being blamed for one absent key. An absent version is still 0 and ends here too.
    if (kind != "lmr recorder upload" || version != 1) {
        error = "not an lmr upload manifest of version 1";
        return std::nullopt;
    }
    error = top.Missing();
    if (error.empty() && sawInstrument) error = instrument.Missing();
    if (!error.empty()) return std::nullopt;
    return m;
}

bool WriteUploadManifest(const std::string& folder, UploadManifest& manifest, const std::vector<std::string>& written,
                         std::string& error) {
    // An empty folder stays empty, because adding a slash would turn "a.dsf" into "/a.dsf" at the
    // root. "up" becomes "up/", and "up/" is left alone.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& relative : written) {
        ManifestFile file;
        file.path = relative;
        // Size and digest come from the bytes now on disk, not from what the writer believed it
        // wrote. Entries are added to those already in the manifest, and those added before a
        // failure stay there.
        if (!Sha256OfFile(prefix + relative, file.sha256, file.size)) {
            error = "cannot read back " + relative + " for the upload manifest";
            return false;
        }
        manifest.files.push_back(std::move(file));
    }
    return WriteUploadManifest(folder, manifest, error);
}

bool ListWrittenFiles(const std::string& folder, std::vector<ManifestFile>& files, std::string& error) {
    std::map<std::filesystem::path, ManifestFile> sorted;
    std::error_code ec;
    for (ManifestFile& f : files) {
        const std::filesystem::path relative = std::filesystem::relative(f.path, folder, ec);
        f.path = relative.generic_string();
        // The map sorts by relative path and keeps one entry for each; when two inputs name the
        // same file, the later one replaces the earlier.
        sorted[relative] = std::move(f);
    }
    files.clear();
    bool whole = true;
    for (auto& [relative, f] : sorted) {
        // A digest that is already there is kept without reading the file. After the first failure
        // no more files are hashed, so error keeps naming that one, yet the remaining entries are
        // still listed, some without a digest.
        if (f.sha256.empty() && whole && !Sha256OfFile((std::filesystem::path(folder) / relative).string(), f.sha256, f.size)) {
            error = "cannot read back " + f.path + " for the upload manifest";
            whole = false;
        }
        files.push_back(std::move(f));
    }
    return whole;
}

bool WriteUploadManifest(const std::string& folder, const UploadManifest& manifest, std::string& error) {
    OutputFolder out;
    if (!out.Open(folder, OutputFolder::Create::No)) {
        error = out.Error();
        return false;
    }
    OutputFile file;
    // Each step runs only if the one before succeeded, and a failed Close counts as a failed
    // write.
    if (!file.Create(out, kManifestName) || !file.Write(ManifestText(manifest)) || !file.Close()) {
        error = file.Error();
        return false;
    }
    return true;
}

bool RemoveUploadManifest(const std::string& folder, std::string& error) {
    const std::filesystem::path path = std::filesystem::path(folder) / kManifestName;
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a manifest that is not there is no error
    // ec is tested and not the result of remove, which is false for a missing file as well.
    if (!ec) return true;
    error = "cannot remove the older " + path.string() + ": " + ec.message();
    return false;
}

}  // namespace Corvane::Lumera
