// The recorder's descriptive records and data as the integrity checks and the file writers see
// them. Each input fills the host buffers (recorder_case.h), runs the three checks and then the
// real writers (analysis, trend, both vectors, the ten ODS tests) into a temporary folder, made
// once per process and emptied for each input. Every writer is called whatever the checks say,
// so the writers' own guards are fuzzed too. The fuzzer checks:
//
//   - each check gives what its rules give (recorder_model.h), and changes nothing;
//   - each writer's result, and whether it counted a file, is what the model says;
//   - every file a writer reported complete has exactly the length its kind and counts imply,
//     and the library's own reader accepts it;
//   - a refused analysis leaves no folder or file, and in the end the folder holds exactly the
//     files and folders the model expects: none cut short, none stray.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "files/dsf_reader.h"
#include "files/odm_reader.h"
#include "files/writers.h"
#include "fuzz_check.h"
#include "recorder/checks.h"
#include "recorder_case.h"
#include "recorder_model.h"
#include "service/job_state.h"

namespace Corvane::Lumera::Fuzz {
namespace {

namespace fs = std::filesystem;

// The writers' target folder for the life of the process, on a memory file system when there
// is one; removed at exit.
class TargetFolder {
public:
    TargetFolder() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string templ = (base / "lumera-fuzz-recorder-XXXXXX").string();
        Require(::mkdtemp(templ.data()) != nullptr, "cannot make a folder in %s", base.c_str());
        m_Path = templ;
        const std::string name = m_Path.string();
        Require(StoreName(Jobs().m_Path, name.c_str(), name.size()), "target folder name too long");
    }
    ~TargetFolder() {
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    const fs::path& Path() const { return m_Path; }

    void Empty() const {
        for (const auto& entry : fs::directory_iterator(m_Path)) fs::remove_all(entry.path());
    }

    // Every file and folder under it, relative, '/'-separated; folders end in '/'.
    std::set<std::string> Contents() const {
        std::set<std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(m_Path)) {
            std::string name = fs::relative(entry.path(), m_Path).generic_string();
            if (entry.is_directory()) name += '/';
            all.insert(name);
        }
        return all;
    }

private:
    fs::path m_Path;
};

TargetFolder& Target() {
    static TargetFolder folder;
    return folder;
}

// The recorder's descriptive records and the analysis header, as one block of bytes.
std::string Records(const RecorderBuffers& rec) {
    std::string bytes;
    const auto add = [&bytes](const auto& r) {
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    };
    add(rec.m_AnlIdx);
    add(rec.m_RegHdr);
    add(rec.m_RegSts);
    add(rec.m_OdsHdr);
    add(rec.m_AnlHdr);
    return bytes;
}

// Runs one writer and holds its result, its file count and its file to the model.
class WriterRun {
public:
    explicit WriterRun(std::set<std::string>& expected) : m_Expected(expected) {}

    template <class Write>
    void Check(const char* what, const WriterOutcome& model, Write write) {
        const int32_t countBefore = Jobs().m_UpLoadCount.load();
        const bool result = write();
        const int32_t counted = Jobs().m_UpLoadCount.load() - countBefore;
        Require(result == model.result, "%s returned %d, expected %d", what, result, model.result);
        Require(counted == (model.counted ? 1 : 0), "%s counted %d files, expected %d", what,
                counted, model.counted ? 1 : 0);
        if (!model.file) return;
        const fs::path path = Target().Path() / model.file->name;
        std::error_code ec;
        const auto length = fs::file_size(path, ec);
        Require(!ec, "%s reported a complete file, but %s is not there", what, model.file->name.c_str());
        Require(length == model.file->length, "%s: %s has %ju bytes, its kind and counts make %ju",
                what, model.file->name.c_str(), static_cast<uintmax_t>(length),
                static_cast<uintmax_t>(model.file->length));
        const bool odm = path.extension() == ".ODM";
        const std::string problem = odm ? ProblemOf(ReadOdm(path.string())) : ProblemOf(ReadDsf(path.string()));
        Require(problem.empty(), "%s wrote a file its reader refuses: %s", what, problem.c_str());
        m_Expected.insert(model.file->name);
    }

private:
    template <class Result>
    static std::string ProblemOf(const Result& r) {
        return r ? std::string() : r.error().Message();
    }

    std::set<std::string>& m_Expected;
};

void RunCase(const uint8_t* data, std::size_t size) {
    const TargetFolder& target = Target();
    target.Empty();
    const int32_t idx = LoadRecorderCase(data, size);
    const RecorderBuffers& rec = Recorder();
    const std::string records = Records(rec);

    Require(LMRAnlIdxCheck() == ModelAnlIdxCheck(rec), "LMRAnlIdxCheck disagrees with its rules");
    Require(LMRRegCheck() == ModelRegCheck(rec), "LMRRegCheck disagrees with its rules");
    for (int32_t k = -1; k <= kOdsTests; ++k) {
        Require(LMROdsCheck(k) == ModelOdsCheck(rec, k), "LMROdsCheck(%d) disagrees with its rules", k);
    }
    Require(Records(rec) == records, "a check changed the records");

    std::set<std::string> expected;
    WriterRun run(expected);
    const WriterOutcome analysis = ModelAnalysis(rec, idx);
    run.Check("LmrWriteAnalisis", analysis, [idx] { return LmrWriteAnalisis(idx); });
    if (!analysis.result) {
        Require(target.Contents().empty(), "a refused analysis left something on disk");
    } else {
        expected.insert(*AnalysisMachineFolder(rec, idx) + "/");
        expected.insert(*AnalysisPointFolder(rec, idx) + "/");
    }
    run.Check("LmrWriteTendencia", ModelTrend(rec), [] { return LmrWriteTendencia(); });
    for (int32_t chn = 0; chn < kChannels; ++chn) {
        run.Check("LmrWriteVector", ModelVector(rec, chn), [chn] { return LmrWriteVector(chn); });
    }
    for (int32_t k = 0; k < kOdsTests; ++k) {
        run.Check("LmrWriteOds", ModelOds(rec, k), [k] { return LmrWriteOds(k); });
    }
    Require(Records(rec) == records, "a writer changed the records");

    const std::set<std::string> found = target.Contents();
    for (const std::string& name : found) {
        Require(expected.count(name) != 0, "%s was left in the folder, and no writer reported it",
                name.c_str());
    }
    Require(found.size() == expected.size(), "%zu entries in the folder, %zu expected", found.size(),
            expected.size());
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Corvane::Lumera::Fuzz::RunCase(data, size);
    return 0;
}
