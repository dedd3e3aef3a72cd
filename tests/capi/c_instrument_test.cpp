// The C interface's instrument handle against the simulator: open, status, a recorder upload
// with its progress and the files it lists, cancellation by the progress callback and by the
// flag, close and open again, and the results of what cannot be done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumera/lumera.h"
#include "recorder_scenarios.h"
#include "simulator.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

using Files = std::map<std::string, uint64_t>;

// Keys are full paths, as in Listed, so the two maps can be compared directly. Folders are left
// out, and the folder itself must exist or the iterator throws.
Files OnDisk(const std::filesystem::path& folder) {
    Files files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) files.emplace(e.path().string(), e.file_size());
    }
    return files;
}

// Reads the handle's list by index after a job. A path listed twice enters the map once, so the
// map's size falls below file_count and shows the duplicate.
Files Listed(const lumera_instrument* h, const lumera_outcome& outcome) {
    Files files;
    for (size_t i = 0; i < outcome.file_count; ++i) {
        uint64_t size = 0;
        const char* path = lumera_instrument_file(h, i, &size);
        // A list shorter than file_count ends here, and the caller sees a smaller map instead of a
        // string built from null.
        if (path == nullptr) break;
        files.emplace(path, size);
    }
    // One past the end must give null, and the size pointer may be null too.
    EXPECT_EQ(lumera_instrument_file(h, outcome.file_count, nullptr), nullptr);
    return files;
}

// What OnProgress records and how it is to cancel. With flag null it cancels by its return value,
// otherwise through the flag.
struct Progress {
    std::vector<int32_t> percents;
    int cancelAfter = -1;  // calls, or -1: never
    volatile std::sig_atomic_t* flag = nullptr;
};

int OnProgress(int32_t percent, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->percents.push_back(percent);
    // The call is already recorded, so cancelAfter is the number of calls let through: with 1, the
    // first gives 1 > 1 and goes on, the second 2 > 1 and stops.
    const bool stop = p->cancelAfter >= 0 && static_cast<int>(p->percents.size()) > p->cancelAfter;
    if (stop && p->flag != nullptr) {
        *p->flag = 1;
        // Returning 0 leaves the flag as the only thing that can end the job.
        return 0;
    }
    return stop ? 1 : 0;
}

// Opens with a reason buffer and hands back the result and the text only where the caller asks for
// them.
lumera_instrument* Open(const std::string& device, lumera_result* result = nullptr,
                        std::string* why = nullptr) {
    lumera_result r = LUMERA_OK;
    // The preset text shows whether the library writes the buffer: a successful open must leave it
    // empty, not "unchanged".
    char text[512] = "unchanged";
    lumera_instrument* h = lumera_instrument_open(device.c_str(), 10000, &r, text, sizeof text);
    if (result != nullptr) *result = r;
    if (why != nullptr) *why = text;
    return h;
}

// Each test gets its own simulator, loaded with the built-in recorder scenario, and its own
// folder, so an erase or a cancelled job in one test does not reach the next.
class CInstrument : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    }
    void TearDown() override { sim.Stop(); }

    Sim::Simulator sim;
    TempDir dir;
};

