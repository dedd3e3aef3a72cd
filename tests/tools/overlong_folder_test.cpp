// A folder name the system cannot take (a component of 256 bytes, a path past PATH_MAX) is a
// clear refusal of the job commands, exit status 2, not an uncaught exception.
#include <gtest/gtest.h>

#include <string>

#include "run_lmr.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

TEST(OverlongFolder, IsRefusedWithExitStatusTwo) {
    TempDir dir;
    std::string deep = dir.path().string();
    while (deep.size() <= 4'500) deep += "/" + std::string(200, 'd');
    for (const std::string& folder : {dir / std::string(256, 'n'), deep}) {
        for (const char* command : {"recorder-upload", "route-roundtrip"}) {
            const LmrRun run = RunLmr({"--sim", command, folder});
            EXPECT_EQ(run.status, 2) << command << " " << folder.size() << ": " << run.err;
            EXPECT_TRUE(Has(run.err, "is not a folder that can be written into")) << command << ": " << run.err;
            EXPECT_FALSE(Has(run.err, "filesystem_error")) << command << ": " << run.err;
        }
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
