// Where lmr puts what, run as the built program: the results on the standard output (with --json
// one JSON value and nothing else), the progress and the messages on the standard error; and the
// exit status of each outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/memory_map.h"
#include "run_lmr.h"
#include "simulator.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

// One JSON object alone: what `lmr ... --json 2>/dev/null` hands a program.
void ExpectJsonObjectOnly(const LmrRun& run, const std::vector<std::string>& parts) {
    ASSERT_GE(run.out.size(), 4u) << run.err;
    EXPECT_EQ(run.out.substr(0, 2), "{\n") << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n") << run.out;
    EXPECT_EQ(run.out.find("\n}"), run.out.size() - 3) << "one object only: " << run.out;
    for (const std::string& part : parts)
        EXPECT_TRUE(Has(run.out, part)) << part << "\n" << run.out;
}

TEST(Results, StatusAsJsonIsTheOnlyOutput) {
    const LmrRun run = RunLmr({"--sim", "status", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectJsonObjectOnly(run,
                         {"\"hardware\": \"LMR-SIM\"", "\"serial_number\": 12345", "\"battery\": {",
                          "\"clock\": \"20", "Z\",\n", "\"latency_timer_ms\": null"});
}

TEST(Results, JobSummariesAsJsonAndTheProgressOnTheStandardError) {
    const TempDir dir;
    const LmrRun upload = RunLmr({"--sim", "recorder-upload", dir / "up", "--json"});
    EXPECT_EQ(upload.status, 0) << upload.err;
    ExpectJsonObjectOnly(
        upload, {"\"result\": \"OK\"", "\"files_attempted\": 15", "\"files_failed\": 0",
                 "\"manifest\": \"" + (dir / "up/upload.json") + "\"", "\"path\": \"Trend.DSF\",",
                 "\"recorded_dates_replaced_by\": null"});
    EXPECT_TRUE(Has(upload.err, "recorder upload 100%\n")) << upload.err;

    const LmrRun trip = RunLmr({"--sim", "route-roundtrip", dir / "trip", "--clock-off", "--json",
                                "--date", "2024-05-06 10:00:00"});
    EXPECT_EQ(trip.status, 0) << trip.err;
    ExpectJsonObjectOnly(
        trip, {"\"route_download\": {", "\"clock_set_back\": true", "\"points_not_measured\": 1",
               "\"fdo_not_uploaded\": 2", "\"measured_dates_replaced_by\": \"2024-05-06 10:00:00\"",
               "\"values\": "});
    for (const char* message :
         {"route download ", "route upload: values", "instrument clock set a week back",
          "replaced by --date 2024-05-06 10:00:00"}) {
        EXPECT_TRUE(Has(trip.err, message)) << message << "\n" << trip.err;
    }

    const LmrRun down =
        RunLmr({"--sim", "route-download", dir / "trip/sample-route.lrf", "--json"});
    EXPECT_EQ(down.status, 0) << down.err;
    ExpectJsonObjectOnly(down, {"\"result\": \"OK\""});
    const LmrRun wrong =
        RunLmr({"--sim", "route-download", dir / "trip/sample-route.lrm", "--json"});
    EXPECT_EQ(wrong.status, 1) << wrong.err;
    ExpectJsonObjectOnly(wrong, {"\"result\": \"FileTypeErr\""});
    const LmrRun up = RunLmr({"--sim", "route-upload", dir / "empty.lrm", "--json"});
    EXPECT_EQ(up.status, 0) << up.err;
    ExpectJsonObjectOnly(up, {"\"result\": \"OK\"", "\"points\": 0"});

    const LmrRun erase = RunLmr({"--sim", "recorder-erase", "--yes", "--json"});
    EXPECT_EQ(erase.status, 0) << erase.err;
    ExpectJsonObjectOnly(erase, {"\"erased\": true", "\"recorder_empty\": true"});
}

TEST(Results, VerifyAsJsonGivesEachFindingAndTheCounts) {
    const TempDir dir;
    ASSERT_EQ(RunLmr({"--sim", "recorder-upload", dir / "up"}).status, 0);
    Put(dir / "up/Trend.DSF", Text(dir / "up/Trend.DSF").substr(0, 300));
    const LmrRun run = RunLmr({"verify", "--json", dir / "up"});
    EXPECT_EQ(run.status, 1);
    ExpectJsonObjectOnly(run, {"\"bad\": 3,", "\"skipped\": 0,",
                               "\"path\": \"" + (dir / "up/Trend.DSF") +
                                   "\",\n      \"status\": \"BAD\",\n"
                                   "      \"detail\": \"offset ",
                               "\"path\": \"" + (dir / "up/Bode1.DSF") +
                                   "\",\n      \"status\": \"OK\",\n"
                                   "      \"detail\": null"});
    EXPECT_TRUE(Has(run.err, "lmr verify: 14 OK, 3 bad, 0 skipped")) << run.err;
}

// 0 when the recorder is empty, 1 when it is not, 4 when the test failed, 3 with no instrument.
TEST(Results, RecorderTestTellsEmptyFromNotEmptyFromFailed) {
    Sim::Simulator sim;  // an empty recorder
    sim.Start();
    const LmrRun empty = RunLmr({"--device", sim.DevicePath(), "--wait", "20", "recorder-test"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "the recorder is empty\n");
    const LmrRun emptyJson =
        RunLmr({"--device", sim.DevicePath(), "--wait", "20", "recorder-test", "--json"});
    EXPECT_EQ(emptyJson.status, 0) << emptyJson.err;
    EXPECT_EQ(emptyJson.out, "{\n  \"empty\": true\n}\n");

    const LmrRun full = RunLmr({"--sim", "recorder-test"});  // the built-in recorder
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_EQ(full.out, "the recorder is not empty\n");
    EXPECT_EQ(RunLmr({"--sim", "recorder-test", "--json"}).out, "{\n  \"empty\": false\n}\n");

    sim.InjectFaultWhen(Sim::Fault::Unplug, [](const Sim::Transaction& t) {
        return t.direccion == Address::RecorderFormat;
    });
    const LmrRun failed =
        RunLmr({"--device", sim.DevicePath(), "--wait", "20", "recorder-test", "--json"});
    EXPECT_EQ(failed.status, 4) << failed.err;
    EXPECT_TRUE(Has(failed.err, "lmr: the recorder test failed: ComErr")) << failed.err;
    EXPECT_EQ(failed.out, "");

    const LmrRun absent = RunLmr({"--device", "/nonexistent", "recorder-test"});
    EXPECT_EQ(absent.status, 3) << absent.err;
    EXPECT_EQ(absent.out, "");
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
