// lmr's own code on any file: what `lmr inspect` (text and JSON), `lmr export` (every format)
// and `lmr report` (the file's row, its plot and the page) make of the bytes, under a file name
// that holds an ESC sequence and a byte that is not UTF-8. No crash, no hang, and:
//   - every human-readable text (the inspect summary, the page) is valid UTF-8 holding no
//     control character but the line feed, whatever the file and its name hold;
//   - the JSON is valid UTF-8, all on one line when asked, and its path string decodes back to
//     exactly the name's bytes (the \udcNN escapes included);
//   - every CSV record has as many fields as the header row;
//   - DisplayText of the bytes themselves shows no control character, changes nothing when
//     applied again, and leaves text that needs no escaping as it is;
//   - the bytes as an upload manifest are refused or read, and one that reads is written back
//     as a manifest that reads to the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumera/files/display_text.h"
#include "lumera/files/export_formats.h"
#include "fuzz_check.h"
#include "lumera/files/inspect_summary.h"
#include "lumera/files/json_value.h"
#include "lumera/files/upload_manifest.h"
#include "report_describe.h"
#include "report_page.h"

namespace Corvane::Lumera::Fuzz {
namespace {

namespace fs = std::filesystem;
using namespace Tool;

// The name the file is read under: an analysis file's name, so the report reads a machine number
// from it, with an ESC sequence and a stray byte; its ending makes a file with no magic a DSF.
const std::string kName = "M03 P12V ESP \x1b]0;x\x07\xff - 007.DSF";

// Every byte is part of valid UTF-8, and no code point is one DisplayText escapes (a line feed
// is allowed when `lineFeeds`).
bool Clean(std::string_view text, bool lineFeeds) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) return false;
        const char32_t c = Utf8CodePoint(text, i, length);
        if (c < 0x20 && !(lineFeeds && c == '\n')) return false;
        if (c == 0x7F || IsHiddenFormatting(c)) return false;
        i += length;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t c) {
    const auto put = [&out](uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

// The bytes a JSON string literal stands for, \udc80 to \udcff as the bytes 80 to ff; false
// when it is no string literal as JsonString writes them.
bool DecodeJsonString(std::string_view json, std::string& bytes) {
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
    bytes.clear();
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const char c = json[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        if (++i + 1 >= json.size()) return false;
        switch (json[i]) {
            case '"': bytes.push_back('"'); break;
            case '\\': bytes.push_back('\\'); break;
            case 'n': bytes.push_back('\n'); break;
            case 'r': bytes.push_back('\r'); break;
            case 't': bytes.push_back('\t'); break;
            case 'b': bytes.push_back('\b'); break;
            case 'f': bytes.push_back('\f'); break;
            case 'u': {
                if (i + 4 >= json.size()) return false;
                uint32_t code = 0;
                for (int k = 1; k <= 4; ++k) {
                    const char h = json[i + static_cast<std::size_t>(k)];
                    const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                    if (v < 0) return false;
                    code = code << 4 | static_cast<uint32_t>(v);
                }
                i += 4;
                if (code >= 0xDC80 && code <= 0xDCFF) {
                    bytes.push_back(static_cast<char>(code - 0xDC00));
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    return false;
                } else {
                    AppendUtf8(bytes, code);
                }
                break;
            }
            default: return false;
        }
    }
    return true;
}

// The number of fields of each CSV record, quotes understood; false for a quote left open.
bool CsvFieldCounts(const std::string& csv, std::vector<std::size_t>& counts) {
    counts.clear();
    std::size_t fields = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\n') {
            counts.push_back(fields);
            fields = 1;
        }
    }
    return !quoted && (csv.empty() || csv.back() == '\n');
}

