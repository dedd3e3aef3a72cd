// The manifest of one recorder upload, upload.json in the upload folder: which instrument, when,
// how it ended, its counters, and every file it wrote with its size and SHA-256. lmr writes it
// last, whole or not at all (a temporary renamed over the name), after removing any older one
// when the upload starts; so a folder whose upload was killed has no manifest, and `lmr verify`
// tells such a folder, or one whose files changed since, from a finished upload.
//
//   {
//     "manifest": "lmr recorder upload",
//     "version": 1,
//     "instrument": {"hardware": "...", "hardware_version": 3, "firmware": "...",
//                    "firmware_version": 31, "serial_number": 1234},
//     "started": "2026-12-23T21:00:00Z",
//     "finished": "2026-12-23T21:03:12Z",
//     "recorded_dates_replaced_by": null,        (or the local date that replaced them)
//     "result": "OK",
//     "files_attempted": 525,
//     "files_failed": 0,
//     "files": [{"path": "M01/P01/....DSF", "size": 3092, "sha256": "..."}, ...]
//   }
//
// Paths are relative to the upload folder, with '/' between names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Lumera::Tool {

inline constexpr const char* kManifestName = "upload.json";

struct ManifestFile {
    std::string path;
    uint64_t size = 0;
    std::string sha256;  // 64 lowercase hexadecimal digits
};

struct UploadManifest {
    std::string hardware;
    int64_t hardwareVersion = 0;
    std::string firmware;
    int64_t firmwareVersion = 0;
    int64_t serialNumber = 0;
    std::string started;   // UTC, ISO 8601
    std::string finished;  // UTC, ISO 8601
    std::optional<std::string> datesReplacedBy;
    std::string result;  // the result's name, "OK" for a whole upload
    int64_t filesAttempted = 0;
    int64_t filesFailed = 0;
    std::vector<ManifestFile> files;

    // Whether the upload it records ended whole: result OK and no failed file.
    bool Whole() const { return result == "OK" && filesFailed == 0; }
};

// The current time, UTC, as the manifest writes it.
std::string UtcNow();

// The JSON text of a manifest.
std::string ManifestText(const UploadManifest& manifest);

// Parses a manifest's text; std::nullopt with `error` set when it is no manifest lmr writes (bad
// JSON, a member missing or of the wrong kind, a file path that is absolute or climbs out with
// "..").
std::optional<UploadManifest> ParseManifest(const std::string& text, std::string& error);

}  // namespace Corvane::Lumera::Tool
