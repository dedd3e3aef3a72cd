// The recorder upload through the facade against the simulator: the reads in order, the format
// and clock checks, presence, the progress figures, the events, the counters, cancellation,
// link failures and the files written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "platform/clock.h"
#include "recorder_fixture.h"
#include "service/default_service.h"
#include "support/other_user.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::RecorderImage;
using Sim::Transaction;

// One analysis and one ODS test, in the given format.
RecorderImage AnalysisAndOds(uint16_t format) {
    RecorderImage image;
    image.format = format;
    image.analyses.push_back(SmallAnalysis('E', 1, 20));
    // Slot 0 of the zero-based odsTests comes out as test number 1, so this test's file is
    // "Ensayo#1.ODM".
    image.odsTests[0] = Sim::MakeOdsTest(1480.0f, 4, kRecorded);
    return image;
}

// Address and byte count of one read, so that a test can compare the exact sequence of requests.
// The defaulted comparison checks both fields, which lets EXPECT_EQ compare whole vectors.
struct Read {
    uint32_t address;
    uint16_t count;
    bool operator==(const Read&) const = default;
};

// Keeps the reads (comando 0) in the order they were made and drops the writes. A test that must
// also rule out writes looks at the traffic itself.
std::vector<Read> Reads(const std::vector<Transaction>& log) {
    std::vector<Read> reads;
    for (const auto& t : log) {
        if (t.comando == 0) reads.push_back({t.direccion, t.cantidad});
    }
    return reads;
}

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails: 502
// bytes at 0x1000 print as 0x1000/502.
void PrintTo(const Read& r, std::ostream* os) { *os << std::hex << "0x" << r.address << std::dec << "/" << r.count; }

// Removes the contents, subfolders included, but not the folder, which must still be there for the
// next upload of the same test.
void EmptyFolder(const std::filesystem::path& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e);
}

class RecorderUpload : public RecorderTest {};

