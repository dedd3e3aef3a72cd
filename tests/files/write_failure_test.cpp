// A write that fails part-way: the writer reports false and the bytes already written stay.

#include <functional>
#include <string>

#include "core/recorder_buffers.h"
#include "files/writers.h"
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

}  // namespace
}  // namespace Corvane::Lumera::Testing
