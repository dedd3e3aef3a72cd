#include "export_folder.h"

#include <cstdio>
#include <map>
#include <string>

#include "checked_output.h"
#include "display_text.h"
#include "report_folder.h"

namespace Corvane::Lumera::Tool {

namespace {

// The output folders made so far, by their path below the output folder ("" the top).
class Tree {
public:
    explicit Tree(OutputFolder& top) { m_Folders.emplace(std::string(), std::move(top)); }

    // The folder `relative` ('/' between names), made and opened one level at a time.
    const OutputFolder* Folder(const std::string& relative, std::string& why) {
        if (auto it = m_Folders.find(relative); it != m_Folders.end()) return &it->second;
        const std::size_t slash = relative.rfind('/');
        const std::string parentPath = slash == std::string::npos ? std::string() : relative.substr(0, slash);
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

int ExportFolder(const std::string& folder, ExportFormat format, const std::string& outFolder) {
    OutputFolder top;
    if (!top.Open(outFolder, OutputFolder::Create::IfMissing)) {
        std::fprintf(stderr, "lmr export: %s\n", DisplayText(top.Error()).c_str());
        return 1;
    }
    const UploadListing listing = ListUploadFolder(folder);
    Tree tree(top);
    std::size_t written = 0, skipped = 0, failed = listing.problems.size();
    for (const std::string& problem : listing.problems) std::fprintf(stderr, "lmr export: %s\n", DisplayText(problem).c_str());
    for (const std::string& relative : listing.files) {
        std::string bytes, why, warning;
        const ExportOutcome outcome = ExportPath(folder + "/" + relative, std::string(), format, bytes, why, warning);
        if (!warning.empty()) std::fprintf(stderr, "lmr export: %s\n", DisplayText(warning).c_str());
        if (outcome == ExportOutcome::NoForm) {
            std::fprintf(stderr, "lmr export: skipped %s: %s\n", DisplayText(relative).c_str(), DisplayText(why).c_str());
            ++skipped;
            continue;
        }
        if (outcome == ExportOutcome::Done) {
            const std::size_t slash = relative.rfind('/');
            const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1) + FormatEnding(format);
            const OutputFolder* into = tree.Folder(slash == std::string::npos ? std::string() : relative.substr(0, slash), why);
            OutputFile out;
            if (into != nullptr && out.Create(*into, name) && out.Write(bytes) && out.Commit()) {
                ++written;
                continue;
            }
            if (into != nullptr) why = out.Error();
        }
        std::fprintf(stderr, "lmr export: not converted %s: %s\n", DisplayText(relative).c_str(),
                     DisplayText(why).c_str());
        ++failed;
    }
    std::printf("%s: %zu written, %zu skipped, %zu failed\n", DisplayText(outFolder).c_str(), written, skipped, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace Corvane::Lumera::Tool
