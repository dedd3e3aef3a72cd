// The upload manifest (upload.json) that lmr writes last into a recorder upload folder, read for
// the import: how the upload ended, and each file with its size and SHA-256.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Lumera::ArchiveImport {

inline constexpr const char* kManifestName = "upload.json";

struct ManifestEntry {
    std::string path;  // relative to the folder, '/' between names
    uint64_t size = 0;
    std::string sha256;  // lowercase hexadecimal
};

struct ManifestSummary {
    std::string instrument;  // "hardware firmware serial"
    std::string started;
    std::string finished;
    std::string result;
    int64_t filesAttempted = 0;
    int64_t filesFailed = 0;
    std::vector<ManifestEntry> files;
    bool Whole() const { return result == "OK" && filesFailed == 0; }
};

// Parses the manifest's text; nullopt with `error` set when it is no upload manifest.
std::optional<ManifestSummary> ReadManifest(const std::string& text, std::string& error);

}  // namespace Corvane::Lumera::ArchiveImport
