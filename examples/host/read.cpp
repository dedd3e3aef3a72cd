// lumera-read: the readers on their own (liblumera-files, no instrument). It reads every file
// in a folder, such as the one lumera-host uploaded into, and prints one line for each: its
// kind and what it holds, or the reader's error with the offset of the fault.
//
//   lumera-read FOLDER
//
// The exit status is 0 when the folder holds at least one file and every file in it reads.
#include <lumera/files/any_file_reader.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

namespace {

using namespace Corvane::Lumera;

// A few words on what a file holds.
std::string Summary(const FileContents& contents) {
    if (const auto* dsf = std::get_if<DsfData>(&contents))
        return std::string(DsfKindTag(dsf->kind)) + ", " + std::to_string(dsf->blocks.size()) +
               " blocks";
    if (const auto* odm = std::get_if<OdmData>(&contents))
        return "\"" + odm->title + "\", " + std::to_string(odm->measurements.size()) +
               " measurements";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(argv[1], error), end;
    if (error) {
        std::fprintf(stderr, "lumera-read: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    int read = 0;
    int failed = 0;
    for (; it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const std::string path = it->path().string();
        const auto result = ReadAnyFile(path);
        if (!result) {
            std::printf("%s\n", result.error().Message().c_str());
            ++failed;
            continue;
        }
        // FileContents holds one of these, in this order.
        static constexpr FileKind kKinds[] = {FileKind::Dsf, FileKind::Odm, FileKind::RouteFile,
                                              FileKind::RouteUpload};
        const FileContents& contents = result.value();
        std::printf("%s: %s: %s\n", path.c_str(), FileKindName(kKinds[contents.index()]),
                    Summary(contents).c_str());
        ++read;
    }
    if (error) {
        std::fprintf(stderr, "lumera-read: %s\n", error.message().c_str());
        return 1;
    }
    std::printf("%d files read, %d failed\n", read, failed);
    return read > 0 && failed == 0 ? 0 : 1;
}