// Open, the status, an upload with progress listing what it wrote, close; then again, and the
// two uploads alike. A second handle on the held device is refused with lmr's reason.
TEST_F(CInstrument, OpensUploadsClosesAndOpensAgain) {
    Files first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lumera_result result = LUMERA_INVALID_ARGUMENT;
        std::string why;
        lumera_instrument* h = Open(sim.DevicePath(), &result, &why);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(result, LUMERA_OK);
        EXPECT_EQ(why, "");

        lumera_instrument_status status;
        ASSERT_EQ(lumera_instrument_status_get(h, &status), LUMERA_OK);
        EXPECT_EQ(status.connected, 1);
        EXPECT_STREQ(status.ident.hardware_name, "LMR-SIM");
        EXPECT_EQ(status.ident.serial_number, 12345);
        EXPECT_GT(status.battery_charge, 0);
        EXPECT_GE(status.clock.year, 2024);
        EXPECT_EQ(status.device_error, LUMERA_DEVICE_NONE);
        EXPECT_STREQ(status.device_error_text, "");
        EXPECT_EQ(status.latency_timer_ms, -1);  // a pseudo-terminal

        // Tried while h holds the device. The upload that follows on h also shows that the refused
        // open did not disturb it.
        if (round == 0) {
            lumera_result busy = LUMERA_OK;
            std::string held;
            EXPECT_EQ(Open(sim.DevicePath(), &busy, &held), nullptr);
            EXPECT_EQ(busy, LUMERA_OPEN_BUSY);
            EXPECT_NE(held.find("in use by another process"), std::string::npos) << held;
        }

        const std::filesystem::path folder = dir / ("upload" + std::to_string(round));
        // The upload does not create its target folder; a missing one gives LUMERA_FILE_ERR, as
        // the last test checks.
        std::filesystem::create_directory(folder);
        Progress progress;
        // The braces zero the fields not set here, so no cancel flag and no replacement date are
        // passed.
        lumera_job_options options{};
        options.progress = OnProgress;
        options.user = &progress;
        lumera_outcome outcome;
        EXPECT_EQ(lumera_instrument_recorder_upload(h, folder.c_str(), &options, &outcome),
                  LUMERA_OK);
        EXPECT_EQ(outcome.result, LUMERA_OK);
        EXPECT_EQ(outcome.files_attempted, 15);
        EXPECT_EQ(outcome.files_failed, 0);
        EXPECT_EQ(outcome.file_count, 15u);
        const Files files = OnDisk(folder);
        // Compares paths and sizes both ways: a file written but not listed fails just as one
        // listed but not written.
        EXPECT_EQ(Listed(h, outcome), files);
        ASSERT_FALSE(progress.percents.empty());
        EXPECT_EQ(progress.percents.back(), 100);

        // The rounds write to upload0 and upload1, so the folder is cut from each path before
        // comparing: upload0/a/b and upload1/a/b both become /a/b.
        Files relative;
        for (const auto& [path, size] : files)
            relative.emplace(path.substr(folder.string().size()), size);
        if (round == 0) first = relative;
        // Round 0 compares the map with itself; the check tells something only in round 1, and
        // then of names and sizes, not contents.
        EXPECT_EQ(relative, first);
        // An erased recorder answers LUMERA_FDR_EMPTY here, so OK shows that the upload left the
        // records in place.
        EXPECT_EQ(lumera_instrument_recorder_test(h), LUMERA_OK);
        // Needed before the next round, whose open would otherwise be refused as busy.
        lumera_instrument_close(h);
    }
}

// The progress callback's return and the cancel flag each end the job with LUMERA_CANCEL; the
// next job on the handle runs whole.
TEST_F(CInstrument, TheProgressCallbackAndTheFlagCancel) {
    lumera_instrument* h = Open(sim.DevicePath());
    ASSERT_NE(h, nullptr);
    volatile std::sig_atomic_t flag = 0;
    for (const bool byFlag : {false, true}) {
        SCOPED_TRACE(byFlag);
        // A flag still at 1 from an earlier pass would keep the job from starting.
        flag = 0;
        Progress progress;
        progress.cancelAfter = 1;
        if (byFlag) progress.flag = &flag;
        lumera_job_options options{};
        options.progress = OnProgress;
        options.user = &progress;
        // Passed in both rounds, but in the first it stays 0, so there the callback's return value
        // alone cancels.
        options.cancel = &flag;
        lumera_outcome outcome;
        EXPECT_EQ(lumera_instrument_recorder_upload(h, dir.path().c_str(), &options, &outcome),
                  LUMERA_CANCEL);
        EXPECT_EQ(outcome.result, LUMERA_CANCEL);
        EXPECT_LT(progress.percents.back(), 100);
        // After a cancel the list must still agree with the count in the outcome, however many
        // files were finished.
        EXPECT_EQ(Listed(h, outcome).size(), outcome.file_count);
    }
    flag = 1;  // set before the job: it does not start
    lumera_job_options options{};
    options.cancel = &flag;
    EXPECT_EQ(lumera_instrument_route_upload(h, (dir / "r.lrm").c_str(), &options, nullptr),
              LUMERA_CANCEL);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.lrm"));

    // Null options run the job with no callback and no flag, so the flag still at 1 has no effect.
    lumera_outcome outcome;
    EXPECT_EQ(lumera_instrument_route_upload(h, (dir / "r.lrm").c_str(), nullptr, &outcome),
              LUMERA_OK);
    ASSERT_EQ(outcome.file_count, 1u);
    EXPECT_EQ(std::string(lumera_instrument_file(h, 0, nullptr)), dir / "r.lrm");
    lumera_instrument_close(h);
}

