// A write that fails part-way: the writer reports false and the bytes already written stay.

#include <functional>
#include <string>

#include "core/recorder_buffers.h"
#include "file_size_limit.h"
#include "files/writers.h"
#include "lumera/files/output_file.h"
#include "service/default_service.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

struct FailureCase {
    const char* what;
    std::function<void()> fill;
    std::function<bool()> write;
    const char* file;
    rlim_t limit;
};

void Analysis(char kind, uint16_t count) {
    strAnlSdHdr& h = Recorder().m_AnlHdr;
    h.machine = 1;
    h.point = 2;
    h.direction = 1;
    h.kind = kind;
    h.quantity = 1;
    h.count = count;
    h.hasTrigger = 1;
    for (uint32_t i = 0; i < kAnlMaxSamples; ++i) long2word(Recorder().m_AnlBuffer[i], static_cast<int32_t>(i % 7));
}

void Register() {
    Recorder().m_RegHdr.channelCount = 2;
    Recorder().m_RegHdr.intervalMs = 1000;
    Recorder().m_RegSts.count = kRegMaxRecords;
    Recorder().m_RegSts.qtyLevel[0][0] = 1.0f;
    Recorder().m_RegSts.vectorLevel[1] = 1.0f;
}

void Ods() {
    Recorder().m_OdsHdr[3].count = kOdsMaxMeds;
    Recorder().m_OdsHdr[3].speed = 100.0f;
}

class WriteFailure : public WriterTest {};

TEST_F(WriteFailure, LeavesThePartialFileAndReportsFalse) {
    const FailureCase cases[] = {
        {"small spectrum, cut on close", [] { Analysis('E', 7); },
         [] { return LmrWriteAnalisis(DefaultJobContext(), 1); },
         "M01/P02V/M01 P02V ESP VEL - 001.DSF", 100},
        {"large waveform", [] { Analysis('F', 16'384); },
         [] { return LmrWriteAnalisis(DefaultJobContext(), 2); },
         "M01/P02V/M01 P02V FDO VEL - 002.DSF", 40'000},
        {"orbit, cut in the trigger list", [] { Analysis('O', 5'461); },
         [] { return LmrWriteAnalisis(DefaultJobContext(), 3); },
         "M01/P02/M01 P02 ORB VEL - 003.DSF", 14 + 8 + 83 + 8 * 5'461 + 100},
        {"trend", Register, [] { return LmrWriteTendencia(DefaultJobContext()); }, "Trend.DSF",
         100'000},
        {"vector", Register, [] { return LmrWriteVector(DefaultJobContext(), 1); }, "Bode2.DSF",
         300'001},
        {"ODM, cut before the trailer", Ods, [] { return LmrWriteOds(DefaultJobContext(), 3); },
         "Ensayo#4.ODM", 1'000},
        {"ODM, cut in the trailer", Ods, [] { return LmrWriteOds(DefaultJobContext(), 3); },
         "Ensayo#4.ODM", 76 + 13 * 3'025 + 4},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        std::memset(&Recorder(), 0, sizeof(RecorderBuffers));
        c.fill();
        bool ok = true;
        {
            FileSizeLimit limit(c.limit);
            ok = c.write();
        }
        EXPECT_FALSE(ok);
        ASSERT_TRUE(Exists(c.file));
        EXPECT_EQ(std::filesystem::file_size(In(c.file)), c.limit);
        // The same file is complete without the limit.
        EXPECT_TRUE(c.write());
        EXPECT_GT(std::filesystem::file_size(In(c.file)), c.limit);
    }
}

// The output file under the writers: the failed write closes it and what was written stays.
TEST_F(WriteFailure, OutputFileClosesAndKeepsWhatWasWritten) {
    const std::string path = In("cut.bin");
    OutputFile out;
    ASSERT_TRUE(out.OpenNamed(path.c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Keep));
    bool ok = true;
    {
        FileSizeLimit limit(100'001);
        for (uint32_t i = 0; i < 50'000 && ok; ++i) ok = out.Put(i);
        ok = ok && out.Close();
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(out.Put(uint32_t{1}));
    EXPECT_FALSE(out.Close());
    EXPECT_EQ(std::filesystem::file_size(path), 100'001u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
