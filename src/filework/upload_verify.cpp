#include "lumera/files/upload_verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lumera/files/any_file_reader.h"
#include "lumera/files/sha256.h"
#include "lumera/files/upload_listing.h"
#include "lumera/files/upload_manifest.h"
#include "platform/file_io.h"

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

ReadError Unreadable(const std::string& reason) {
    ReadError e;
    e.hasOffset = false;
    e.reason = reason;
    return e;
}

// Checks one file; its kind, or Unknown when it was skipped or could not be read. A DSF or ODM
// file that the manifest over it does not list is bad for that alone, when `notListedBy` names
// that manifest.
FileKind VerifyFile(Tally& tally, const std::string& path, const std::string* notListedBy = nullptr) {
    const auto kind = DetectFileKind(path);
    if (!kind) {
        Bad(tally, path, kind.error());
        return FileKind::Unknown;
    }
    if (kind.value() == FileKind::Unknown) {
        tally.Found(VerifyStatus::Skip, path, "SKIP " + path + " (not a DSF, ODM, route or route upload file)");
        return FileKind::Unknown;
    }
    if (notListedBy != nullptr && (kind.value() == FileKind::Dsf || kind.value() == FileKind::Odm)) {
        Bad(tally, path, Unreadable("not part of the upload described by " + *notListedBy));
        return kind.value();
    }
    const auto contents = ReadFileOfKind(path, kind.value());
    if (!contents) {
        Bad(tally, path, contents.error());
    } else {
        tally.Found(VerifyStatus::Ok, path, "OK   " + path);
    }
    return kind.value();
}

