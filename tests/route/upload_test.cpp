// The route upload through the facade, against the simulator: the file it writes byte for
// byte, the reads, the progress figures, the clock check, the counters and every result.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "core/job_state.h"
#include "link/link_state.h"
#include "route/jobs.h"
#include "route_fixture.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::Transaction;

constexpr auto kAll = [](std::size_t) { return true; };

class UploadTest : public RouteTest {
protected:
    void Load(const Sim::RouteContents& c) { sim.route().Load(c); }
    // Every analysis with a date is uploaded (MeasuredRoute's are otherwise valid).
    static auto Dated(const Sim::RouteContents& c) {
        return [&c](std::size_t i) { return c.analyses[i].date != 0; };
    }
    // A file already at the path, to see whether a failure touches it.
    std::string Existing(const std::string& name) { return Write(name, {'o', 'l', 'd'}); }
    static bool Untouched(const std::string& path) { return FileBytes(path) == std::vector<uint8_t>{'o', 'l', 'd'}; }
};

TEST_F(UploadTest, AnEmptyRouteGivesA38ByteFile) {
    Connect();
    const std::string path = dir / "empty.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    std::vector<uint8_t> expected(kUploadFileMagic, kUploadFileMagic + kMagicSize);
    expected.resize(38, 0);
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_EQ(events.Count("OnULProgress"), 0);
    EXPECT_EQ(events.Count("OnULValoresFinish"), 1);
    EXPECT_EQ(events.Count("OnULAnalisisInit"), 0);
    EXPECT_EQ(events.Count("OnULFechayHoraError"), 0);
    EXPECT_EQ(Counters(), std::vector<int>(6, 0));
    const auto reads = Traffic();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].direccion, Address::RouteHeader);
}

// L = 256 with 2 routes, 3 machines, 10 points and 20 analyses: T1 = 1 + 1 + 4 + 3 = 9. The file
// holds the tables with their cleared bytes at 0 and the 15 measured analyses with their values.
TEST_F(UploadTest, TheWholeRouteWithItsValues) {
    Connect(256);
    const Sim::RouteContents c = MeasuredRoute(2, 3, 10, 20, 100);  // 300 value bytes each
    Load(c);
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, Dated(c)));

    // Phase one, then phase two: 15 analyses of two packets each, T2 = 30.
    std::vector<int> expected = {11, 22, 33, 44, 55, 66, 77, 88, 100};
    for (int j = 1; j <= 30; ++j) expected.push_back(100 * j / 30);
    EXPECT_EQ(Progress("OnULProgress"), expected);
    std::vector<std::string> inits;
    for (int i = 1; i <= 15; ++i) inits.push_back("OnULAnalisisInit " + std::to_string(i) + " 15");
    EXPECT_EQ(events.Of("OnULAnalisisInit"), inits);
    // OnULValoresFinish between the phases.
    const auto all = events.All();
    const auto valores = std::find(all.begin(), all.end(), "OnULValoresFinish");
    ASSERT_NE(valores, all.end());
    EXPECT_EQ(*(valores - 1), "OnULProgress 100");
    EXPECT_EQ(*(valores + 1), "OnULAnalisisInit 1 15");

    // Points 2, 5 and 8 not measured; analyses 3, 7, 11, 15 and 19, all Fdo.
    EXPECT_EQ(Counters(), (std::vector<int>{10, 3, 10, 0, 10, 5}));

    // The reads: the header, each table in packets from offset 0 in the order routes, machines,
    // points, analyses, then each analysis's values from its own offset.
    std::vector<std::pair<uint32_t, uint16_t>> reads;
    for (const auto& t : Traffic()) reads.emplace_back(t.direccion, t.cantidad);
    std::vector<std::pair<uint32_t, uint16_t>> want = {
        {Address::RouteHeader, 40},        {Address::RouteTable, 60},        {Address::MachineTable, 90},
        {Address::PointTable, 256},        {Address::PointTable + 256, 256}, {Address::PointTable + 512, 256},
        {Address::PointTable + 768, 12},   {Address::AnalysisTable, 256},    {Address::AnalysisTable + 256, 256},
        {Address::AnalysisTable + 512, 8}};
    for (uint32_t i = 0; i < 20; ++i) {
        if (i % 4 == 3) continue;
        want.emplace_back(Address::MeasurementData + 300 * i, 256);
        want.emplace_back(Address::MeasurementData + 300 * i + 256, 44);
    }
    EXPECT_EQ(reads, want);

    // The reader of route upload files agrees.
    const auto read = ReadRouteUpload(path);
    ASSERT_TRUE(read) << read.error().Message();
    EXPECT_EQ(read.value().analyses.size(), 15u);
    EXPECT_EQ(read.value().pointsNotMeasured, 3);
}