// Format 10 is accepted without a look at the ODS area, so the ODS test in the image yields no
// file; 11 reads the ODS headers too; 12 is refused after the format word.
TEST_F(RecorderUpload, FormatWordDecidesTheOdsAreaAndRefusesOthers) {
    struct Case {
        uint16_t format;
        EResult result;
        std::vector<Read> descriptive;  // the recorder reads before any data
        std::vector<std::string> files;
    };
    const std::string esp = "M01/P01H/M01 P01H ESP VEL - 001.DSF";
    const Read format{Address::RecorderFormat, 2};
    const Read index{Address::AnlIndex, 10}, header{Address::RegHeader, 14}, status{Address::RegStatus, 64};
    const Read ods{Address::OdsHeaders, 170};
    const Case cases[] = {
        {10, EResult::OK, {format, index, header, status}, {esp}},
        {11, EResult::OK, {format, index, header, status, ods}, {"Ensayo#1.ODM", esp}},
        {12, EResult::VersionErr, {format}, {}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Load(AnalysisAndOds(c.format));
        // The cases share one folder, one event list and one traffic log, so all three are emptied
        // before each upload; otherwise the files of format 10 would show up under format 12.
        EmptyFolder(dir.path());
        events.Clear();
        sim.ClearLog();
        EXPECT_EQ(Upload(), c.result);
        std::vector<Read> reads = Reads(RecorderTraffic());
        // Only the leading reads are compared, since data reads follow them. Taking the smaller
        // size keeps resize from padding a short list with zero entries, so a missing read shows
        // up as a shorter list.
        reads.resize(std::min(reads.size(), c.descriptive.size()));
        EXPECT_EQ(reads, c.descriptive);
        EXPECT_EQ(Files(), c.files);
        if (c.result == EResult::VersionErr) {
            // Counts the whole recorder traffic, not just the reads, so a write after the refusal
            // would fail here too.
            EXPECT_EQ(RecorderTraffic().size(), 1u);
            EXPECT_EQ(events.All(), std::vector<std::string>{"OnULFdrFinish"});
        }
    }
}

TEST_F(RecorderUpload, CancelDuringTheFirstReadEndsWithCancelWhateverTheFormat) {
    Connect();
    // The hook runs while the simulator serves the read, so the cancel is already set when the
    // answer reaches the job.
    const auto hook = sim.memory().AddReadHook([](uint32_t address, uint16_t) {
        if (address == Address::RecorderFormat) LMRService::UpLoadFdrCancel();
    });
    // Format 12 alone would end with VersionErr. Getting Cancel for it as well shows that the flag
    // is tested before the format is judged.
    for (const uint16_t format : {uint16_t{11}, uint16_t{12}}) {
        SCOPED_TRACE(format);
        Load(AnalysisAndOds(format));
        events.Clear();
        sim.ClearLog();
        EXPECT_EQ(Upload(), EResult::Cancel);
        EXPECT_EQ(RecorderTraffic().size(), 1u);
        EXPECT_EQ(events.All(), std::vector<std::string>{"OnULFdrFinish"});
        EXPECT_TRUE(Files().empty());
    }
    sim.memory().RemoveHook(hook);
}

TEST_F(RecorderUpload, ClockMoreThanOneDayOffReplacesEveryDate) {
    struct Case {
        int64_t offset;  // instrument clock minus the computer's
        bool off;
    };
    // The limit itself is still accepted: 86,400 seconds either way raises nothing, one second
    // more in either direction replaces the dates.
    const Case cases[] = {{-86'400, false}, {86'400, false}, {-86'401, true}, {86'401, true}};
    RecorderImage image = Sim::BuiltInRecorder();
    // With two analyses left, the second is the last one read, so its header is what remains in
    // m_AnlHdr for the check below and its file carries number 002.
    image.analyses.resize(2);
    Connect();
    Load(image);
    // The host supplies the replacement date from the event's handler.
    const LMRService::EventHandler setDate(this, [] {
        LMRService::UpLoadFdrSetFecha(DateTime::FromCalendar(2023, 7, 1, 12, 30, 0));
    });
    LMRService::add_OnULFdrFechayHoraError(setDate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The clock runs: an upload across a second boundary could see one second more or less,
        // so it is repeated until the computer's second did not change under it.
        bool steady = false;
        for (int attempt = 0; attempt < 10 && !steady; ++attempt) {
            // The replacement date outlives an upload, so it is zeroed before every attempt. A
            // value other than 0 afterwards proves that the handler ran in this one.
            Jobs().m_UpLoadFecha.store(0);
            events.Clear();
            sim.SetClockOffset(c.offset);
            const uint32_t before = InstrumentNow();
            ASSERT_EQ(Upload(), EResult::OK);
            steady = InstrumentNow() == before;
        }
        // Ten attempts that each crossed a second boundary would leave the offset uncertain by a
        // second, and the cases at the limit would then prove nothing.
        ASSERT_TRUE(steady);
        // The event comes once per upload, although the one date it supplies goes into the
        // analysis, register and ODS headers alike.
        EXPECT_EQ(events.Count("OnULFdrFechayHoraError"), c.off ? 1 : 0);
        const RecorderBuffers& rec = Recorder();
        const uint32_t replacement = Jobs().m_UpLoadFecha.load();
        EXPECT_EQ(replacement != 0, c.off);
        // (Packed fields, read by value.)
        EXPECT_EQ(uint32_t{rec.m_AnlHdr.date}, c.off ? replacement : uint32_t{image.analyses[1].header.date});
        EXPECT_EQ(uint32_t{rec.m_RegHdr.date}, c.off ? replacement : uint32_t{image.registerRecording->header.date});
        // m_OdsHdr is indexed by slot like odsTests, so index 3 is the test that is written as
        // number 4.
        EXPECT_EQ(uint32_t{rec.m_OdsHdr[3].date}, c.off ? replacement : uint32_t{image.odsTests[3]->header.date});
        // The instrument's records are not written.
        for (const auto& t : RecorderTraffic()) EXPECT_EQ(t.comando, 0);
    }
    LMRService::remove_OnULFdrFechayHoraError(setDate);
    // The file of the last upload carries the replacement date in its FCH block.
    std::ifstream file(dir / "M01/P01V/M01 P01V ESP VEL - 002.DSF", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 12u);
    // The block is taken as the last 12 bytes of the file, six 16-bit values running from the
    // smaller unit to the larger: minute at index 1, year at index 5. Index 0 is not checked.
    uint16_t fch[6];
    std::memcpy(fch, bytes.data() + bytes.size() - 12, 12);
    // m_UpLoadFecha counts seconds from the instrument's own epoch, so kInstrumentEpoch is added
    // before the breakdown. The expected values come from the stored date, which the last case
    // (86,401 seconds ahead) left there, and not from the 12:30 given to the handler.
    const CalendarTime utc = UtcBreakdown(int64_t{Jobs().m_UpLoadFecha.load()} + kInstrumentEpoch);
    EXPECT_EQ(fch[5], utc.year);
    EXPECT_EQ(fch[4], utc.month);
    EXPECT_EQ(fch[3], utc.day);
    EXPECT_EQ(fch[2], utc.hour);
    EXPECT_EQ(fch[1], utc.minute);
}

TEST_F(RecorderUpload, CancelInTheClockHandlerEndsRightAfterIt) {
    Connect();
    Load(AnalysisAndOds(11));
    // Ten days behind is far beyond the one-day limit, so the clock event is certain to be raised.
    sim.SetClockOffset(-10 * 86'400);
    const LMRService::EventHandler cancel(this, [] { LMRService::UpLoadFdrCancel(); });
    LMRService::add_OnULFdrFechayHoraError(cancel);
    EXPECT_EQ(Upload(), EResult::Cancel);
    LMRService::remove_OnULFdrFechayHoraError(cancel);
    // The clock is judged after the format word and before the analysis index, so a cancel in the
    // handler leaves the format read as the only one. The extra parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(Reads(RecorderTraffic()), (std::vector<Read>{Read{Address::RecorderFormat, 2}}));
    EXPECT_EQ(events.All(), (std::vector<std::string>{"OnULFdrFechayHoraError", "OnULFdrFinish"}));
}

TEST_F(RecorderUpload, NothingValidIsOkWithoutFilesOrProgress) {
    Connect();
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::Invalid);
    Jobs().m_UpLoadCount.store(7);  // from an earlier upload: reset at the start
    Jobs().m_UpLoadErrCount.store(3);
    // A recorder with no valid item is a normal outcome and not an error; the caller can tell it
    // only by the count of 0.
    EXPECT_EQ(Upload(), EResult::OK);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(events.All(), std::vector<std::string>{"OnULFdrFinish"});
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 0);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
}

