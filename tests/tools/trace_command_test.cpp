// lmr --trace, run as the built program against its built-in simulator.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "run_lmr.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

TEST(TraceCommand, WritesALinePerTransactionAndSaysWhenItCannot) {
    TempDir dir;
    const std::string file = dir / "status.trace";
    const LmrRun run = RunLmr({"--sim", "--trace", file, "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream trace(ReadText(file));
    int lines = 0;
    for (std::string line; std::getline(trace, line); ++lines) {
        EXPECT_EQ(line.substr(line.size() - 3), " ok") << line;
        if (lines == 0) {
            EXPECT_TRUE(Has(line, "Z read address=0x00000001 count=")) << line;  // the identity
        }
    }
    EXPECT_GE(lines, 3);  // the identity, the battery, the clock at least

    struct Case {
        std::string trace;
        int status;
        const char* says;
    };
    for (const Case& c : {Case{dir / "no/folder", 3, "no trace: cannot open "},
                          Case{"/dev/full", 1, "is incomplete"}}) {
        const LmrRun failed = RunLmr({"--sim", "--trace", c.trace, "status"});
        EXPECT_EQ(failed.status, c.status) << c.trace << ": " << failed.err;
        EXPECT_TRUE(Has(failed.err, c.says)) << c.trace << ": " << failed.err;
    }

    // The standard error named on purpose (a pipe here) is written as it is.
    const LmrRun toStderr = RunLmr({"--sim", "--trace", "/dev/stderr", "status"});
    EXPECT_EQ(toStderr.status, 0) << toStderr.err;
    EXPECT_TRUE(Has(toStderr.err, "Z read address=0x00000001 count=")) << toStderr.err;
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