// Table lengths that are not whole records: the rest is neither read nor counted. The offset is
// the low 24 bits of bytes 22 to 25.
TEST_F(UploadTest, PartRecordsAndTheTopByteOfTheOffset) {
    Connect();
    Sim::RouteContents c = MeasuredRoute(1, 1, 1, 1, 4);
    c.analyses[0].dataOffset[0] = 0x10;
    c.analyses[0].dataOffset[1] = 0;
    c.analyses[0].dataOffset[2] = 0;
    c.analyses[0].ignored = 0xFF;
    c.data.resize(0x10 + 12, 0x77);
    Load(c);
    strHeader h = sim.route().Header();
    h.pointTableSize = 80;
    h.routeTableSize = 59;
    h.analysisTableSize = 51;
    sim.route().SetHeader(h);

    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    const auto reads = Traffic();
    ASSERT_EQ(reads.size(), 6u);
    EXPECT_EQ(reads[1].cantidad, 30);  // one route
    EXPECT_EQ(reads[3].cantidad, 78);  // one point
    EXPECT_EQ(reads[4].cantidad, 26);  // one analysis
    EXPECT_EQ(reads[5].direccion, Address::MeasurementData + 0x10);
    EXPECT_EQ(reads[5].cantidad, 12);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, kAll));
}

// Analyses that are otherwise valid but fail one check: not uploaded, counted by kind; a kind
// other than 0 and 1 is in no counter.
TEST_F(UploadTest, InvalidAnalysesAreCountedByKindAndNotUploaded) {
    Connect();
    constexpr uint32_t kArea = 3000;
    struct Case {
        const char* name;
        void (*spoil)(strRegistroAnalisis&);
        bool uploaded;
    };
    const Case cases[] = {
        {"valid", [](strRegistroAnalisis&) {}, true},
        {"date 0", [](strRegistroAnalisis& a) { a.date = 0; }, false},
        {"count 0", [](strRegistroAnalisis& a) { a.count = 0; }, false},
        {"ends at the area's end", [](strRegistroAnalisis& a) { SetDataOffset(a, kArea - 3 * a.count); }, true},
        {"one byte past it", [](strRegistroAnalisis& a) { SetDataOffset(a, kArea - 3 * a.count + 1); }, false},
        {"offset past it", [](strRegistroAnalisis& a) { SetDataOffset(a, 0xFFFFFF); }, false},
        {"NaN", [](strRegistroAnalisis& a) { a.floatValue = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"+inf", [](strRegistroAnalisis& a) { a.floatValue = std::numeric_limits<float>::infinity(); }, false},
        {"-inf", [](strRegistroAnalisis& a) { a.floatValue = -std::numeric_limits<float>::infinity(); }, false},
        {"largest float", [](strRegistroAnalisis& a) { a.floatValue = std::numeric_limits<float>::max(); }, true},
    };
    Sim::RouteContents c = MeasuredRoute(0, 0, 0, 0, 0);
    std::vector<bool> uploaded;
    for (const int16_t kind : {kAnlKindEsp, kAnlKindFdo}) {
        for (const Case& k : cases) {
            strRegistroAnalisis a = MeasuredRoute(0, 0, 0, 1, 10).analyses[0];
            a.kind = kind;
            a.date = kMeasured;
            SetDataOffset(a, 30 * static_cast<uint32_t>(uploaded.size()));
            k.spoil(a);
            c.analyses.push_back(a);
            uploaded.push_back(k.uploaded);
        }
    }
    for (const int16_t kind : {int16_t{2}, int16_t{-1}, int16_t{256}}) {
        strRegistroAnalisis a = MeasuredRoute(0, 0, 0, 1, 10).analyses[0];
        a.kind = kind;
        a.date = kMeasured;
        c.analyses.push_back(a);
        uploaded.push_back(false);
    }
    c.data.resize(kArea, 0x42);
    Load(c);

    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, [&](std::size_t i) { return uploaded[i]; }));
    EXPECT_EQ(Counters(), (std::vector<int>{0, 0, 10, 7, 10, 7}));
    EXPECT_EQ(events.Count("OnULAnalisisInit"), 6);
}