TEST_F(RecorderUpload, ProgressIsNotClampedWhenPacketCountIsSmall) {
    RecorderImage image;
    for (int8_t p = 1; p <= 3; ++p) image.analyses.push_back(SmallAnalysis('E', p, 10));
    image.packetCount = 3;  // the six steps take twice as many
    Connect();
    Load(image);
    EXPECT_EQ(Upload(), EResult::OK);
    // The figure is 100 * step / packetCount in whole numbers. Each analysis makes two steps, its
    // header and its one data chunk, so with a count of 3 the fourth step gives 400 / 3 = 133 and
    // the sixth 200.
    EXPECT_EQ(Progress(), (std::vector<int>{33, 66, 100, 133, 166, 200}));
    // The first number is the position counted from 1, the second the number of analyses to come,
    // which does not depend on the packet count.
    EXPECT_EQ(events.Of("OnULFdrAnalisisInit"),
              (std::vector<std::string>{"OnULFdrAnalisisInit 1 3", "OnULFdrAnalisisInit 2 3", "OnULFdrAnalisisInit 3 3"}));
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 3);
}

TEST_F(RecorderUpload, WriterFailingForAnalysis2Of5IsCountedAndTheRestGoOn) {
    RecorderImage image;
    for (int8_t p = 1; p <= 5; ++p) image.analyses.push_back(SmallAnalysis('F', p, 30));
    image.analyses[1].header.quantity = 7;  // no quantity tag: the writer refuses it
    Connect();
    Load(image);
    EXPECT_EQ(Upload(), EResult::OK);
    EXPECT_EQ(events.Count("OnULFdrAnalisisInit"), 5);
    // The count includes the analysis whose file failed, so the files written are the count less
    // the errors: 5 - 1 = 4.
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 5);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 1);
    // The number at the end of a name is the analysis's position in the recorder, so the failed
    // one leaves a gap at 002 and the later files keep their numbers.
    EXPECT_EQ(Files(), (std::vector<std::string>{
                           "M01/P01H/M01 P01H FDO VEL - 001.DSF", "M01/P03H/M01 P03H FDO VEL - 003.DSF",
                           "M01/P04H/M01 P04H FDO VEL - 004.DSF", "M01/P05H/M01 P05H FDO VEL - 005.DSF"}));
}