void CheckDisplayText(std::string_view bytes) {
    const std::string shown = DisplayText(bytes);
    Require(Clean(shown, false), "DisplayText left a control character or a stray byte");
    Require(DisplayText(shown) == shown, "DisplayText of its own result changed it");
    if (Clean(bytes, false)) Require(shown == std::string(bytes), "DisplayText changed text that needs no escape");
    std::string back;
    Require(DecodeJsonString(JsonString(std::string(bytes)), back) && back == bytes,
            "the JSON string of %zu bytes does not decode to them", bytes.size());
    Require(Clean(JsonString(std::string(bytes)), false), "a JSON string holds a control character");
}

void CheckManifest(std::string_view bytes) {
    std::string error;
    const std::optional<UploadManifest> manifest = ParseManifest(std::string(bytes), error);
    Require(manifest.has_value() || !error.empty(), "a manifest refused without saying why");
    if (!manifest) return;
    const std::optional<UploadManifest> again = ParseManifest(ManifestText(*manifest), error);
    Require(again.has_value(), "a manifest written back does not read: %s", error.c_str());
    Require(again->files.size() == manifest->files.size() && again->result == manifest->result &&
                again->serialNumber == manifest->serialNumber && again->datesReplacedBy == manifest->datesReplacedBy,
            "a manifest written back reads differently");
    for (std::size_t i = 0; i < manifest->files.size(); ++i) {
        Require(again->files[i].path == manifest->files[i].path && again->files[i].size == manifest->files[i].size,
                "file %zu of a manifest written back differs", i);
    }
}

void CheckSummary(const std::string& path, const FileContents& contents) {
    const JsonValue summary = Summarize(path, contents);
    Require(Clean(SummaryText(summary), true), "the inspect text holds a control character");
    const std::string pretty = summary.Write(2);
    Require(Clean(pretty, true), "the inspect JSON holds a control character");
    const std::string line = summary.Write(0);
    Require(Clean(line, false), "the one-line JSON holds a line break");
    const std::string prefix = "{\"path\":";
    Require(line.compare(0, prefix.size(), prefix) == 0, "the JSON does not start with its path");
    const std::size_t end = line.find("\",", prefix.size());
    std::string back;
    Require(end != std::string::npos && DecodeJsonString(std::string_view(line).substr(prefix.size(), end + 1 - prefix.size()), back) &&
                back == path,
            "the JSON path does not decode to the name");
}

void CheckExports(const FileContents& contents) {
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Uff, ExportFormat::Uff58b, ExportFormat::Wav, ExportFormat::Wav16}) {
        std::string bytes, why;
        const bool ok = ExportFile(contents, format, kName, nullptr, bytes, why);
        Require(ok || !why.empty(), "an export failed without saying why");
        if (!ok || format != ExportFormat::Csv) continue;
        std::vector<std::size_t> counts;
        Require(CsvFieldCounts(bytes, counts) && !counts.empty(), "the CSV is cut or has no header");
        for (std::size_t r = 1; r < counts.size(); ++r) {
            Require(counts[r] == counts[0], "CSV record %zu has %zu fields, the header %zu", r, counts[r], counts[0]);
        }
    }
}

void CheckReport(const fs::path& folder) {
    const ReportFile file = DescribeFile(folder, kName);
    const std::string page = ReportPage(folder.string(), {file}, {});
    Require(Clean(page, true), "the report page holds a control character or a stray byte");
}

// A folder of this process's own on /dev/shm (or the temporary folder), removed at exit.
const fs::path& Folder() {
    static const fs::path folder = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path made = base / ("lumera-fuzz-lmr-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Folder(), ignored);
        });
        return made;
    }();
    return folder;
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera;
    using namespace Corvane::Lumera::Fuzz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckDisplayText(bytes.substr(0, 512));
    CheckManifest(bytes);

    const fs::path path = Folder() / kName;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        Require(out != nullptr, "cannot write %s", path.c_str());
        Require(std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0, "cannot write %s", path.c_str());
    }
    auto contents = ReadAnyFile(path.string());
    if (contents) {
        CheckSummary(path.string(), contents.value());
        CheckExports(contents.value());
    }
    CheckReport(Folder());
    return 0;
}
