// Seeds of the reader fuzzers: the files the real writers make from the recorder seeds, each
// whole, cut short, with a byte too many, and with its first length or count off by one.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "core/job_state.h"
#include "files/writers.h"
#include "seeds.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kLargestSeed = 16 * 1024;

Bytes Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunWriters(int32_t idx) {
    LmrWriteAnalisis(DefaultJobContext(), idx);
    LmrWriteTendencia(DefaultJobContext());
    LmrWriteVector(DefaultJobContext(), 0);
    LmrWriteVector(DefaultJobContext(), 1);
    for (int32_t k = 0; k < kOdsTests; ++k) LmrWriteOds(DefaultJobContext(), k);
}

// A name for a seed from the case and the file: no blanks, no folders.
std::string SeedName(const std::string& caseName, const fs::path& relative) {
    std::string name = caseName + "-" + relative.filename().string();
    for (char& c : name) {
        if (c == ' ' || c == '#' || c == '/') c = '_';
    }
    return name;
}

void PutWithDamage(const fs::path& dir, const std::string& name, const Bytes& file,
                   std::size_t lengthField) {
    PutSeed(dir, name, file);
    PutSeed(dir, name + ".cut-half", Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2)));
    PutSeed(dir, name + ".cut-last", Bytes(file.begin(), file.end() - 1));
    Bytes extra = file;
    extra.push_back(0);
    PutSeed(dir, name + ".extra-byte", extra);
    Bytes off = file;
    if (lengthField < off.size()) ++off[lengthField];
    PutSeed(dir, name + ".length-off", off);
}

}  // namespace

void MakeFileSeeds(const fs::path& dsfDir, const fs::path& odmDir) {
    std::string work = (fs::temp_directory_path() / "lumera-seeds-XXXXXX").string();
    if (::mkdtemp(work.data()) == nullptr) std::exit(1);
    StoreName(Jobs().m_Path, work.c_str(), work.size());

    // One seed for each kind of file and length: the files of one length differ only in values.
    std::set<std::pair<std::string, std::uintmax_t>> seen;
    for (const auto& [caseName, input] : RecorderSeedCases()) {
        const Bytes bytes = input.Bytes();
        RunWriters(LoadRecorderCase(bytes.data(), bytes.size()).analysis);
        // In name order, so that every run picks the same files.
        std::set<fs::path> written;
        for (const auto& entry : fs::recursive_directory_iterator(work)) {
            if (entry.is_regular_file()) written.insert(entry.path());
        }
        for (const fs::path& path : written) {
            const std::uintmax_t size = fs::file_size(path);
            if (size > kLargestSeed || !seen.insert({path.extension().string(), size}).second) continue;
            const bool odm = path.extension() == ".ODM";
            // DSF: the first block's length; ODM: the test record's measurement count.
            PutWithDamage(odm ? odmDir : dsfDir, SeedName(caseName, path), Contents(path), odm ? 72 : 18);
        }
        for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path());
    }
    fs::remove_all(work);
}

}  // namespace Corvane::Lumera::Fuzz