TEST_F(RecorderUpload, OdsTestsKeepTheirSlotNumbers) {
    RecorderImage image;
    image.odsTests[2] = Sim::MakeOdsTest(1480.0f, 7, kRecorded);
    image.odsTests[5] = Sim::MakeOdsTest(2960.0f, 600, kRecorded);
    Connect();
    Load(image);
    EXPECT_EQ(Upload(), EResult::OK);
    // Slots 2 and 5 are reported as tests 3 and 6, followed by their number of measurements. Empty
    // slots raise no event and do not shift the numbers of those after them.
    EXPECT_EQ(events.Of("OnULFdrOdsInit"), (std::vector<std::string>{"OnULFdrOdsInit 3 7", "OnULFdrOdsInit 6 600"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"Ensayo#3.ODM", "Ensayo#6.ODM"}));
    // A measurement takes 13 bytes in the file, against 11 when read from the instrument (77 / 7),
    // and the rest of the file 84: 84 + 7,800 = 7,884 bytes.
    EXPECT_EQ(SizeOf("Ensayo#6.ODM"), 84u + 13u * 600u);
    // 77 bytes in one chunk, 6,600 bytes in 14: the figure reaches 100 exactly.
    EXPECT_EQ(Progress().size(), 15u);
    EXPECT_EQ(Progress().back(), 100);
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 2);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
}

TEST_F(RecorderUpload, LinkFailureInTheSecondAnalysisKeepsTheFirstFile) {
    RecorderImage image;
    image.analyses.push_back(SmallAnalysis('E', 1, 100));
    image.analyses.push_back(SmallAnalysis('E', 2, 1000));  // 3,000 bytes: six chunks
    image.analyses.push_back(SmallAnalysis('E', 3, 100));
    Connect();
    Load(image);
    // The second chunk of the second analysis is made to fail. AnlDataAt counts from 0 and a full
    // chunk is 502 bytes, hence index 1 and offset 502.
    sim.InjectFaultWhen(Fault::BadChecksum, [](const Transaction& t) {
        return t.comando == 0 && t.direccion == Address::AnlDataAt(1) + 502;
    });
    // A link error ends the whole upload, unlike a writer error, which is counted while the job
    // goes on.
    EXPECT_EQ(Upload(), EResult::ComErr);
    EXPECT_EQ(Files(), std::vector<std::string>{"M01/P01H/M01 P01H ESP VEL - 001.DSF"});
    // The event precedes the data of its analysis, so the failing second one is announced and the
    // third is not.
    EXPECT_EQ(events.Count("OnULFdrAnalisisInit"), 2);
    // Header and chunk of the first, header and first chunk of the second; none for the failed one.
    EXPECT_EQ(Progress().size(), 4u);
    // An analysis enters the count only once its data has arrived and the writer was called, so
    // the broken one is left out.
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 1);
}

TEST_F(RecorderUpload, CancelAfterAChunkEndsBeforeTheNext) {
    RecorderImage image;
    image.analyses.push_back(SmallAnalysis('E', 1, 1000));
    Connect();
    Load(image);
    const LMRService::ValueHandler cancelAtSecond(this, [](int32_t) {
        // The first progress figure belongs to the analysis header, so the second is the one for
        // the first data chunk.
        static int seen = 0;
        if (++seen == 2) LMRService::UpLoadFdrCancel();  // after the first data chunk
    });
    LMRService::add_OnULFdrProgress(cancelAtSecond);
    EXPECT_EQ(Upload(), EResult::Cancel);
    LMRService::remove_OnULFdrProgress(cancelAtSecond);
    // One figure for the header and one for the first chunk. The second chunk is still read, but
    // the cancel is seen before its figure is raised.
    EXPECT_EQ(Progress().size(), 2u);
    std::vector<Read> data;
    for (const Read& r : Reads(RecorderTraffic())) {
        // Leaves out the format, index and header reads, which lie below the data of the first
        // analysis.
        if (r.address >= Address::AnlDataAt(0)) data.push_back(r);
    }
    // The chunk after which the flag was seen is read, the job ends before the next one.
    EXPECT_EQ(data, (std::vector<Read>{{Address::AnlDataAt(0), 502}, {Address::AnlDataAt(0) + 502, 502}}));
    EXPECT_TRUE(Files().empty());
}

