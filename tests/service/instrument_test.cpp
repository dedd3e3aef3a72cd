// Instrument, the English job API, against the simulator: opened, closed and opened again in one
// process, each job one call with its outcome, the files it wrote, cancellation, and the results
// of a device that cannot be had.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "lumera/Instrument.h"
#include "lumera/LMRService.h"
#include "recorder_scenarios.h"
#include "simulator.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

using namespace std::chrono_literals;

// Every regular file under `folder` with its size, by path.
std::set<std::pair<std::string, uint64_t>> OnDisk(const std::filesystem::path& folder) {
    std::set<std::pair<std::string, uint64_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) files.emplace(e.path().string(), e.file_size());
    }
    return files;
}

std::set<std::pair<std::string, uint64_t>> Listed(const JobOutcome& outcome) {
    std::set<std::pair<std::string, uint64_t>> files;
    for (const WrittenFileInfo& f : outcome.files) files.emplace(f.path, f.size);
    return files;
}

class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    }
    void TearDown() override { sim.Stop(); }

    Sim::Simulator sim;
    TempDir dir;
};

// The point of owned state: open, upload, close, and again, in one process; each upload lists
// exactly the files it wrote, with their sizes, and the device is free after each Close.
TEST_F(InstrumentTest, OpensClosesAndOpensAgainInOneProcess) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Instrument instrument;
        ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
        EXPECT_TRUE(instrument.IsOpen());
        const InstrumentStatus status = instrument.Status();
        EXPECT_TRUE(status.connected);
        EXPECT_EQ(status.hardwareName, "LMR-SIM");
        EXPECT_EQ(status.serialNumber, 12345);
        EXPECT_EQ(status.deviceError, Service::EDeviceError::None);

        const std::filesystem::path folder = dir.path() / ("upload" + std::to_string(round));
        std::filesystem::create_directory(folder);
        std::vector<int32_t> progress;
        JobOptions options;
        options.progress = [&](int32_t percent) { progress.push_back(percent); };
        const JobOutcome outcome = instrument.RecorderUpload(folder.string(), options);
        EXPECT_EQ(outcome.result, Result::Ok);
        EXPECT_EQ(outcome.filesAttempted, 15);
        EXPECT_EQ(outcome.filesFailed, 0);
        EXPECT_EQ(outcome.files.size(), 15u);
        EXPECT_EQ(Listed(outcome), OnDisk(folder));
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);

        EXPECT_EQ(instrument.RecorderClearTest(), Result::Ok);
        instrument.Close();
        EXPECT_FALSE(instrument.IsOpen());
        EXPECT_EQ(instrument.RecorderClearTest(), Result::NotOpen);
        EXPECT_EQ(instrument.RecorderUpload(folder.string()).result, Result::NotOpen);
    }
}

// One Instrument object opened twice, with jobs of each kind around it.
TEST_F(InstrumentTest, OneObjectReopensAndRunsEachJob) {
    Instrument instrument;
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    EXPECT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::InvalidArgument);  // open already
    const std::string route = dir / "route.lrm";
    const JobOutcome upload = instrument.RouteUpload(route);
    EXPECT_EQ(upload.result, Result::Ok);
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].path, route);
    EXPECT_EQ(upload.files[0].size, std::filesystem::file_size(route));
    instrument.Close();
    instrument.Close();  // a second Close does nothing

    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    EXPECT_EQ(instrument.RouteDownload(dir / "no-such.lrf").result, Result::FileFailed);
    EXPECT_EQ(instrument.RecorderErase(), Result::Ok);
    EXPECT_EQ(instrument.RecorderClearTest(), Result::RecorderEmpty);
    EXPECT_EQ(instrument.SetClock(), Result::Ok);
}

// A cancel token set while the job runs ends it with Cancelled; the next job runs whole.
TEST_F(InstrumentTest, ACancelTokenEndsTheJob) {
    Instrument instrument;
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    CancelToken cancel;
    JobOptions options;
    options.cancel = &cancel;
    options.progress = [&](int32_t) { cancel.Cancel(); };
    EXPECT_EQ(instrument.RecorderUpload(dir.path().string(), options).result, Result::Cancelled);
    cancel.Reset();
    options.progress = nullptr;
    EXPECT_EQ(instrument.RecorderUpload(dir.path().string(), options).result, Result::Ok);
}

