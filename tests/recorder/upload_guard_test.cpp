// The recorder upload on input it must not trust: analyses larger than the host's buffer, a
// packet length the link cannot carry, progress totals that are not positive, a target folder
// whose name was cut, and a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <climits>
#include <mutex>

#include "link/link_state.h"
#include "recorder_fixture.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::RecorderImage;

class RecorderUploadGuard : public RecorderTest {};

TEST_F(RecorderUploadGuard, AnalysisLargerThanTheBufferIsSkippedAsAFailedFile) {
    struct Case {
        char kind;
        uint16_t count;
        bool fits;
    };
    const Case cases[] = {{'E', 16'384, true}, {'E', 16'385, false}, {'O', 5'461, true}, {'O', 5'462, false}};
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.count);
        RecorderImage image;
        image.analyses.push_back(SmallAnalysis('E', 1, 10));
        image.analyses.push_back(SmallAnalysis(c.kind, 2, c.count));
        image.analyses.push_back(SmallAnalysis('E', 3, 10));
        Load(image);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e);
        events.Clear();
        sim.ClearLog();
        EXPECT_EQ(Upload(), EResult::OK);
        EXPECT_EQ(LMRService::UpLoadFdrCount(), 3);
        EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), c.fits ? 0 : 1);
        EXPECT_EQ(Files().size(), c.fits ? 3u : 2u);
        bool secondDataRead = false;
        for (const auto& t : RecorderTraffic()) {
            secondDataRead |= t.direccion >= Address::AnlDataAt(1) && t.direccion < Address::AnlHeaderAt(2);
        }
        EXPECT_EQ(secondDataRead, c.fits);
        // The skipped analysis keeps its share of the progress, in one step: the figure still
        // ends at 100 with the instrument's packetCount.
        const std::vector<int> progress = Progress();
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        if (!c.fits) {
            EXPECT_EQ(progress.size(), 6u);
        }
    }
}

TEST_F(RecorderUploadGuard, UnusablePacketLengthIsComErrBeforeAnyDataRead) {
    Connect();
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    for (const int16_t maxData : {int16_t{0}, int16_t{-1}, int16_t{503}}) {
        SCOPED_TRACE(maxData);
        {
            // The connection engine never takes such an identity; the job does not rely on it.
            std::lock_guard lock(Link().m_LmrLock);
            Link().m_LmrId.maxData = maxData;
        }
        events.Clear();
        sim.ClearLog();
        EXPECT_EQ(Upload(), EResult::ComErr);
        for (const auto& t : RecorderTraffic()) {
            EXPECT_TRUE(t.direccion == Address::RecorderFormat || t.direccion == Address::AnlIndex ||
                        t.direccion == Address::RegHeader || t.direccion == Address::RegStatus ||
                        t.direccion == Address::OdsHeaders)
                << std::hex << t.direccion;
        }
        EXPECT_EQ(events.All(), std::vector<std::string>{"OnULFdrFinish"});
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(RecorderUploadGuard, ProgressTotalThatIsNotPositiveRaisesNoFigure) {
    struct Case {
        const char* what;
        int32_t packetCount;
        bool withRegister;  // ten records: 940 bytes, two chunks
        std::vector<int> progress;
    };
    const Case cases[] = {
        {"negative total", -5, false, {}},
        {"total of zero", -2, true, {}},
        // 32-bit arithmetic would overflow the total here; the figures stay 0.
        {"total past 32 bits", INT32_MAX, true, {0, 0, 0, 0}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderImage image;
        image.analyses.push_back(SmallAnalysis('E', 1, 10));
        image.packetCount = c.packetCount;
        if (c.withRegister) image.registerRecording = Sim::MakeRunUp(10, 1000, kRecorded);
        Load(image);
        events.Clear();
        EXPECT_EQ(Upload(), EResult::OK);
        EXPECT_EQ(Progress(), c.progress);
        EXPECT_EQ(events.Count("OnULFdrAnalisisInit"), 1);
        EXPECT_EQ(LMRService::UpLoadFdrCount(), c.withRegister ? 4 : 1);
        EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    }
}

TEST_F(RecorderUploadGuard, CutTargetFolderIsNeverWrittenInto) {
    Connect();
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    // Longer than the 260 bytes the job keeps: the name the writers would see is cut inside
    // the last folder name, a folder that must not come into being. The job ends with FileErr
    // before it reads anything.
    const std::string folder = dir.path().string() + "/" + std::string(300, 'x');
    EXPECT_EQ(Upload(folder), EResult::FileErr);
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 0);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RecorderUploadGuard, FullDiskIsCountedAndTheUploadGoesOn) {
    RecorderImage image;
    image.analyses.push_back(SmallAnalysis('E', 1, 100));
    image.analyses.push_back(SmallAnalysis('F', 2, 16'384));  // a file of 65,748 bytes
    image.analyses.push_back(SmallAnalysis('E', 3, 100));
    Connect();
    Load(image);
    // Writes past 32 KiB fail (with SIGXFSZ ignored, as EFBIG).
    constexpr rlim_t kLimit = 32 * 1024;
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const EResult result = Upload();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_EQ(result, EResult::OK);
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 3);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 1);
    const std::string cut = "M01/P02H/M01 P02H FDO VEL - 002.DSF";
    EXPECT_EQ(Files(), (std::vector<std::string>{"M01/P01H/M01 P01H ESP VEL - 001.DSF", cut,
                                                 "M01/P03H/M01 P03H ESP VEL - 003.DSF"}));
    EXPECT_LE(SizeOf(cut), kLimit);  // the partial file stays, short of its FCH block
    EXPECT_EQ(SizeOf("M01/P03H/M01 P03H ESP VEL - 003.DSF"), 14u + 8 + 77 + 4 * 100 + 8 + 53 + 8 + 12);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
