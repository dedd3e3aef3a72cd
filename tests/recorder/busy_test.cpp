// A clear test or erase asked for while the recorder upload runs is refused with Busy and does
// nothing: from one of the upload's own handlers on the job thread and from another thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "recorder_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

class RecorderBusy : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        Connect();
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
        sim.ClearLog();
    }

    // No host write reached the instrument.
    void ExpectNothingWritten() const {
        for (const auto& t : sim.Log()) EXPECT_NE(t.comando, 1) << std::hex << t.direccion;
    }
};

TEST_F(RecorderBusy, RefusedFromTheUploadsOwnHandler) {
    EResult clearTest = EResult::OK, erase = EResult::OK;
    const LMRService::IndexHandler during(this, [&](int32_t n, int32_t) {
        if (n != 2) return;
        clearTest = LMRService::FdrClearTest();
        erase = LMRService::FdrErase();
    });
    LMRService::add_OnULFdrAnalisisInit(during);
    EXPECT_EQ(Upload(), EResult::OK);
    LMRService::remove_OnULFdrAnalisisInit(during);
    EXPECT_EQ(clearTest, EResult::Busy);
    EXPECT_EQ(erase, EResult::Busy);
    EXPECT_EQ(Service::ToString(EResult::Busy), "Busy");
    ExpectNothingWritten();
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 15);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    // Once the upload has ended, both run again.
    EXPECT_EQ(LMRService::FdrClearTest(), EResult::OK);
}

TEST_F(RecorderBusy, RefusedFromAnotherThreadWhileTheUploadRuns) {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    // The upload waits in its first analysis event until the other thread has asked.
    const LMRService::IndexHandler hold(this, [&](int32_t n, int32_t) {
        if (n != 1) return;
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait_for(lock, kDeadline, [&] { return release; });
    });
    LMRService::add_OnULFdrAnalisisInit(hold);

    EResult clearTest = EResult::OK, erase = EResult::OK;
    std::thread host([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, kDeadline, [&] { return inside; })) return;
        lock.unlock();
        clearTest = LMRService::FdrClearTest();
        erase = LMRService::FdrErase();
        lock.lock();
        release = true;
        cv.notify_all();
    });
    EXPECT_EQ(Upload(), EResult::OK);
    host.join();
    LMRService::remove_OnULFdrAnalisisInit(hold);

    EXPECT_EQ(clearTest, EResult::Busy);
    EXPECT_EQ(erase, EResult::Busy);
    ExpectNothingWritten();
    EXPECT_EQ(Files().size(), 15u);
    EXPECT_EQ(LMRService::FdrErase(), EResult::OK);
    EXPECT_EQ(LMRService::FdrClearTest(), EResult::FdrEmpty);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
