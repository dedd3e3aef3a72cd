// An instrument whose identity the library cannot use (a packet size outside 1 to 502) is
// refused with the reason, not taken for one that never answered.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "run_lmr.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

TEST(UnusableIdentity, LmrSaysWhyItRefusesTheInstrument) {
    for (const std::string maxData : {"0", "-1", "503"}) {
        SCOPED_TRACE(maxData);
        ChildProcess sim({LMR_SIM_PROGRAM, "--max-data=" + maxData});
        ASSERT_TRUE(sim.WaitFor("\n")) << sim.Output();
        const std::string device = sim.Output().substr(0, sim.Output().find('\n'));
        const LmrRun run = RunLmr({"--device", device, "--wait", "30", "status"});
        EXPECT_NE(run.status, 0) << run.err;
        EXPECT_TRUE(Has(run.err, ": the instrument answers, but reports a packet size (maxData) of " +
                                     maxData + " bytes, and the link needs 1 to 502"))
            << run.err;
        EXPECT_FALSE(Has(run.err, "no instrument answered")) << run.err;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