// A data area said to be larger than 16 MiB is held to 16 MiB: values past it are not read.
TEST_F(UploadTest, TheDataAreaIsAtMost16MiB) {
    Connect();
    Sim::RouteContents c = MeasuredRoute(0, 0, 0, 2, 2);
    SetDataOffset(c.analyses[0], kRouteAreaSize - 6);  // ends at the area's end
    SetDataOffset(c.analyses[1], kRouteAreaSize - 5);  // one byte past it
    c.dataAreaSize = 0xFFFFFFFF;
    c.data.assign(kRouteAreaSize, 0);
    Load(c);
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(Counters(), (std::vector<int>{0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, [](std::size_t i) { return i == 0; }));
}

struct ClockCase {
    int64_t offset;
    bool off;
};

class UploadClock : public UploadTest, public ::testing::WithParamInterface<ClockCase> {};

// The instrument clock exactly a day ahead is still right; a day and a second behind is off.
// (The host reads its own time after the instrument's, so these two never depend on a second
// ticking between the reads.)
TEST_P(UploadClock, OneDayIsTolerated) {
    Connect();
    sim.SetClockOffset(GetParam().offset);
    Load(MeasuredRoute(1, 1, 3, 2, 5));
    EXPECT_EQ(Upload(dir / "route.lrm"), EResult::OK);
    EXPECT_EQ(events.Count("OnULFechayHoraError"), GetParam().off ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, UploadClock,
                         ::testing::Values(ClockCase{0, false}, ClockCase{86'400, false},
                                           ClockCase{-86'401, true}, ClockCase{10'000'000, true}));

// With the clock off, the date the host sets from the clock event replaces every non-zero date.
TEST_F(UploadTest, ClockOffWithAReplacementDate) {
    Connect();
    sim.SetClockOffset(-3 * 86'400);
    const Sim::RouteContents c = MeasuredRoute(1, 2, 9, 8, 5);
    Load(c);
    int tag = 0;
    const LMRService::EventHandler setDate(tag, [] { LMRService::UpLoadSetFecha(DateTime::FromCalendar(2024, 3, 4, 5, 6, 7)); });
    LMRService::add_OnULFechayHoraError(setDate);
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    LMRService::remove_OnULFechayHoraError(setDate);

    const uint32_t date = Jobs().m_UpLoadFecha.load();
    EXPECT_NE(date, 0u);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, Dated(c), date));
    EXPECT_EQ(Counters(), (std::vector<int>{9, 3, 4, 0, 4, 2}));
    // The event came first, before anything else of the run.
    EXPECT_EQ(events.All().front(), "OnULFechayHoraError");
}

// Each record carries the replacement date as it is when the record is stamped: a host that
// changes it once the tables are read (in OnULValoresFinish) gets the new date on every
// analysis, while the points keep the one set before.
TEST_F(UploadTest, AnalysesTakeTheReplacementDateAsItIsThen) {
    Connect();
    sim.SetClockOffset(-3 * 86'400);
    const Sim::RouteContents c = MeasuredRoute(1, 2, 9, 8, 5);
    Load(c);
    int tag = 0;
    uint32_t pointDate = 0;
    const LMRService::EventHandler first(tag, [&] {
        LMRService::UpLoadSetFecha(DateTime::FromCalendar(2024, 3, 4, 5, 6, 7));
        pointDate = Jobs().m_UpLoadFecha.load();
    });
    const LMRService::EventHandler second(tag, [] { LMRService::UpLoadSetFecha(DateTime::FromCalendar(2024, 6, 7, 8, 9, 10)); });
    LMRService::add_OnULFechayHoraError(first);
    LMRService::add_OnULValoresFinish(second);
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    LMRService::remove_OnULFechayHoraError(first);
    LMRService::remove_OnULValoresFinish(second);

    const uint32_t analysisDate = Jobs().m_UpLoadFecha.load();
    ASSERT_NE(pointDate, analysisDate);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, Dated(c), pointDate, analysisDate));
}

// With the clock off and no replacement date ever set, the dates become 0: the points are still
// counted as measured, and no analysis passes the validity test.
TEST_F(UploadTest, ClockOffWithoutAReplacementDate) {
    Connect();
    sim.SetClockOffset(200'000);
    const Sim::RouteContents c = MeasuredRoute(1, 2, 9, 8, 5);
    Load(c);
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(FileBytes(path), ExpectedUpload(c, [](std::size_t) { return false; }, 0u));
    EXPECT_EQ(Counters(), (std::vector<int>{9, 3, 4, 4, 4, 4}));
    EXPECT_EQ(events.Count("OnULAnalisisInit"), 0);
    EXPECT_EQ(events.Count("OnULProgress"), 5);  // the table packets, none for values
}

// Where the cancel flag is set, and what is then left: before the create step an existing file
// is untouched; from it on the output is gone.
TEST_F(UploadTest, EveryCancelPoint) {
    Connect(256);
    const Sim::RouteContents c = MeasuredRoute(2, 3, 10, 20, 100);
    Load(c);
    sim.SetClockOffset(-2 * 86'400);  // for the clock event
    LMRService::UpLoadSetFecha(DateTime::FromCalendar(2024, 3, 4, 5, 6, 7));
    struct Case {
        const char* name;
        int atRead;           // cancel while the n-th header or area read is served (0: not;
                              // -1: the first clock read after the header)
        const char* inEvent;  // or from this event's handler ("OnULProgress 100" style: that raising)
        EResult result;
        bool fileKept;
        std::size_t reads;  // header and area reads done
    };
    const Case cases[] = {
        {"header", 1, nullptr, EResult::Cancel, true, 1},
        {"clock", -1, nullptr, EResult::Cancel, true, 1},
        {"clock event", 0, "OnULFechayHoraError", EResult::Cancel, true, 1},
        {"first table packet", 2, nullptr, EResult::Cancel, false, 2},
        {"last table packet", 10, nullptr, EResult::Cancel, false, 10},
        {"tables read", 0, "OnULValoresFinish", EResult::Cancel, false, 11},
        {"first analysis", 0, "OnULAnalisisInit 1 15", EResult::Cancel, false, 11},
        {"a value packet", 20, nullptr, EResult::Cancel, false, 20},
        {"after the last check", 0, "OnULProgress 100#2", EResult::OK, true, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = Existing("route.lrm");
        sim.ClearLog();
        events.Clear();
        Sim::Memory::HookId hook = 0;
        if (k.atRead < 0) {
            // The connection engine reads the clock too; whichever read comes first, the
            // job's next check sees the flag before it creates anything.
            auto header = std::make_shared<std::atomic<bool>>(false);
            hook = sim.memory().AddReadHook([header](uint32_t address, uint16_t) {
                if (address == Address::RouteHeader) *header = true;
                if (address == Address::Clock && header->exchange(false)) LMRService::UpLoadCancel();
            });
        }
        if (k.atRead > 0) {
            auto seen = std::make_shared<std::atomic<int>>(0);
            hook = sim.memory().AddReadHook([seen, n = k.atRead](uint32_t address, uint16_t) {
                if ((address == Address::RouteHeader || IsRouteArea(address)) && ++*seen == n) LMRService::UpLoadCancel();
            });
        }
        int tag = 0;
        const std::string wanted = k.inEvent ? k.inEvent : "";
        auto seenEvent = std::make_shared<int>(0);
        auto onEvent = [&, seenEvent](const std::string& entry) {
            // "OnULProgress 100#2": the second raising with that text.
            const auto hash = wanted.find('#');
            const std::string text = wanted.substr(0, hash);
            const int nth = hash == std::string::npos ? 1 : std::stoi(wanted.substr(hash + 1));
            if (entry == text && ++*seenEvent == nth) LMRService::UpLoadCancel();
        };
        const LMRService::EventHandler h0(tag, [&] { onEvent("OnULFechayHoraError"); });
        const LMRService::EventHandler h1(tag, [&] { onEvent("OnULValoresFinish"); });
        const LMRService::ValueHandler h2(tag, [&](int32_t v) { onEvent("OnULProgress " + std::to_string(v)); });
        const LMRService::IndexHandler h3(tag, [&](int32_t i, int32_t n) {
            onEvent("OnULAnalisisInit " + std::to_string(i) + " " + std::to_string(n));
        });
        LMRService::add_OnULFechayHoraError(h0);
        LMRService::add_OnULValoresFinish(h1);
        LMRService::add_OnULProgress(h2);
        LMRService::add_OnULAnalisisInit(h3);
        EXPECT_EQ(Upload(path), k.result);
        LMRService::remove_OnULFechayHoraError(h0);
        LMRService::remove_OnULValoresFinish(h1);
        LMRService::remove_OnULProgress(h2);
        LMRService::remove_OnULAnalisisInit(h3);
        if (hook != 0) sim.memory().RemoveHook(hook);

        EXPECT_EQ(Traffic().size(), k.reads);
        if (k.result == EResult::OK) {
            EXPECT_EQ(FileBytes(path), ExpectedUpload(c, Dated(c), Jobs().m_UpLoadFecha.load()));
        } else if (k.fileKept) {
            EXPECT_TRUE(Untouched(path));
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// A read that fails ends the run with ComErr at once. Before the create step the counters keep
// the last run's values and an existing file is untouched; from it on the output is gone.
TEST_F(UploadTest, AFailedReadEndsTheRun) {
    Connect(256);
    const Sim::RouteContents c = MeasuredRoute(2, 3, 10, 20, 100);
    Load(c);
    ASSERT_EQ(Upload(dir / "first.lrm"), EResult::OK);
    const std::vector<int> last = Counters();
    struct Case {
        const char* name;
        std::function<bool(const Transaction&)> fails;
        bool fileKept;
        std::size_t reads;
    };
    auto clockAfterHeader = [seenHeader = std::make_shared<bool>(false)](const Transaction& t) {
        if (t.direccion == Address::RouteHeader) *seenHeader = true;
        return *seenHeader && t.direccion == Address::Clock;
    };
    const Case cases[] = {
        {"header", [](const Transaction& t) { return t.direccion == Address::RouteHeader; }, true, 1},
        {"clock", clockAfterHeader, true, 1},
        {"a table packet", [](const Transaction& t) { return t.direccion == Address::PointTable + 512; }, false, 6},
        {"a value packet", [](const Transaction& t) { return t.direccion == Address::MeasurementData + 1500 + 256; },
         false, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = Existing("route.lrm");
        sim.ClearLog();
        sim.InjectFaultWhen(Fault::NoAnswer, k.fails);
        EXPECT_EQ(Upload(path), EResult::ComErr);
        EXPECT_EQ(Traffic().size(), k.reads);
        if (k.fileKept) {
            EXPECT_TRUE(Untouched(path));
            EXPECT_EQ(Counters(), last);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        sim.ClearFaults();
        ASSERT_TRUE(WaitUntil([] { return LMRService::Conectado(); }));
    }
}

// Table lengths no route area can hold: refused as a failed exchange, before the file exists.
TEST_F(UploadTest, ImpossibleTableLengthsAreRefusedBeforeTheFile) {
    Connect();
    for (int table = 0; table < 4; ++table) {
        SCOPED_TRACE(table);
        strHeader h = Zeroed<strHeader>();
        uint32_t* lengths[] = {&h.routeTableSize, &h.machineTableSize, &h.pointTableSize, &h.analysisTableSize};
        *lengths[table] = table % 2 == 0 ? kRouteAreaSize + 1 : UINT32_MAX;
        sim.route().SetHeader(h);
        const std::string path = Existing("route.lrm");
        sim.ClearLog();
        EXPECT_EQ(Upload(path), EResult::ComErr);
        EXPECT_TRUE(Untouched(path));
        EXPECT_EQ(Traffic().size(), 1u);  // the header alone
    }
}

// The file cannot be created: FileErr, nothing is created and nothing more is read.
TEST_F(UploadTest, AFileThatCannotBeCreated) {
    Connect();
    Load(MeasuredRoute(1, 1, 4, 8, 10));
    EXPECT_EQ(Upload(dir / "missing/route.lrm"), EResult::FileErr);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(Traffic().size(), 1u);  // the header
}

// Writes that fail: FileErr, the run stops there, and no partial file is left. The writer
// buffers 64 KiB, so a failure shows where the buffer is written out: in the tables (a point
// table larger than the buffer), in the values, or at the end.
TEST_F(UploadTest, WritesThatFail) {
    Connect();
    // A device named as the output is refused: the result says so, and the device stays.
    Load(MeasuredRoute(1, 1, 4, 300, 1024));
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(Upload("/dev/full"), EResult::FileErr);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }

    struct Case {
        const char* name;
        Sim::RouteContents route;
        rlim_t limit;           // the file size limit
        std::size_t valueReads;  // reads of the measurement data area before the failure showed
    };
    const Case cases[] = {
        // 4,000 points, 312,000 bytes: written out at once, before any value is read.
        {"in the tables", MeasuredRoute(1, 1, 4000, 4, 10), 100, 0},
        // 225 analyses of 3,072 bytes: the buffer fills in the values, after 21 of them.
        {"in the values", MeasuredRoute(1, 1, 4, 300, 1024), 100, 21 * 7},
        {"in the values, fifth buffer", MeasuredRoute(1, 1, 4, 300, 1024), 300'000, 105 * 7},
        // A small route: everything is read, and the last write-out fails.
        {"at the end", MeasuredRoute(2, 3, 10, 20, 100), 10, 15 * 1},
    };
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.route);
        const std::string path = dir / "route.lrm";
        sim.ClearLog();
        rlimit small = saved;
        small.rlim_cur = c.limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_EQ(Upload(path), EResult::FileErr);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
        const std::size_t reads = TrafficIn(Address::MeasurementData).size();
        EXPECT_GE(reads, c.valueReads);
        EXPECT_LE(reads, c.valueReads + 7);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(Upload(dir / "route.lrm"), EResult::OK);
}

// The output's name holds a symbolic link, a FIFO or a folder someone planted: FileErr at once,
// with nothing read past the header and nothing written anywhere; a hard link to a file outside
// is replaced by the new file, the outside name keeping its content.
TEST_F(UploadTest, APlantedOutputNameIsRefused) {
    Connect();
    Load(MeasuredRoute(1, 1, 3, 2, 5));
    const std::string victim = Existing("victim.txt");
    const std::string path = dir / "route.lrm";
    for (const char* plant : {"symlink", "fifo", "folder"}) {
        SCOPED_TRACE(plant);
        std::filesystem::remove_all(path);
        if (std::string(plant) == "symlink") {
            std::filesystem::create_symlink(victim, path);
        } else if (std::string(plant) == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        } else {
            std::filesystem::create_directory(path);
        }
        const auto type = std::filesystem::symlink_status(path).type();
        sim.ClearLog();
        EXPECT_EQ(Upload(path), EResult::FileErr);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), type);
        EXPECT_TRUE(Untouched(victim));
        EXPECT_EQ(Traffic().size(), 1u);  // the header
    }
    std::filesystem::remove_all(path);
    ASSERT_EQ(::link(victim.c_str(), path.c_str()), 0);
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_TRUE(Untouched(victim));
    EXPECT_EQ(std::filesystem::hard_link_count(path), 1u);
}

// A name that did not fit is never created, even where its first 260 bytes name a file: the
// instrument is read, the counters start again, and then the job ends with FileErr.
TEST_F(UploadTest, ACutNameIsNeverCreated) {
    Connect();
    Load(MeasuredRoute(1, 1, 3, 2, 5));
    ASSERT_EQ(Upload(dir / "first.lrm"), EResult::OK);
    std::string name = (dir / "") + std::string(260, 'u');
    name.resize(260);
    Existing(std::filesystem::path(name).filename().string());
    for (const std::string& cut : {name + "-and-more", name + std::string(1, '\0') + "x"}) {
        sim.ClearLog();
        EXPECT_EQ(Upload(cut), EResult::FileErr);
        EXPECT_TRUE(Untouched(name));
        EXPECT_EQ(Traffic().size(), 1u);
        EXPECT_EQ(Counters(), std::vector<int>(6, 0));
    }
}

TEST_F(UploadTest, UnusablePacketLengthsFailBeforeAnything) {
    const std::string path = Existing("route.lrm");
    StoreName(Jobs().m_FileName, path.data(), path.size());
    for (const int16_t L : {int16_t{0}, int16_t{-1}, int16_t{503}, int16_t{INT16_MAX}}) {
        SCOPED_TRACE(L);
        {
            std::lock_guard lock(Link().m_LmrLock);
            Link().m_LmrId.maxData = L;
        }
        EXPECT_EQ(LMRSrvUpLoadToFile(DefaultJobContext()), static_cast<int32_t>(EResult::ComErr));
    }
    EXPECT_TRUE(Untouched(path));
    EXPECT_TRUE(sim.Log().empty());
}

// The upload file is reported as written once it is whole, with its size; a run that ends
// otherwise reports nothing.
TEST_F(UploadTest, TheWholeFileIsReportedAsWritten) {
    struct Reported {
        std::vector<std::pair<std::string, uint64_t>> files;
        static void Add(void* target, const WrittenFile& file) {
            static_cast<Reported*>(target)->files.emplace_back(file.path, file.size);
        }
    } reported;
    Connect();
    Load(MeasuredRoute(1, 2, 9, 8, 5));
    DefaultJobContext().written = {&Reported::Add, &reported};
    const std::string path = dir / "route.lrm";
    EXPECT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(reported.files, (std::vector<std::pair<std::string, uint64_t>>{{path, FileBytes(path).size()}}));
    sim.InjectFaultWhen(Fault::NoAnswer, [](const Transaction& t) { return t.direccion == Address::PointTable; });
    EXPECT_EQ(Upload(dir / "second.lrm"), EResult::ComErr);
    sim.ClearFaults();
    DefaultJobContext().written = {};
    EXPECT_EQ(reported.files.size(), 1u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
