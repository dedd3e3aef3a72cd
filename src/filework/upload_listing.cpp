/*
 * Lists the files below a folder at any depth, as paths relative to it with '/' between the parts.
 * ListFolderTree gathers the files and notes the folders it could not read. ListUploadFolder keeps
 * those with an upload's ending and puts them in the order of UploadOrderLess, which compares part
 * by part and takes numbers in names by value.
 */
#include "lumera/files/upload_listing.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace Corvane::Lumera {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names compared with each run of digits as a number, the rest byte by byte.
int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei])) ++ei;
            while (ej < b.size() && IsDigit(b[ej])) ++ej;
            // The digits are compared as text and never converted, so a run of any length cannot
            // overflow. At least one digit is kept: "000" becomes "0".
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, so "P9" comes before
            // "P10". At equal length the order of the text is the order of the numbers.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Compared as unsigned, so that bytes beyond ASCII sort after it even where char is
        // signed.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);  // "P01" and "P1": a fixed order
}

// Gives at least one part, even for an empty path; "a//b" gives "a", "" and "b". The views point
// into the path, which must outlive them.
std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

bool IsUploadFile(const std::filesystem::path& path) {
    std::string ending = path.extension().string();
    // Upper-cased first, so ".dsf" and ".Dsf" count as well.
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ending == ".DSF" || ending == ".ODM" || ending == ".LRM";
}

}  // namespace

bool UploadOrderLess(const std::string& a, const std::string& b) {
    const auto pa = Parts(a);
    const auto pb = Parts(b);
    for (std::size_t k = 0; k < pa.size() && k < pb.size(); ++k) {
        // A part with another after it is a folder. At the first level where one path has a folder
        // and the other its file, the folder goes first: "B/x.dsf" comes before "a.dsf".
        const bool aFolder = k + 1 < pa.size();
        const bool bFolder = k + 1 < pb.size();
        if (aFolder != bFolder) return aFolder;
        if (const int c = NaturalCompare(pa[k], pb[k])) return c < 0;
    }
    // Reached only by equal paths: with different lengths, the last shared part is a folder in
    // just one of them and has already decided. The result is then false, as std::sort needs for
    // equal items.
    return pa.size() < pb.size();
}

UploadListing ListFolderTree(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    UploadListing listing;
    // Folder by folder, so that one that cannot be listed is told and the others still are.
    std::vector<fs::path> pending{folder};
    // The folder is taken off before its subfolders are added. The visiting order does not matter,
    // since the files are sorted at the end.
    while (!pending.empty()) {
        const fs::path at = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(at, error);
        // An error ends the loop for this folder only, and the files found in it before the error
        // stay in the listing.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code statusError;
            // A link to a folder is not followed (as the writers never follow one); a link to a
            // file is taken as the file.
            if (it->is_directory(statusError) && !it->is_symlink(statusError)) {
                pending.push_back(it->path());
            } else if (it->is_regular_file(statusError)) {
                // Worked out from the text of the two paths alone: below "up", the file
                // "up/R1/a.dsf" is listed as "R1/a.dsf".
                listing.files.push_back(it->path().lexically_relative(folder).generic_string());
            }
        }
        if (error) {
            listing.unlisted.push_back(at.string());
            listing.problems.push_back(at.string() + ": cannot list the folder: " + error.message());
        }
    }
    // Directory iteration has no set order; sorting makes the result the same from run to run.
    std::sort(listing.files.begin(), listing.files.end());
    return listing;
}

UploadListing ListUploadFolder(const std::filesystem::path& folder) {
    UploadListing listing = ListFolderTree(folder);
    // Only the files are filtered. The folders that could not be listed and their messages pass on
    // to the caller as they are.
    listing.files.erase(std::remove_if(listing.files.begin(), listing.files.end(),
                                       [](const std::string& f) { return !IsUploadFile(f); }),
                        listing.files.end());
    std::sort(listing.files.begin(), listing.files.end(), UploadOrderLess);
    return listing;
}

}  // namespace Corvane::Lumera
