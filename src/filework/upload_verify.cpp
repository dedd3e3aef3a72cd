#include "lumera/files/upload_verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lumera/files/any_file_reader.h"
#include "lumera/files/sha256.h"
#include "lumera/files/upload_manifest.h"

namespace Corvane::Lumera {

namespace {

namespace fs = std::filesystem;

// The findings so far and where they go.
struct Tally {
    VerifyTally counts;
    const VerifySink& sink;

    void Found(VerifyStatus status, const std::string& path, std::string line) {
        ++(status == VerifyStatus::Ok ? counts.ok : status == VerifyStatus::Bad ? counts.bad : counts.skipped);
        if (sink) sink(VerifyFinding{status, path, std::move(line)});
    }
};

void Bad(Tally& tally, const std::string& path, ReadError error) {
    error.file = path;
    tally.Found(VerifyStatus::Bad, path, "BAD  " + error.Message());
}

// Checks one file; its kind, or Unknown when it was skipped or could not be read.
FileKind VerifyFile(Tally& tally, const std::string& path) {
    const auto kind = DetectFileKind(path);
    if (!kind) {
        Bad(tally, path, kind.error());
        return FileKind::Unknown;
    }
    if (kind.value() == FileKind::Unknown) {
        tally.Found(VerifyStatus::Skip, path, "SKIP " + path + " (not a DSF, ODM, route or route upload file)");
        return FileKind::Unknown;
    }
    const auto contents = ReadFileOfKind(path, kind.value());
    if (!contents) {
        Bad(tally, path, contents.error());
    } else {
        tally.Found(VerifyStatus::Ok, path, "OK   " + path);
    }
    return kind.value();
}

ReadError Unreadable(const std::string& reason) {
    ReadError e;
    e.hasOffset = false;
    e.reason = reason;
    return e;
}

// The whole text of a manifest: a regular file, not through a link, of a sane size.
std::string ReadText(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (256 << 20)) {
        error = fd < 0 ? std::strerror(errno) : "not a regular file of a manifest's size";
        if (fd >= 0) ::close(fd);
        return {};
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != text.size()) error = "cannot read it whole";
    return text;
}

// Checks the manifest in `folder` against the files there: one line for the manifest, and one
// for each file that differs from it; the manifest's line is BAD unless the upload ended whole
// and every file it lists is as it was.
void VerifyManifest(Tally& tally, const std::string& folder) {
    const std::string path = (fs::path(folder) / kManifestName).string();
    std::string error;
    const std::string text = ReadText(path, error);
    std::optional<UploadManifest> manifest;
    if (error.empty()) manifest = ParseManifest(text, error);
    if (!manifest) return Bad(tally, path, Unreadable("incomplete upload: the upload manifest does not read: " + error));
    bool whole = true;
    for (const ManifestFile& listed : manifest->files) {
        const std::string file = (fs::path(folder) / listed.path).string();
        std::string sha;
        uint64_t size = 0;
        if (!Sha256OfFile(file, sha, size)) {
            Bad(tally, file, Unreadable("incomplete upload: in the upload manifest but not a file that reads"));
            whole = false;
        } else if (size != listed.size) {
            Bad(tally, file, Unreadable("incomplete upload: " + std::to_string(size) + " bytes, the upload manifest says " +
                                        std::to_string(listed.size)));
            whole = false;
        } else if (sha != listed.sha256) {
            Bad(tally, file, Unreadable("incomplete upload: its SHA-256 differs from the upload manifest's"));
            whole = false;
        }
    }
    if (!manifest->Whole()) {
        return Bad(tally, path, Unreadable("incomplete upload: it ended with " + manifest->result + ", " +
                                               std::to_string(manifest->filesFailed) + " of " +
                                               std::to_string(manifest->filesAttempted) + " files failed"));
    }
    if (!whole) return Bad(tally, path, Unreadable("incomplete upload: files differ from the upload manifest"));
    tally.Found(VerifyStatus::Ok, path,
                "OK   " + path + " (" + std::to_string(manifest->files.size()) + " files as the upload manifest lists them)");
}

// Every regular file under the folder, in name order; folders that cannot be read are bad.
// Unless `noManifest`, each DSF or ODM file must lie in a folder (or below one) that holds an
// upload manifest, which is checked too: otherwise the folder is an incomplete upload.
void VerifyFolder(Tally& tally, const std::string& folder, bool noManifest) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) return Bad(tally, folder, Unreadable("cannot read the folder: " + ec.message()));
    for (; it != end; it.increment(ec)) {
        if (ec) {
            Bad(tally, it->path().string(), Unreadable("cannot read the folder: " + ec.message()));
            ec.clear();
            continue;
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError)) files.push_back(it->path().string());
    }
    if (ec) Bad(tally, folder, Unreadable("cannot read the folder: " + ec.message()));
    std::sort(files.begin(), files.end());
    std::vector<fs::path> manifests;  // the folders that hold one
    bool uncovered = false;
    std::vector<std::pair<std::string, FileKind>> kinds;
    for (const std::string& f : files) {
        const fs::path p(f);
        if (!noManifest && p.filename() == kManifestName) {
            manifests.push_back(p.parent_path());
            continue;
        }
        kinds.emplace_back(f, VerifyFile(tally, f));
    }
    for (const auto& [f, kind] : kinds) {
        if (noManifest || (kind != FileKind::Dsf && kind != FileKind::Odm)) continue;
        bool covered = false;
        for (const fs::path& m : manifests) {
            const std::string prefix = m.string() + "/";
            covered = covered || f.compare(0, prefix.size(), prefix) == 0;
        }
        uncovered = uncovered || !covered;
    }
    for (const fs::path& m : manifests) VerifyManifest(tally, m.string());
    if (uncovered) {
        Bad(tally, folder, Unreadable("incomplete upload: DSF or ODM files and no upload manifest (" +
                                      std::string(kManifestName) + "): the upload did not finish, or they come "
                                      "from elsewhere (--no-manifest checks the files only)"));
    }
}

}  // namespace

VerifyTally VerifyPaths(const std::vector<std::string>& paths, const VerifyOptions& options, const VerifySink& sink) {
    Tally tally{VerifyTally{}, sink};
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            VerifyFolder(tally, path, !options.manifest);
        } else if (fs::exists(status)) {
            VerifyFile(tally, path);
        } else {
            Bad(tally, path, Unreadable("no such file or folder"));
        }
    }
    return tally.counts;
}

}  // namespace Corvane::Lumera
