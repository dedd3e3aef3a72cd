// lmr against signals while a recorder upload runs on a paced simulator (lmr-sim --throttle):
// SIGINT, SIGTERM and SIGHUP cancel the job, which ends with its own clean-up; a second signal
// ends lmr at once. Whatever ends the upload, `lmr verify` never takes the folder for a whole
// upload.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "child_process.h"
#include "run_lmr.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

class Signals : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.WaitFor("\n")) << sim_.Output();
        device_ = sim_.Output().substr(0, sim_.Output().find('\n'));
    }
    std::vector<std::string> Upload() const {
        // --verbose for its line per analysis, which tells how far the upload got.
        return {LMR_PROGRAM, "--verbose", "--device", device_, "recorder-upload", dir_ / "up"};
    }

    ChildProcess sim_{{LMR_SIM_PROGRAM, "--throttle", "--recorder", "max"}};
    std::string device_;
    TempDir dir_;
};

TEST_F(Signals, EachCancelsTheUpload) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ChildProcess lmr(Upload());
        ASSERT_TRUE(lmr.WaitFor("analysis 2 of")) << lmr.Output();
        lmr.Signal(signal);
        const int status = lmr.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << lmr.Output();
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(lmr.Output().find("cancelling the recorder upload"), std::string::npos) << lmr.Output();
        EXPECT_NE(lmr.Output().find("result: Cancel"), std::string::npos) << lmr.Output();
        // The manifest records the cancelled upload.
        const LmrRun verify = RunLmr({"verify", dir_ / "up"});
        EXPECT_EQ(verify.status, 1) << verify.out;
        EXPECT_NE(verify.out.find("incomplete upload: it ended with Cancel"), std::string::npos) << verify.out;
    }
}

// Killed, lmr writes no manifest: the files it left verify one by one, the folder does not.
TEST_F(Signals, AKilledUploadIsIncomplete) {
    ChildProcess lmr(Upload());
    // Two analyses are in their files by then.
    ASSERT_TRUE(lmr.WaitFor("analysis 3 of")) << lmr.Output();
    lmr.Signal(SIGKILL);
    const int status = lmr.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << lmr.Output();
    const LmrRun verify = RunLmr({"verify", dir_ / "up"});
    EXPECT_EQ(verify.status, 1) << verify.out;
    EXPECT_NE(verify.out.find("incomplete upload: DSF or ODM files and no upload manifest"), std::string::npos)
        << verify.out;
}

TEST_F(Signals, ASecondSignalEndsAtOnce) {
    ChildProcess lmr(Upload());
    ASSERT_TRUE(lmr.WaitFor("analysis 2 of")) << lmr.Output();
    // Two different signals, so that the second is never merged with the first still pending;
    // sent while lmr is stopped, so that both are pending when it goes on (a cancelled job may
    // end within a millisecond, before a second signal sent later would come).
    lmr.Signal(SIGSTOP);
    lmr.Signal(SIGTERM);
    lmr.Signal(SIGHUP);
    lmr.Signal(SIGCONT);
    const int status = lmr.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << lmr.Output();
    EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP) << WTERMSIG(status);
    EXPECT_EQ(lmr.Output().find("result:"), std::string::npos) << lmr.Output();
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
