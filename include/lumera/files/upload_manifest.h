/// @file
/// The manifest of one recorder upload, upload.json in the upload folder: which instrument, when,
/// how it ended, its counters, and every file it wrote with its size and SHA-256. The upload
/// writes it last, whole or not at all (a temporary renamed over the name), after removing any older one
/// when the upload starts; so a folder whose upload was killed has no manifest, and the check of
/// an upload folder (lumera/files/upload_verify.h) tells such a folder, or one whose files changed since, from a finished upload.
///
/// \code{.json}
///   {
///     "manifest": "lmr recorder upload",
///     "version": 1,
///     "instrument": {"hardware": "...", "hardware_version": 3, "firmware": "...",
///                    "firmware_version": 31, "serial_number": 1234},
///     "started": "2026-12-23T21:00:00Z",
///     "finished": "2026-12-23T21:03:12Z",
///     "recorded_dates_replaced_by": null,        (or the local date that replaced them)
///     "result": "OK",
///     "files_attempted": 525,
///     "files_failed": 0,
///     "files": [{"path": "M01/P01/....DSF", "size": 3092, "sha256": "..."}, ...]
///   }
/// \endcode
///
/// Paths are relative to the upload folder, with '/' between names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// The manifest's name in the upload folder.
inline constexpr const char* kManifestName = "upload.json";

/// The largest manifest text that is read (32 MiB: some 200,000 files), so that a huge or hostile
/// file cannot take the memory of the process reading it.
inline constexpr std::size_t kMaxManifestSize = std::size_t{32} << 20;

/// One file the upload wrote.
struct ManifestFile {
    std::string path;     ///< below the upload folder, '/' between names
    uint64_t size = 0;    ///< in bytes
    std::string sha256;   ///< 64 lowercase hexadecimal digits
};

/// What the manifest records.
struct UploadManifest {
    std::string hardware;                        ///< the instrument's hardware name
    int64_t hardwareVersion = 0;                 ///< its hardware version
    std::string firmware;                        ///< its firmware name
    int64_t firmwareVersion = 0;                 ///< its firmware version
    int64_t serialNumber = 0;                    ///< its serial number
    std::string started;                         ///< UTC, ISO 8601
    std::string finished;                        ///< UTC, ISO 8601
    std::optional<std::string> datesReplacedBy;  ///< the local date that replaced the recorded ones
    std::string result;                          ///< the result's name, "OK" for a whole upload
    int64_t filesAttempted = 0;                  ///< files the upload tried to write
    int64_t filesFailed = 0;                     ///< of those, the files that failed
    std::vector<ManifestFile> files;             ///< the files written

    /// Whether the upload it records ended whole: result OK and no failed file.
    bool Whole() const { return result == "OK" && filesFailed == 0; }
};

/// The current time, UTC, as the manifest writes it.
LUMERA_API std::string UtcNow();

/// The JSON text of a manifest.
LUMERA_API std::string ManifestText(const UploadManifest& manifest);

/// Parses a manifest's text; std::nullopt with `error` set when it is no manifest lmr writes (bad
/// JSON, a member missing or of the wrong kind, a file path that is absolute or climbs out with
/// "..", a text over kMaxManifestSize or nested deeper than 16). Memory grows with the files
/// listed, not with the values of the text.
LUMERA_API std::optional<UploadManifest> ParseManifest(const std::string& text, std::string& error);

/// Writes the manifest into `folder` (whole or not at all), its `files` first filled in from
/// `written` (paths below `folder`, '/' between names), each file read back for its size and
/// SHA-256. false with `error` (one line) when a file does not read back or the manifest cannot
/// be written.
LUMERA_API bool WriteUploadManifest(const std::string& folder, UploadManifest& manifest,
                                    const std::vector<std::string>& written, std::string& error);

/// Makes the files an upload's writers reported (an Instrument's JobOutcome::files: paths as
/// the job opened them, `folder` and below it; sizes; digests computed as written) the
/// manifest's list: paths relative to `folder` with '/' between names, in the order of their
/// paths, a file reported twice listed once as written last. A file reported without a digest
/// is read back for it; false with `error` (one line) when one does not read back, the list
/// whole otherwise.
LUMERA_API bool ListWrittenFiles(const std::string& folder, std::vector<ManifestFile>& files, std::string& error);

/// Removes the manifest an earlier upload left in `folder`, so that an upload starting there
/// leaves the folder without any until it writes its own (a folder never shows an older
/// manifest beside newer files). True when there is none now; false with `error` (one line,
/// "cannot remove the older PATH: REASON") when it stays.
LUMERA_API bool RemoveUploadManifest(const std::string& folder, std::string& error);

/// Writes the manifest into `folder` (whole or not at all) as it stands, its `files` already
/// filled in with the sizes and digests the upload's writers computed as they wrote (an
/// Instrument's JobOutcome::files), so that nothing is read back. false with `error` (one line)
/// when it cannot be written.
LUMERA_API bool WriteUploadManifest(const std::string& folder, const UploadManifest& manifest, std::string& error);

}  // namespace Corvane::Lumera