TEST_F(RecorderUpload, ThousandRegisterRecordsAt500BytesTake188Chunks) {
    SlaveID id = sim.Identity();
    // The lower limit is set before Connect, so that the library learns it when it identifies the
    // instrument and cuts its reads to 500 bytes.
    id.maxData = 500;
    sim.SetIdentity(id);
    Connect();
    RecorderImage image;
    image.registerRecording = Sim::MakeRunUp(1000, 200, kRecorded);
    Load(image);
    sim.ClearLog();
    EXPECT_EQ(Upload(), EResult::OK);
    std::vector<Read> expected;
    // The 1,000 records are 94 bytes each, 94,000 in all, which is exactly 188 chunks of 500: the
    // last chunk is full and a record may span two chunks.
    for (uint32_t i = 0; i < 188; ++i) expected.push_back({Address::RegRecords + 500 * i, 500});
    std::vector<Read> data;
    for (const Read& r : Reads(RecorderTraffic())) {
        // The upper bound keeps the ODS header read out of the list, since that area lies above
        // the register records.
        if (r.address >= Address::RegRecords && r.address < Address::OdsHeaders) data.push_back(r);
    }
    EXPECT_EQ(data, expected);
    const std::vector<int> progress = Progress();
    ASSERT_EQ(progress.size(), 188u);
    // The division drops the fraction: the first chunk gives 100 / 188 = 0, the second 200 / 188 =
    // 1 and the last exactly 100. Only record chunks are steps here; the header and status reads
    // raise no figure.
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], static_cast<int>((i + 1) * 100 / 188));
    EXPECT_EQ(events.Count("OnULFdrTendenciasInit"), 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Bode1.DSF", "Bode2.DSF", "Trend.DSF"}));
    EXPECT_EQ(SizeOf("Bode1.DSF"), 174u + 13u * 1000u);
    // A single recording counts as 3, because the counter goes by files and not by items uploaded.
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 3);
}

TEST_F(RecorderUpload, BothVectorWritersAreCalledWhateverTheChannelCount) {
    struct Case {
        float secondVectorLevel;
        std::vector<std::string> files;
        int count;
    };
    const Case cases[] = {
        {0.0f, {"Bode1.DSF", "Trend.DSF"}, 2},
        {1.0f, {"Bode1.DSF", "Bode2.DSF", "Trend.DSF"}, 3},  // the vector writer decides alone
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondVectorLevel);
        RecorderImage image;
        image.registerRecording = Sim::MakeRunUp(50, 500, kRecorded);
        // One channel is declared in both cases, yet the second still yields Bode2.DSF: the
        // channel count does not hold back the second vector's writer.
        image.registerRecording->header.channelCount = 1;
        image.registerRecording->status.vectorLevel[1] = c.secondVectorLevel;
        Load(image);
        EmptyFolder(dir.path());
        EXPECT_EQ(Upload(), EResult::OK);
        EXPECT_EQ(Files(), c.files);
        EXPECT_EQ(LMRService::UpLoadFdrCount(), c.count);
        // A vector left out for its zero level is neither an error nor counted as a file, unlike
        // an analysis that the writer refuses.
        EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    }
}

