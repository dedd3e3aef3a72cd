// The recorder's descriptive records and data as the integrity checks and the file writers see
// them. Each input fills the host buffers (recorder_case.h), runs the three checks and then the
// real writers (analysis, trend, both vectors, the ten ODS tests) into a temporary folder, made
// once per process and emptied for each input, whose name the input may make longer so that the
// writers' names meet the limit of m_FileName. Every writer is called whatever the checks say,
// so the writers' own guards are fuzzed too. The fuzzer checks:
//
//   - each check gives what its rules give (recorder_model.h), and changes nothing;
//   - each writer's result, and whether it counted a file, is what the model says (a name that
//     does not fit the 260 characters of m_FileName is refused);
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

#include "core/job_state.h"
#include "files/writers.h"
#include "fuzz_check.h"
#include "lumera/files/dsf_reader.h"
#include "lumera/files/odm_reader.h"
#include "recorder/checks.h"
#include "recorder_case.h"
#include "recorder_model.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Fuzz {
namespace {

namespace fs = std::filesystem;

// The folder the writers' target folders go in, for the life of the process, on a memory file
// system when there is one; removed at exit. Each input names its own target in it and leaves
// it empty.
class WorkFolder {
public:
    WorkFolder() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string templ = (base / "lumera-fuzz-recorder-XXXXXX").string();
        Require(::mkdtemp(templ.data()) != nullptr, "cannot make a folder in %s", base.c_str());
        m_Path = templ;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(m_Path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    void Empty() const {
        for (const auto& entry : fs::directory_iterator(m_Path)) fs::remove_all(entry.path());
    }

    // Makes the target in the empty folder: the folder itself, or a sub-folder of `subFolder`
    // characters in it. Names it in m_Path (cut, and marked cut, when too long).
    fs::path NewTarget(std::size_t subFolder) const {
        fs::path target = m_Path;
        if (subFolder > 0) {
            target /= std::string(subFolder, 'p');
            fs::create_directory(target);
        }
        const std::string name = target.string();
        Jobs().m_PathCut = !StoreName(Jobs().m_Path, name.c_str(), name.size());
        return target;
    }

private:
    fs::path m_Path;
};

WorkFolder& Work() {
    static WorkFolder folder;
    return folder;
}

// Every file and folder under `folder`, relative, '/'-separated; folders end in '/'.
std::set<std::string> Contents(const fs::path& folder) {
    std::set<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).generic_string();
        if (entry.is_directory()) name += '/';
        all.insert(name);
    }
    return all;
}

// A file whose whole name, under the target folder, does not fit the 260 characters of
// m_FileName is refused: the writer returns false and writes nothing.
WriterOutcome Fitted(WriterOutcome o, const fs::path& target) {
    if (!o.file) return o;
    const std::size_t length = target.string().size() + 1 + o.file->name.size();
    if (Jobs().m_PathCut || length > kNameCapacity - 1) {
        o.result = false;
        o.file.reset();
    }
    return o;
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
    WriterRun(const fs::path& target, std::set<std::string>& expected)
        : m_Target(target), m_Expected(expected) {}

    template <class Write>
    void Check(const char* what, const WriterOutcome& unfitted, Write write) {
        const WriterOutcome model = Fitted(unfitted, m_Target);
        const int32_t countBefore = Jobs().m_UpLoadCount.load();
        const bool result = write();
        const int32_t counted = Jobs().m_UpLoadCount.load() - countBefore;
        Require(result == model.result, "%s returned %d, expected %d", what, result, model.result);
        Require(counted == (model.counted ? 1 : 0), "%s counted %d files, expected %d", what,
                counted, model.counted ? 1 : 0);
        if (!model.file) return;
        const fs::path path = m_Target / model.file->name;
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

    const fs::path& m_Target;
    std::set<std::string>& m_Expected;
};

void RunCase(const uint8_t* data, std::size_t size) {
    const RecorderRun input = LoadRecorderCase(data, size);
    const int32_t idx = input.analysis;
    const fs::path target = Work().NewTarget(input.subFolder);
    const RecorderBuffers& rec = Recorder();
    const std::string records = Records(rec);

    Require(LMRAnlIdxCheck(Recorder()) == ModelAnlIdxCheck(rec),
            "LMRAnlIdxCheck disagrees with its rules");
    Require(LMRRegCheck(Recorder()) == ModelRegCheck(rec), "LMRRegCheck disagrees with its rules");
    for (int32_t k = -1; k <= kOdsTests; ++k) {
        Require(LMROdsCheck(Recorder(), k) == ModelOdsCheck(rec, k),
                "LMROdsCheck(%d) disagrees with its rules", k);
    }
    Require(Records(rec) == records, "a check changed the records");

    std::set<std::string> expected;
    WriterRun run(target, expected);
    const WriterOutcome analysis = Fitted(ModelAnalysis(rec, idx), target);
    run.Check("LmrWriteAnalisis", analysis,
              [idx] { return LmrWriteAnalisis(DefaultJobContext(), idx); });
    if (!analysis.result) {
        Require(Contents(target).empty(), "a refused analysis left something on disk");
    } else {
        expected.insert(*AnalysisMachineFolder(rec) + "/");
        expected.insert(*AnalysisPointFolder(rec) + "/");
    }
    run.Check("LmrWriteTendencia", ModelTrend(rec),
              [] { return LmrWriteTendencia(DefaultJobContext()); });
    for (int32_t chn = 0; chn < kChannels; ++chn) {
        run.Check("LmrWriteVector", ModelVector(rec, chn),
                  [chn] { return LmrWriteVector(DefaultJobContext(), chn); });
    }
    for (int32_t k = 0; k < kOdsTests; ++k) {
        run.Check("LmrWriteOds", ModelOds(rec, k),
                  [k] { return LmrWriteOds(DefaultJobContext(), k); });
    }
    Require(Records(rec) == records, "a writer changed the records");

    const std::set<std::string> found = Contents(target);
    for (const std::string& name : found) {
        Require(expected.count(name) != 0, "%s was left in the folder, and no writer reported it",
                name.c_str());
    }
    Require(found.size() == expected.size(), "%zu entries in the folder, %zu expected", found.size(),
            expected.size());
    Work().Empty();
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Corvane::Lumera::Fuzz::RunCase(data, size);
    return 0;
}
