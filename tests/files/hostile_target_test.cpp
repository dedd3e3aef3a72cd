// The writers against a target folder someone else can write into: a symbolic link, FIFO or
// folder planted at a file's name, a link in place of a machine or point folder, and a hard
// link to a file outside. Nothing outside the target folder is ever written, no open blocks,
// and a refused file is a failed file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "readers/recorded_files.h"
#include "service/default_service.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

// The name each writer gives its file, relative to the target folder.
struct Target {
    Recorded what;
    const char* file;
};
constexpr Target kTargets[] = {
    {Recorded::Spectrum, "M03/P12V/M03 P12V ESP VEL - 007.DSF"},
    {Recorded::Orbit, "M03/P12/M03 P12 ORB VEL - 007.DSF"},
    {Recorded::Trend, "Trend.DSF"},
    {Recorded::Vector, "Bode2.DSF"},
    {Recorded::Ods, "Ensayo#3.ODM"},
};

class HostileTarget : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        fs::create_directories(outside_);
        std::ofstream(outside_ + "/victim.txt") << "precious\n";
        fs::create_directory(In("up"));
        SetTarget(In("up"));
    }
    // Fills the buffers and runs the writer: its result (WriteRecorded insists on success).
    static bool Writes(Recorded what) {
        std::memset(&Recorder(), 0, sizeof(RecorderBuffers));
        switch (what) {
        case Recorded::Spectrum:
            FillAnalysis('E');
            return LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        case Recorded::Waveform:
            FillAnalysis('F');
            return LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        case Recorded::Orbit:
            FillAnalysis(kAnlKindOrbit);
            return LmrWriteAnalisis(DefaultJobContext(), kAnalysisNumber);
        case Recorded::Trend: FillRegister(); return LmrWriteTendencia(DefaultJobContext());
        case Recorded::Vector: FillRegister(); return LmrWriteVector(DefaultJobContext(), 1);
        case Recorded::Ods: FillOds(); return LmrWriteOds(DefaultJobContext(), kOdsSlot);
        }
        return false;
    }
    void ExpectOutsideUntouched() const {
        EXPECT_EQ(Text(outside_ + "/victim.txt"), "precious\n");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(outside_)) ++entries;
        EXPECT_EQ(entries, 1u);
    }
    const std::string outside_ = In("outside");
};

// A link, a FIFO or a folder at the file's name: false at once, the thing left as it is.
TEST_F(HostileTarget, APlantedNameIsRefused) {
    enum class Plant { Symlink, DanglingSymlink, Fifo, Folder };
    for (const Target& t : kTargets) {
        for (const Plant plant : {Plant::Symlink, Plant::DanglingSymlink, Plant::Fifo, Plant::Folder}) {
            SCOPED_TRACE(std::string(t.file) + " planted " + std::to_string(static_cast<int>(plant)));
            const std::string path = In("up/") + t.file;
            fs::remove_all(In("up"));
            fs::create_directories(fs::path(path).parent_path());
            switch (plant) {
                case Plant::Symlink: fs::create_symlink(outside_ + "/victim.txt", path); break;
                case Plant::DanglingSymlink: fs::create_symlink(outside_ + "/new.txt", path); break;
                case Plant::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
                case Plant::Folder: fs::create_directory(path); break;
            }
            const fs::file_type before = fs::symlink_status(path).type();
            EXPECT_FALSE(Writes(t.what));
            EXPECT_EQ(fs::symlink_status(path).type(), before);
            ExpectOutsideUntouched();
        }
    }
}

// A link in place of the machine or the point folder is not followed.
TEST_F(HostileTarget, ALinkedFolderIsNotFollowed) {
    for (const char* folder : {"M03", "M03/P12V"}) {
        SCOPED_TRACE(folder);
        fs::remove_all(In("up"));
        fs::create_directories(In("up/M03"));
        fs::remove(In("up/") + folder);
        fs::create_symlink(outside_, In("up/") + folder);
        EXPECT_FALSE(Writes(Recorded::Spectrum));
        ExpectOutsideUntouched();
    }
}

// A regular file at the name is replaced by a new one: its other names keep their content.
TEST_F(HostileTarget, AHardLinkIsReplacedNotWrittenThrough) {
    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.file);
        const std::string path = In("up/") + t.file;
        fs::remove_all(In("up"));
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_EQ(::link((outside_ + "/victim.txt").c_str(), path.c_str()), 0);
        EXPECT_TRUE(Writes(t.what));
        EXPECT_GT(fs::file_size(path), 10u);
        EXPECT_EQ(fs::hard_link_count(path), 1u);
        ExpectOutsideUntouched();
    }
}

// The target folder itself is the host's choice: a link there is followed, as named.
TEST_F(HostileTarget, TheHostsFolderMayBeALink) {
    fs::create_directory(In("real"));
    fs::create_symlink(In("real"), In("alias"));
    SetTarget(In("alias"));
    EXPECT_TRUE(Writes(Recorded::Spectrum));
    EXPECT_TRUE(fs::is_regular_file(In("real/M03/P12V/M03 P12V ESP VEL - 007.DSF")));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