TEST_F(RecorderUpload, BuiltInRecorderComesBackWhole) {
    Connect();
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    EXPECT_EQ(Upload(), EResult::OK);
    // The list is in path order, not in the order of upload, which is why number 003 stands before
    // 002.
    EXPECT_EQ(Files(), (std::vector<std::string>{
                           "Bode1.DSF", "Bode2.DSF", "Ensayo#1.ODM", "Ensayo#2.ODM", "Ensayo#4.ODM",
                           "M01/P01H/M01 P01H ESP VEL - 001.DSF", "M01/P01H/M01 P01H FDO ACL - 003.DSF",
                           "M01/P01V/M01 P01V ESP VEL - 002.DSF", "M01/P02A/M01 P02A ESP ACL - 004.DSF",
                           "M01/P02V/M01 P02V FDO VEL - 005.DSF", "M01/P03/M01 P03 ORB DES - 006.DSF",
                           "M02/P01H/M02 P01H ESP VEL - 007.DSF", "M02/P01H/M02 P01H FDO ENV - 008.DSF",
                           "M02/P04V/M02 P04V ESP COR - 009.DSF", "Trend.DSF"}));
    // Nine analyses, three files from the register recording and three ODS tests.
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 15);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    // Analyses in order, then the register recording, then the ODS tests.
    std::vector<std::string> items;
    for (const auto& e : events.All()) {
        // rfind with start position 0 matches only at the beginning of the string. Progress events
        // are dropped here so that just the order of the items is compared.
        if (e.rfind("OnULFdrProgress", 0) != 0) items.push_back(e);
    }
    EXPECT_EQ(items, (std::vector<std::string>{
                         "OnULFdrAnalisisInit 1 9", "OnULFdrAnalisisInit 2 9", "OnULFdrAnalisisInit 3 9",
                         "OnULFdrAnalisisInit 4 9", "OnULFdrAnalisisInit 5 9", "OnULFdrAnalisisInit 6 9",
                         "OnULFdrAnalisisInit 7 9", "OnULFdrAnalisisInit 8 9", "OnULFdrAnalisisInit 9 9",
                         "OnULFdrTendenciasInit", "OnULFdrOdsInit 1 24", "OnULFdrOdsInit 2 36",
                         "OnULFdrOdsInit 4 18", "OnULFdrFinish"}));
    const std::vector<int> progress = Progress();
    // Stops the test when no figure came, since back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(RecorderUpload, LargestCountsFillTheBuffersExactly) {
    // 512 analyses (small ones, to keep the test short), 36,000 register records, ten ODS
    // tests of 3,025 measurements; lmr-sim --recorder max adds full-size analyses.
    RecorderImage image = Sim::SizedRecorder(0, kRegMaxRecords, kOdsTests, kOdsMaxMeds);
    // Splitting k keeps both numbers within int8_t and each pair distinct: k = 99 gives 1 and 99,
    // k = 100 gives 2 and 0, and the last, 511, gives 6 and 11.
    for (int k = 0; k < kAnlMaxCount; ++k) {
        image.analyses.push_back(Sim::MakeAnalysis('E', static_cast<int8_t>(1 + k / 100), static_cast<int8_t>(k % 100), 1, 0,
                                                   1480, 4, kRecorded));
    }
    // Laid before the service starts: the simulator holds its memory for the whole load (3.4 MB
    // and more), and a poll it cannot answer within the link's 500 ms read timeout (as under a
    // sanitizer on a loaded machine) would close the link under the upload.
    Load(image);
    Connect();
    EXPECT_EQ(Upload(), EResult::OK);
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 512 + 3 + 10);
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    EXPECT_EQ(Files().size(), 525u);
    EXPECT_EQ(SizeOf("Bode2.DSF"), 174u + 13u * kRegMaxRecords);
    EXPECT_EQ(SizeOf("Ensayo#10.ODM"), 84u + 13u * kOdsMaxMeds);
    EXPECT_EQ(events.Of("OnULFdrAnalisisInit").back(), "OnULFdrAnalisisInit 512 512");
    EXPECT_EQ(Progress().back(), 100);
    // The last register record and the last measurement of the last test arrived whole.
    EXPECT_EQ(std::memcmp(&Recorder().m_RegBuffer[kRegMaxRecords - 1], &image.registerRecording->records.back(),
                          sizeof(strDynVariables)),
              0);
    // The ODS buffer is used again for each test, so after the upload it holds the tenth, slot 9.
    // Its last element shows that the full 3,025 measurements fitted.
    EXPECT_EQ(std::memcmp(&Recorder().m_OdsBuffer[kOdsMaxMeds - 1], &image.odsTests[9]->measurements.back(),
                          sizeof(strOdsEnyMedicion)),
              0);
}