// A token set before the call: the job does not start, however quick it would be (a route
// upload of the simulator's empty route ends before the first look at the token).
TEST_F(InstrumentTest, ATokenSetBeforeTheCallStartsNoJob) {
    Instrument instrument;
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    CancelToken cancel;
    cancel.Cancel();
    JobOptions options;
    options.cancel = &cancel;
    const std::string route = dir / "route.lrm";
    const JobOutcome outcome = instrument.RouteUpload(route, options);
    EXPECT_EQ(outcome.result, Result::Cancelled);
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_FALSE(std::filesystem::exists(route));
}

// A folder that cannot take the files: FileFailed, nothing listed; a device that is not there:
// its reason at once, and the object stays closed.
TEST_F(InstrumentTest, FailuresComeBackAsResults) {
    Instrument instrument;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(instrument.Open((dir.path() / "no-such-device").string(), 10s), Result::DeviceNotPresent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // told at once, not at the timeout
    EXPECT_FALSE(instrument.IsOpen());
    EXPECT_NE(instrument.Status().deviceErrorText, "");
    EXPECT_EQ(instrument.SetClock(), Result::NotOpen);

    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    const JobOutcome outcome = instrument.RecorderUpload((dir.path() / "missing").string());
    EXPECT_EQ(outcome.result, Result::FileFailed);
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_EQ(outcome.filesAttempted, 0);
}

// A device that opens but where no instrument answers: NoAnswer at the timeout, and Close (from
// within Open) ends the connection thread in the middle of its attempts.
TEST_F(InstrumentTest, NoInstrumentAnsweringIsNoAnswer) {
    for (std::size_t i = 0; i < 20; ++i) sim.InjectFault(Sim::Fault::NoAnswer, i);  // each one-shot
    Instrument instrument;
    EXPECT_EQ(instrument.Open(sim.DevicePath(), 1500ms), Result::NoAnswer);
    EXPECT_FALSE(instrument.IsOpen());
    sim.ClearFaults();
    EXPECT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
}

// A trace that loses lines while no instrument answers: the Open that fails stops it, and the
// host still learns from StopTrace that it is incomplete (once).
TEST_F(InstrumentTest, AFailedOpenStillTellsOfALostTrace) {
    for (std::size_t i = 0; i < 20; ++i) sim.InjectFault(Sim::Fault::NoAnswer, i);
    Instrument instrument;
    ASSERT_EQ(instrument.StartTrace("/dev/full"), Result::Ok);
    EXPECT_EQ(instrument.Open(sim.DevicePath(), 1500ms), Result::NoAnswer);
    EXPECT_EQ(instrument.StopTrace(), Result::FileFailed);
    EXPECT_EQ(instrument.StopTrace(), Result::NotOpen);

    sim.ClearFaults();
    ASSERT_EQ(instrument.StartTrace((dir.path() / "whole.trace").string()), Result::Ok);
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    instrument.Close();
    EXPECT_EQ(instrument.StopTrace(), Result::NotOpen);  // stopped whole by Close
}

TEST(ResultNames, EveryResultHasANameAndAText) {
    EXPECT_STREQ(ResultName(Result::Ok), "Ok");
    EXPECT_STREQ(ResultName(Result::LinkFailed), "LinkFailed");
    EXPECT_STREQ(ResultText(Result::FileFailed), "a file or folder could not be opened, read or written");
    for (int32_t i = 0; i <= static_cast<int32_t>(Result::InvalidArgument); ++i) {
        EXPECT_STRNE(ResultName(static_cast<Result>(i)), "Result(?)") << i;
    }
    EXPECT_STREQ(ResultName(static_cast<Result>(99)), "Result(?)");
    // The job results keep the facade's values.
    EXPECT_EQ(static_cast<int32_t>(Result::UnknownRecorderFormat), static_cast<int32_t>(Service::EResult::VersionErr));
    EXPECT_EQ(static_cast<int32_t>(Result::Busy), static_cast<int32_t>(Service::EResult::Busy));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