// Two threads run jobs on one handle at once, as its header allows, while a third reads the
// list of files: each job writes its folder whole (ThreadSanitizer watches the list).
TEST_F(CInstrument, JobsFromTwoThreadsAtOnce) {
    lumera_instrument* h = Open(sim.DevicePath());
    ASSERT_NE(h, nullptr);
    lumera_outcome outcomes[2];
    // Each thread writes only its own slot, and the slots are read after the joins, so they need
    // no lock.
    lumera_result results[2] = {LUMERA_INVALID_ARGUMENT, LUMERA_INVALID_ARGUMENT};
    std::vector<std::thread> jobs;
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path folder = dir / ("upload" + std::to_string(i));
        std::filesystem::create_directory(folder);
        // i and folder are copied because both change or end with the loop pass while the thread
        // still runs; the rest is taken by reference and outlives the join.
        jobs.emplace_back([&, i, folder] {
            results[i] =
                lumera_instrument_recorder_upload(h, folder.c_str(), nullptr, &outcomes[i]);
        });
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            uint64_t size = 0;  // the text itself is the host's only until the next job
            // Null is a normal answer here, as the reader may ask before a job has listed a file.
            if (lumera_instrument_file(h, 0, &size) != nullptr) {
                EXPECT_GT(size, 0u);
            }
            std::this_thread::yield();
        }
    });
    // The jobs are joined first so that the reader overlaps their whole run, and the reader is
    // joined before the close so that it never touches a closed handle.
    for (std::thread& t : jobs) t.join();
    done.store(true);
    reader.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], LUMERA_OK);
        EXPECT_EQ(outcomes[i].file_count, 15u);
        EXPECT_EQ(OnDisk(dir / ("upload" + std::to_string(i))).size(), 15u);
    }
    lumera_instrument_close(h);
}

// A close from another thread while a job runs cancels the job, and the job's call returns
// before the handle is freed (ThreadSanitizer sees a handle freed under the call).
TEST_F(CInstrument, CloseWhileAJobRunsCancelsIt) {
    lumera_instrument* h = Open(sim.DevicePath());
    ASSERT_NE(h, nullptr);
    // Lets the test wait until the job is really running: the callback sets started under the
    // mutex, and the predicate in wait_for catches a signal sent before the wait began.
    struct Started {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
    } started;
    lumera_job_options options{};
    options.user = &started;
    // A lambda without captures converts to the C function pointer, so its state comes through
    // user. It returns 0, leaving the close as the only source of a cancel.
    options.progress = [](int32_t, void* user) {
        auto* s = static_cast<Started*>(user);
        std::lock_guard lock(s->mutex);
        s->started = true;
        s->cv.notify_all();
        return 0;
    };
    lumera_outcome outcome;
    lumera_result result = LUMERA_INVALID_ARGUMENT;
    std::thread job([&] {
        result = lumera_instrument_recorder_upload(h, dir.path().c_str(), &options, &outcome);
    });
    {
        std::unique_lock lock(started.mutex);
        EXPECT_TRUE(
            started.cv.wait_for(lock, std::chrono::seconds(60), [&] { return started.started; }));
    }
    // Called before the join on purpose, while the upload may still be inside the handle. h must
    // not be used after this.
    lumera_instrument_close(h);
    // result and outcome are written by the job's thread and may be read only after this.
    job.join();
    // The upload may finish before the close reaches it, so OK is accepted too.
    EXPECT_TRUE(result == LUMERA_CANCEL || result == LUMERA_OK) << lumera_result_name(result);
    EXPECT_EQ(outcome.result, result);
}