// The whole text of a manifest: a regular file, not through a link, of a sane size.
std::string ReadText(const std::string& path, std::string& error) {
    InputFile file;
    bool regular = false;
    int64_t size = 0;
    if (!file.Open(path, NameText::Host, InputFile::Link::AsItself)) {
        error = FileErrorText(file.Error());
        return {};
    }
    if (!file.Stat(regular, size) || !regular || size < 0 ||
        static_cast<uint64_t>(size) > kMaxManifestSize) {
        error = "not a regular file of a manifest's size";
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    bool failed = false;
    if (file.Read(text.data(), text.size(), failed) != text.size()) error = "cannot read it whole";
    return text;
}

// A manifest of the folder walked, or of the nearest folder above it: its path, what it lists,
// or why it does not read.
struct FoundManifest {
    std::string folder;  // relative to the folder walked, "" for that folder itself (or one above)
    std::string path;
    std::string above;   // for a manifest above the folder walked: its own folder
    std::string within;  // and the folder walked relative to that one, '/' between names
    std::optional<UploadManifest> manifest;
    std::set<std::string> listed;  // the paths it lists, relative to `folder`
    std::string error;
};

// Whether the manifest's path `listed` lies in the part of the upload that is checked, and the
// path relative to the folder walked.
bool InPart(const FoundManifest& found, const std::string& listed, std::string& relative) {
    if (found.within.empty()) {
        relative = listed;
        return true;
    }
    const std::string prefix = found.within + "/";
    if (listed.compare(0, prefix.size(), prefix) != 0) return false;
    relative = listed.substr(prefix.size());
    return true;
}

void ListedPaths(FoundManifest& found) {
    if (!found.manifest) return;
    std::string relative;
    for (const ManifestFile& listed : found.manifest->files) {
        if (InPart(found, listed.path, relative)) found.listed.insert(relative);
    }
}

FoundManifest ReadManifest(const std::string& top, const std::string& relativeFolder) {
    FoundManifest found;
    found.folder = relativeFolder;
    const std::string folder = relativeFolder.empty() ? top : (fs::path(top) / relativeFolder).string();
    found.path = (fs::path(folder) / kManifestName).string();
    const std::string text = ReadText(found.path, found.error);
    if (found.error.empty()) found.manifest = ParseManifest(text, found.error);
    ListedPaths(found);
    return found;
}

// The manifest of the nearest folder above `top` that holds one, for a folder walked that holds
// none itself (a machine folder of an upload, say); nothing when no folder above holds one.
std::optional<FoundManifest> ManifestAbove(const std::string& top) {
    std::error_code ec;
    const fs::path start = fs::absolute(top, ec).lexically_normal();
    if (ec) return std::nullopt;
    fs::path at = start.has_filename() ? start : start.parent_path();
    fs::path within = at.filename();
    while (at.has_relative_path()) {
        at = at.parent_path();
        const fs::path candidate = at / kManifestName;
        if (fs::is_regular_file(fs::symlink_status(candidate, ec))) {
            FoundManifest found;
            found.path = candidate.string();
            found.above = at.string();
            found.within = within.generic_string();
            const std::string text = ReadText(found.path, found.error);
            if (found.error.empty()) found.manifest = ParseManifest(text, found.error);
            ListedPaths(found);
            return found;
        }
        within = at.filename() / within;
    }
    return std::nullopt;
}

// Checks a manifest against the files it lists (those in the part of the upload checked, for a
// manifest above the folder walked): one line for the manifest, and one for each file that
// differs from it; the manifest's line is BAD unless the upload ended whole and every file it
// lists is as it was.

void VerifyManifest(Tally& tally, const std::string& top, const FoundManifest& found) {
    const std::string& path = found.path;
    const std::string folder = found.folder.empty() ? top : (fs::path(top) / found.folder).string();
    const std::optional<UploadManifest>& manifest = found.manifest;
    if (!manifest) return Bad(tally, path, Unreadable("incomplete upload: the upload manifest does not read: " + found.error));
    bool whole = true;
    std::size_t checked = 0;
    for (const ManifestFile& listed : manifest->files) {
        std::string relative;
        if (!InPart(found, listed.path, relative)) continue;
        ++checked;
        const std::string file = (fs::path(folder) / relative).string();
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
                "OK   " + path + " (" + std::to_string(checked) + " files as the upload manifest lists them" +
                    (found.within.empty() ? std::string(")") : ", of " + found.within + ")"));
}

// The nearest manifest over the file `relative` (a folder's own manifest first, then those of the
// folders above it, up to the folder walked); nullptr when there is none.
const FoundManifest* NearestManifest(const std::map<std::string, FoundManifest>& manifests, const std::string& relative) {
    std::string folder = relative;
    for (;;) {
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        if (const auto it = manifests.find(folder); it != manifests.end()) return &it->second;
        if (folder.empty()) return nullptr;
    }
}

// Every regular file under the folder, in name order; a folder that cannot be listed is bad.
// Unless `noManifest`, each DSF or ODM file is vouched for only by the nearest upload manifest
// over it, which must list it (else the file is bad: not part of that upload); the manifests
// are checked too, and DSF or ODM files with no manifest over them make the folder an
// incomplete upload.
void VerifyFolder(Tally& tally, const std::string& folder, bool noManifest) {
    const UploadListing tree = ListFolderTree(folder);
    std::map<std::string, FoundManifest> manifests;  // by their folder, relative
    if (!noManifest) {
        for (const std::string& relative : tree.files) {
            const fs::path p(relative);
            if (p.filename() != kManifestName) continue;
            const std::string at = p.parent_path().generic_string();
            manifests.emplace(at, ReadManifest(folder, at));
        }
        if (manifests.count(std::string()) == 0) {
            if (std::optional<FoundManifest> above = ManifestAbove(folder)) manifests.emplace(std::string(), std::move(*above));
        }
    }
    bool uncovered = false;
    for (const std::string& relative : tree.files) {
        const std::string path = (fs::path(folder) / relative).string();
        const FoundManifest* over = noManifest ? nullptr : NearestManifest(manifests, relative);
        if (!noManifest && fs::path(relative).filename() == kManifestName) continue;  // checked below
        const std::string listedAs = over == nullptr ? std::string() : relative.substr(over->folder.empty() ? 0 : over->folder.size() + 1);
        const bool notListed = over != nullptr && over->manifest && over->listed.count(listedAs) == 0;
        const FileKind kind = VerifyFile(tally, path, notListed ? &over->path : nullptr);
        if (!noManifest && over == nullptr && (kind == FileKind::Dsf || kind == FileKind::Odm)) uncovered = true;
    }
    for (std::size_t k = 0; k < tree.problems.size(); ++k) {
        const std::string& path = tree.unlisted[k];
        tally.Found(VerifyStatus::Bad, path, "BAD  " + tree.problems[k]);
    }
    for (const auto& [at, found] : manifests) VerifyManifest(tally, folder, found);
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