// A folder that cannot take the files ends the upload with FileErr before the instrument is
// asked anything: no recorder read, no event but the finish, no file, both counters 0.
TEST_F(RecorderUpload, AFolderThatCannotTakeTheFilesIsFileErrBeforeAnyRead) {
    Connect();
    Load(AnalysisAndOds(11));
    std::ofstream(dir.path() / "plain") << "x";
    std::filesystem::create_directory(dir.path() / "locked");
    // Read and search permission without write: the folder exists and can be opened, but no file
    // can be created in it.
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    struct Case {
        const char* what;
        std::string folder;
    };
    std::vector<Case> cases = {
        {"missing", (dir.path() / "missing").string()},
        {"below a missing folder", (dir.path() / "missing" / "below").string()},
        {"a file", (dir.path() / "plain").string()},
    };
    // Permission bits do not stop root from writing, so under root this folder would take the
    // files and the case could not fail.
    if (!IsRoot()) cases.push_back({"not writable", (dir.path() / "locked").string()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearLog();
        events.Clear();
        EXPECT_EQ(Upload(c.folder), EResult::FileErr);
        EXPECT_TRUE(RecorderTraffic().empty());
        EXPECT_EQ(events.All(), (std::vector<std::string>{"OnULFdrFinish"}));
        EXPECT_EQ(LMRService::UpLoadFdrCount(), 0);
        EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 0);
    }
    // None of the refused uploads created its missing folder or left a file behind; the one found
    // is the file made above.
    EXPECT_EQ(Files(), (std::vector<std::string>{"plain"}));
    std::filesystem::permissions(dir.path() / "locked", std::filesystem::perms::owner_all);
}

// Each file the writers finish is reported once, in the order written, with its name and its
// size on disk; a file that failed is not reported, while an older file of that name stays
// out of the report.
TEST_F(RecorderUpload, TheWritersReportEachFileTheyFinish) {
    struct Reported {
        std::vector<std::pair<std::string, uint64_t>> files;
        // Static, so that its address fits a plain callback; the object it adds to comes back
        // through target. Path and size are stored as values, because the report is read only
        // after the upload.
        static void Add(void* target, const WrittenFile& file) {
            static_cast<Reported*>(target)->files.emplace_back(file.path, file.size);
        }
    } reported;
    Connect();
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    // The writer cannot create a file where a folder has the same name, so this one file of the
    // register recording fails and the others are still written.
    std::filesystem::create_directories(dir.path() / "Bode1.DSF");  // a folder takes that name
    std::ofstream(dir.path() / "old.DSF") << "from before";
    DefaultJobContext().written = {&Reported::Add, &reported};
    EXPECT_EQ(Upload(), EResult::OK);
    // The callback points at a local of this test while the default context outlives it, so it is
    // taken out before the local goes away.
    DefaultJobContext().written = {};
    EXPECT_EQ(LMRService::UpLoadFdrErrorCount(), 1);

    std::vector<std::string> names;
    for (const auto& [path, size] : reported.files) {
        const std::filesystem::path file(path);
        // Paths are reported with the upload folder in front; the check for the prefix makes sure
        // that the relative names below come from inside it.
        EXPECT_EQ(path.rfind(dir.path().string() + "/", 0), 0u) << path;
        EXPECT_EQ(std::filesystem::file_size(file), size) << path;
        names.push_back(std::filesystem::relative(file, dir.path()).string());
    }
    // Fourteen of the fifteen files, in the order written: Trend.DSF comes before the vector
    // files, Bode1.DSF is missing because it failed, and old.DSF does not appear.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "M01/P01H/M01 P01H ESP VEL - 001.DSF", "M01/P01V/M01 P01V ESP VEL - 002.DSF",
                         "M01/P01H/M01 P01H FDO ACL - 003.DSF", "M01/P02A/M01 P02A ESP ACL - 004.DSF",
                         "M01/P02V/M01 P02V FDO VEL - 005.DSF", "M01/P03/M01 P03 ORB DES - 006.DSF",
                         "M02/P01H/M02 P01H ESP VEL - 007.DSF", "M02/P01H/M02 P01H FDO ENV - 008.DSF",
                         "M02/P04V/M02 P04V ESP COR - 009.DSF", "Trend.DSF", "Bode2.DSF", "Ensayo#1.ODM",
                         "Ensayo#2.ODM", "Ensayo#4.ODM"}));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
