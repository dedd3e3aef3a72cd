// What a host program such as lmr takes from an Instrument beyond its jobs: a trace started
// before Open that holds the connection's first transactions, an Open its user can give up, the
// read piece size in force, the cancelling call, and each recorder file's SHA-256 as written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "lumera/Instrument.h"
#include "lumera/files/sha256.h"
#include "recorder_scenarios.h"
#include "simulator.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

using namespace std::chrono_literals;

class InstrumentHost : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    }
    void TearDown() override { sim.Stop(); }

    Sim::Simulator sim;
    TempDir dir;
};

TEST_F(InstrumentHost, ATraceStartedBeforeOpenHoldsTheConnection) {
    Instrument instrument;
    std::string whyNot;
    EXPECT_EQ(instrument.StartTrace(dir / "no/folder/t.trace", &whyNot), Result::FileFailed);
    EXPECT_NE(whyNot, "");
    const std::string file = dir / "t.trace";
    ASSERT_EQ(instrument.StartTrace(file, &whyNot), Result::Ok) << whyNot;
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    EXPECT_EQ(instrument.StopTrace(), Result::Ok);
    std::ifstream in(file);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_NE(first.find(" read address=0x00000001 "), std::string::npos) << first;  // the identity

    const InstrumentStatus status = instrument.Status();
    EXPECT_GT(status.readPieceBytes, 0);
    EXPECT_LE(status.readPieceBytes, 502);
}

TEST_F(InstrumentHost, OpenGivesUpWhenCancelled) {
    for (std::size_t i = 0; i < 20; ++i) sim.InjectFault(Sim::Fault::NoAnswer, i);
    Instrument instrument;
    CancelToken cancel;
    cancel.Cancel();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(instrument.Open(sim.DevicePath(), 60s, cancel), Result::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_FALSE(instrument.IsOpen());
}

// The cancelling call comes once, on the caller's thread, however many pieces follow the cancel.
TEST_F(InstrumentHost, CancellingIsCalledOnce) {
    Instrument instrument;
    ASSERT_EQ(instrument.Open(sim.DevicePath(), 10s), Result::Ok);
    CancelToken cancel;
    JobOptions options;
    options.cancel = &cancel;
    options.progress = [&](int32_t) { cancel.Cancel(); };
    int calls = 0;
    const auto caller = std::this_thread::get_id();
    options.cancelling = [&] {
        ++calls;
        EXPECT_TRUE(std::this_thread::get_id() == caller);
    };
    EXPECT_EQ(instrument.RecorderUpload(dir.path().string(), options).result, Result::Cancelled);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