// What cannot be done comes back as a result, with nothing written.
TEST_F(CInstrument, FailuresComeBackAsResults) {
    lumera_result result = LUMERA_OK;
    std::string why;
    const std::string missing = dir / "no-such-device";
    EXPECT_EQ(Open(missing, &result, &why), nullptr);
    EXPECT_EQ(result, LUMERA_OPEN_NOT_PRESENT);
    EXPECT_NE(why.find(missing + " is not present"), std::string::npos) << why;
    // The device is there, so the refusal comes from the negative argument; a null text buffer of
    // size 0 is accepted.
    EXPECT_EQ(lumera_instrument_open(sim.DevicePath().c_str(), -1, &result, nullptr, 0), nullptr);
    EXPECT_EQ(result, LUMERA_INVALID_ARGUMENT);

    lumera_instrument_status status;
    EXPECT_EQ(lumera_instrument_status_get(nullptr, &status), LUMERA_NOT_OPEN);
    EXPECT_EQ(lumera_instrument_recorder_upload(nullptr, "x", nullptr, nullptr), LUMERA_NOT_OPEN);
    EXPECT_EQ(lumera_instrument_set_clock(nullptr), LUMERA_NOT_OPEN);
    // Closing a null handle does nothing and must not crash.
    lumera_instrument_close(nullptr);

    lumera_instrument* h = Open(sim.DevicePath());
    ASSERT_NE(h, nullptr);
    lumera_outcome outcome;
    EXPECT_EQ(lumera_instrument_recorder_upload(h, (dir / "missing").c_str(), nullptr, &outcome),
              LUMERA_FILE_ERR);
    EXPECT_EQ(outcome.file_count, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(lumera_instrument_recorder_upload(h, nullptr, nullptr, &outcome),
              LUMERA_INVALID_ARGUMENT);

    const lumera_datetime tooLate{2107, 1, 1, 0, 0, 0};  // past what DSF files hold
    lumera_job_options options{};
    options.replacement_date = &tooLate;
    EXPECT_EQ(lumera_instrument_recorder_upload(h, dir.path().c_str(), &options, &outcome),
              LUMERA_INVALID_ARGUMENT);
    // Covers the refused calls so far, so it has to stay ahead of the trace below, which puts a
    // file into this folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(lumera_instrument_route_download(h, (dir / "none.lrf").c_str(), nullptr, nullptr),
              LUMERA_FILE_ERR);

    // Starts empty so that the check after the failed call proves a reason was written.
    char text[256] = "";
    EXPECT_EQ(
        lumera_instrument_start_trace(h, (dir.path() / "no" / "trace").c_str(), text, sizeof text),
        LUMERA_FILE_ERR);
    EXPECT_STRNE(text, "");
    EXPECT_EQ(lumera_instrument_start_trace(h, (dir / "trace").c_str(), text, sizeof text),
              LUMERA_OK);
    // Gives the trace some traffic to record between its start and stop; the size check below
    // relies on it.
    EXPECT_EQ(lumera_instrument_set_clock(h), LUMERA_OK);
    EXPECT_EQ(lumera_instrument_stop_trace(h), LUMERA_OK);
    EXPECT_GT(std::filesystem::file_size(dir / "trace"), 0u);
    // Kept to the end because it empties the recorder the uploads read from.
    EXPECT_EQ(lumera_instrument_recorder_erase(h), LUMERA_OK);
    EXPECT_EQ(lumera_instrument_recorder_test(h), LUMERA_FDR_EMPTY);
    lumera_instrument_close(h);

    // Names and texts need no handle, and an unknown number gives a text rather than null.
    EXPECT_STREQ(lumera_result_name(LUMERA_NO_ANSWER), "NoAnswer");
    EXPECT_STREQ(lumera_result_text(LUMERA_FILE_ERR),
                 "a file or folder could not be opened, read or written");
    EXPECT_STREQ(lumera_result_text(99), "unknown result");
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
