/*
 * Converts the files of an upload folder one by one and writes the results into an output folder
 * with the same subfolders. ListUploadFolder gives the relative paths, ExportPath makes the bytes
 * in memory, and Tree opens the folder each result belongs in. A file that fails is noted and
 * counted, and the loop goes on with the next.
 */
#include "lumera/files/export_folder.h"

#include <map>
#include <string>

#include "lumera/files/output_file.h"
#include "lumera/files/upload_listing.h"

namespace Corvane::Lumera {

namespace {

// The output folders made so far, by their path below the output folder ("" the top).
class Tree {
public:
    // Moves the opened folder out of `top`, so the caller must not use `top` afterwards. The entry
    // under "" is also what ends the recursion in Folder().
    explicit Tree(OutputFolder& top) { m_Folders.emplace(std::string(), std::move(top)); }

    // The folder `relative` ('/' between names), made and opened one level at a time.
    const OutputFolder* Folder(const std::string& relative, std::string& why) {
        // A std::map keeps its elements in place when others are added, so the pointers handed out
        // earlier stay valid.
        if (auto it = m_Folders.find(relative); it != m_Folders.end()) return &it->second;
        const std::size_t slash = relative.rfind('/');
        const std::string parentPath = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        // For "M03/P12V" this asks for "M03", which asks for "", and then each level is made
        // inside the one before it.
        const OutputFolder* parent = Folder(parentPath, why);
        if (parent == nullptr) return nullptr;
        OutputFolder sub;
        if (!parent->Sub(relative.substr(slash == std::string::npos ? 0 : slash + 1), sub)) {
            why = parent->Error();
            return nullptr;
        }
        return &m_Folders.emplace(relative, std::move(sub)).first->second;
    }

private:
    std::map<std::string, OutputFolder> m_Folders;
};

}  // namespace

FolderExport ExportFolder(const std::string& folder, ExportFormat format, const std::string& outFolder) {
    FolderExport result;
    OutputFolder top;
    if (!top.Open(outFolder, OutputFolder::Create::IfMissing)) {
        result.error = top.Error();
        return result;
    }
    const UploadListing listing = ListUploadFolder(folder);
    Tree tree(top);
    // Problems met while listing count as failures too, so `failed` can exceed the number of files
    // tried.
    result.failed = listing.problems.size();
    result.notes = listing.problems;
    for (const std::string& relative : listing.files) {
        std::string bytes, why, warning;
        const ExportOutcome outcome = ExportPath(folder + "/" + relative, std::string(), format, bytes, why, warning);
        if (!warning.empty()) result.notes.push_back(warning);
        if (outcome == ExportOutcome::NoForm) {
            result.notes.push_back("skipped " + relative + ": " + why);
            ++result.skipped;
            continue;
        }
        if (outcome == ExportOutcome::Done) {
            const std::size_t slash = relative.rfind('/');
            // The ending is added to the full old name: "M03/P12V/a.DSF" becomes "a.DSF.csv" in
            // "M03/P12V". Files that differ only in their ending therefore stay apart.
            const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1) + FormatEnding(format);
            // Asked for only after a conversion succeeded, so a folder with nothing to convert is
            // not made.
            const OutputFolder* into = tree.Folder(slash == std::string::npos ? std::string() : relative.substr(0, slash), why);
            OutputFile out;
            if (into != nullptr && out.Create(*into, name) && out.Write(bytes) && out.Close()) {
                ++result.written;
                continue;
            }
            // When the folder could not be made, `why` already holds the reason from Tree and must
            // not be overwritten.
            if (into != nullptr) why = out.Error();
        }
        result.notes.push_back("not converted " + relative + ": " + why);
        ++result.failed;
    }
    return result;
}

}  // namespace Corvane::Lumera
