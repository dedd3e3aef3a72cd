// The route download through the facade, against the simulator: what is written where and in
// which order, the progress figures, every result and every cancel point.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "core/job_state.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "route/jobs.h"
#include "route_fixture.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::Transaction;

using DownloadTest = RouteTest;

// (100 x k) / T for k = 1 .. T.
std::vector<int> Steps(int T) {
    std::vector<int> v;
    for (int k = 1; k <= T; ++k) v.push_back(100 * k / T);
    return v;
}

TEST_F(DownloadTest, AnEmptyRouteWritesTheMarksAndTheClockOnly) {
    Connect();
    const std::string path = WriteRoute("empty.lrf", PatternRoute(0, 0, 0, 0));
    const uint32_t before = InstrumentNow();
    EXPECT_EQ(Download(path), EResult::OK);
    const uint32_t after = InstrumentNow();

    const auto log = Traffic();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].direccion, Address::StartMark);
    EXPECT_EQ(log[0].datos, std::vector<uint8_t>{0});
    EXPECT_EQ(log[1].direccion, Address::Clock);
    uint32_t clock = 0;
    ASSERT_EQ(log[1].datos.size(), 4u);
    std::memcpy(&clock, log[1].datos.data(), 4);
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
    EXPECT_EQ(log[2].direccion, Address::EndMark);
    EXPECT_EQ(log[2].datos, std::vector<uint8_t>{0});
    EXPECT_EQ(Progress("OnDLProgress"), (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(events.Count("OnDLFinish"), 1);
}

struct Layout {
    uint16_t L;
    uint32_t nr, nm, np, na;
};

class DownloadLayout : public DownloadTest, public ::testing::WithParamInterface<Layout> {};

// Every table goes out in packets of L bytes and a shorter last one, at consecutive offsets of
// its area, analyses first and routes last; the cleared bytes are 0 and every other byte is the
// file's; the progress steps count every write.
TEST_P(DownloadLayout, TablesGoOutInPacketsInReverseFileOrder) {
    const Layout c = GetParam();
    Connect(static_cast<int16_t>(c.L));
    const RouteFileData route = PatternRoute(static_cast<int>(c.nr), static_cast<int>(c.nm), static_cast<int>(c.np),
                                             static_cast<int>(c.na));
    std::vector<uint8_t> file = RouteFileBytes(route);
    file.insert(file.end(), {'e', 'x', 't', 'r', 'a'});  // ignored
    EXPECT_EQ(Download(Write("route.lrf", file)), EResult::OK);

    auto expectPackets = [&](uint32_t area, uint32_t length) {
        SCOPED_TRACE(area);
        const auto packets = TrafficIn(area);
        ASSERT_EQ(packets.size(), (length + c.L - 1) / c.L);
        uint32_t o = 0;
        for (const auto& t : packets) {
            EXPECT_EQ(t.comando, 1);
            EXPECT_EQ(t.direccion, area + o);
            EXPECT_EQ(t.cantidad, std::min<uint32_t>(c.L, length - o));
            o += t.cantidad;
        }
        EXPECT_EQ(o, length);
    };
    expectPackets(Address::AnalysisTable, 26u * c.na);
    expectPackets(Address::PointTable, 78u * c.np);
    expectPackets(Address::MachineTable, 30u * c.nm);
    expectPackets(Address::RouteTable, 30u * c.nr);

    // The order of the whole run.
    std::vector<uint32_t> order;
    for (const auto& t : Traffic()) {
        const uint32_t where = t.direccion >= Address::RouteTable ? t.direccion & 0xFF000000u : t.direccion;
        if (order.empty() || order.back() != where) order.push_back(where);
    }
    std::vector<uint32_t> expected = {Address::StartMark, Address::Clock};
    if (c.na > 0) expected.push_back(Address::AnalysisTable);
    if (c.np > 0) expected.push_back(Address::PointTable);
    if (c.nm > 0) expected.push_back(Address::MachineTable);
    if (c.nr > 0) expected.push_back(Address::RouteTable);
    expected.push_back(Address::EndMark);
    EXPECT_EQ(order, expected);

    RouteFileData cleared = route;
    for (auto& r : cleared.tables.routes) r.raw[kRouteClearedByte] = 0;
    for (auto& m : cleared.tables.machines) m.raw[kMachineClearedByte] = 0;
    for (auto& p : cleared.tables.points) p.raw[kPointClearedByte] = 0;
    EXPECT_EQ(WrittenTo(Address::AnalysisTable), TableBytes(cleared.analyses));
    EXPECT_EQ(WrittenTo(Address::PointTable), TableBytes(cleared.tables.points));
    EXPECT_EQ(WrittenTo(Address::MachineTable), TableBytes(cleared.tables.machines));
    EXPECT_EQ(WrittenTo(Address::RouteTable), TableBytes(cleared.tables.routes));

    auto P = [&](uint32_t bytes) { return (bytes + c.L - 1) / c.L; };
    const uint32_t T = P(30 * c.nr) + P(78 * c.np) + P(26 * c.na) + P(30 * c.nm) + 3;
    EXPECT_EQ(Progress("OnDLProgress"), Steps(static_cast<int>(T)));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DownloadLayout,
                         ::testing::Values(Layout{256, 0, 0, 0, 100},   // ten packets of 256 and one of 40
                                           Layout{256, 2, 3, 10, 20},
                                           Layout{260, 26, 26, 10, 10},  // 780 bytes: three whole packets
                                           Layout{1, 1, 0, 1, 1},
                                           Layout{502, 3, 40, 700, 2000}),
                         [](const ::testing::TestParamInfo<Layout>& p) {
                             const Layout& c = p.param;
                             // Built by appending: `"L" + std::to_string(...)` makes g++ 12 warn
                             // falsely at -O3 (-Wrestrict inside std::string, GCC bug 105329).
                             std::string name = "L";
                             name += std::to_string(c.L) + "_" + std::to_string(c.nr) + "_" + std::to_string(c.nm) +
                                     "_" + std::to_string(c.np) + "_" + std::to_string(c.na);
                             return name;
                         });

// A file that ends early: caught by the count walk before anything is written, or, in the
// analysis table, once the marks' first half and the clock are out.
TEST_F(DownloadTest, ShortFilesFailAtTheirStage) {
    Connect(256);
    const std::vector<uint8_t> whole = RouteFileBytes(PatternRoute(1, 2, 3, 20));
    const auto pointsAt = static_cast<std::size_t>(PointTableAt(1, 2));
    const auto analysesAt = static_cast<std::size_t>(AnalysisTableAt(1, 2, 3));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        EResult result;
        std::vector<uint32_t> writes;  // the addresses written, areas by their base
    };
    auto cut = [&](std::size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)); };
    std::vector<uint8_t> otherMagic = whole;
    otherMagic[9] = 'f';
    const Case cases[] = {
        {"nine bytes", cut(9), EResult::FileErr, {}},
        {"the magic alone", cut(10), EResult::FileErr, {}},
        {"lower-case magic", otherMagic, EResult::FileTypeErr, {}},
        {"ends in a count", cut(12), EResult::FileErr, {}},
        {"ends in the points", cut(pointsAt + 100), EResult::FileErr, {}},
        {"ends in the analysis count", cut(analysesAt - 2), EResult::FileErr, {}},
        // 520 analysis bytes less one: two whole packets go out before the short third.
        {"ends in the analyses", cut(analysesAt + 26 * 20 - 1), EResult::FileErr,
         {Address::StartMark, Address::Clock, Address::AnalysisTable, Address::AnalysisTable + 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog();
        EXPECT_EQ(Download(Write("short.lrf", c.bytes)), c.result);
        std::vector<uint32_t> writes;
        for (const auto& t : Traffic()) writes.push_back(t.direccion);
        EXPECT_EQ(writes, c.writes);
    }
}

// The point table is read only after the analyses are out: a file cut short meanwhile fails
// there, with the marks' first half, the clock and the analyses written and nothing after.
TEST_F(DownloadTest, AFileCutShortDuringTheRunFailsAtItsNextRead) {
    Connect(256);
    // 400 analyses, 10,400 bytes, 41 packets: far more than the reader buffers.
    const std::string path = WriteRoute("route.lrf", PatternRoute(1, 1, 4, 400));
    auto seen = std::make_shared<int>(0);
    int tag = 0;
    const LMRService::ValueHandler cut(tag, [seen, path](int32_t) {
        if (++*seen == 2 + 41) std::filesystem::resize_file(path, static_cast<uintmax_t>(PointTableAt(1, 1) + 100));
    });
    LMRService::add_OnDLProgress(cut);
    EXPECT_EQ(Download(path), EResult::FileErr);
    LMRService::remove_OnDLProgress(cut);
    const auto writes = Traffic();
    ASSERT_EQ(writes.size(), 43u);
    EXPECT_EQ(writes.back().direccion, Address::AnalysisTable + 40 * 256);
    EXPECT_TRUE(TrafficIn(Address::PointTable).empty());
}

TEST_F(DownloadTest, FilesThatAreNotRouteFiles) {
    Connect();
    const std::string upload = Write("route.lrm", [] {
        std::vector<uint8_t> b(kUploadFileMagic, kUploadFileMagic + kMagicSize);
        b.resize(38, 0);
        return b;
    }());
    std::vector<uint8_t> wrongCase = RouteFileBytes(PatternRoute(0, 0, 0, 0));
    wrongCase[0] = 'a';
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        EResult result;
    };
    const Case cases[] = {
        {upload, EResult::FileTypeErr},
        {Write("case.lrf", wrongCase), EResult::FileTypeErr},
        {dir / "missing.lrf", EResult::FileErr},
        {dir / "folder", EResult::FileErr},
        {dir / "fifo", EResult::FileErr},  // refused, not waited on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Download(c.path), c.result);
    }
    EXPECT_TRUE(Traffic().empty());
    EXPECT_EQ(events.Count("OnDLProgress"), 0);
}

// Counts below 0, or beyond what a 16 MiB route area holds: refused before the first write.
TEST_F(DownloadTest, ImpossibleCountsAreRefusedBeforeAnyWrite) {
    Connect();
    struct Case {
        int table;  // 0 routes ... 3 analyses
        int32_t count;
    };
    const Case cases[] = {{0, -1}, {1, -30}, {2, INT32_MIN}, {3, -1},
                          {0, 559'241}, {1, 559'241}, {2, 215'093}, {3, 645'278}, {3, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " count " << c.count);
        std::vector<uint8_t> file(kRouteFileMagic, kRouteFileMagic + kMagicSize);
        for (int t = 0; t < 4; ++t) {
            Append(file, t == c.table ? c.count : 0);
        }
        file.resize(file.size() + 4096, 0x55);
        sim.ClearLog();
        EXPECT_EQ(Download(Write("bad.lrf", file)), EResult::FileErr);
        EXPECT_TRUE(Traffic().empty());
    }
    // The largest counts that do fit pass the walk (and then find the file short).
    for (const int32_t count : {559'240, 645'277}) {
        std::vector<uint8_t> file(kRouteFileMagic, kRouteFileMagic + kMagicSize);
        for (int t = 0; t < 4; ++t) {
            Append(file, t == 3 ? count : int32_t{0});
        }
        sim.ClearLog();
        EXPECT_EQ(Download(Write("big.lrf", file)), EResult::FileErr);
        EXPECT_EQ(Traffic().size(), 2u);  // the start mark and the clock
    }
}

// A cancel set while the n-th write is applied is seen right after it: the run ends with Cancel
// after exactly n writes and n - 1 progress figures. The last case cancels after the end mark,
// once the whole route is in the instrument.
TEST_F(DownloadTest, EveryCancelPointAfterAWrite) {
    Connect(256);
    const std::string path = WriteRoute("route.lrf", PatternRoute(1, 1, 4, 20));
    // T = 1 + 2 + 3 + 1 + 3 = 10 writes: start, clock, 3 analyses, 2 points, machine, route, end.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        sim.ClearLog();
        events.Clear();
        auto seen = std::make_shared<std::atomic<int>>(0);
        const auto hook = sim.memory().AddWriteHook([seen, n](uint32_t address, const std::vector<uint8_t>&) {
            if (address != Address::BitRate && ++*seen == n) LMRService::DownLoadCancel();
        });
        EXPECT_EQ(Download(path), EResult::Cancel);
        sim.memory().RemoveHook(hook);
        const auto writes = Traffic();
        EXPECT_EQ(writes.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(writes.back().direccion == Address::EndMark, n == 10);
        const std::vector<int> all = Steps(10);
        EXPECT_EQ(Progress("OnDLProgress"), std::vector<int>(all.begin(), all.begin() + (n - 1)));
    }
}

// The cancel checks before the first write: after the magic (before it is compared) and after
// each count. The job body is called directly, with the flag already set.
TEST_F(DownloadTest, ACancelBeforeTheFirstWriteEndsAtTheMagic) {
    Connect();
    std::vector<uint8_t> otherMagic = RouteFileBytes(PatternRoute(0, 0, 0, 0));
    otherMagic[0] = 'X';
    const std::string paths[] = {WriteRoute("route.lrf", PatternRoute(1, 1, 1, 1)), Write("other.lrf", otherMagic),
                                 Write("cut.lrf", std::vector<uint8_t>(kRouteFileMagic, kRouteFileMagic + kMagicSize))};
    for (const std::string& path : paths) {
        StoreName(Jobs().m_FileName, path.data(), path.size());
        Jobs().m_FileNameCut = false;
        Jobs().m_LmrDLCancel = true;
        EXPECT_EQ(LMRSrvDownLoadFromFile(DefaultJobContext()),
                  static_cast<int32_t>(EResult::Cancel))
            << path;
    }
    Jobs().m_LmrDLCancel = false;
    EXPECT_TRUE(Traffic().empty());
}

// A write that fails ends the run with ComErr at once: what was written stays, nothing follows.
TEST_F(DownloadTest, AFailedWriteEndsTheRun) {
    Connect(256);
    const std::string path = WriteRoute("route.lrf", PatternRoute(1, 1, 4, 20));
    struct Case {
        const char* name;
        uint32_t address;  // the failing write
        std::size_t writesBefore;
    };
    const Case cases[] = {
        {"start mark", Address::StartMark, 0},
        {"clock", Address::Clock, 1},
        {"second analysis packet", Address::AnalysisTable + 256, 3},
        {"second point packet", Address::PointTable + 256, 6},
        {"route table", Address::RouteTable, 8},
        {"end mark", Address::EndMark, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog();
        events.Clear();
        const uint32_t address = c.address;
        sim.InjectFaultWhen(Fault::NoAnswer, [address](const Transaction& t) { return t.comando == 1 && t.direccion == address; });
        EXPECT_EQ(Download(path), EResult::ComErr);
        const auto writes = Traffic();
        ASSERT_EQ(writes.size(), c.writesBefore + 1);
        EXPECT_EQ(writes.back().direccion, c.address);
        EXPECT_FALSE(writes.back().answered);
        EXPECT_EQ(events.Count("OnDLProgress"), static_cast<int>(c.writesBefore));
        ASSERT_TRUE(WaitUntil([] { return LMRService::Conectado(); }));
    }
}

TEST_F(DownloadTest, UnusablePacketLengthsFailBeforeAnything) {
    // Before any identification the packet length is 0; the connection engine never takes one
    // outside 1 to 502, so the others are set here directly.
    const std::string path = WriteRoute("route.lrf", PatternRoute(1, 1, 1, 1));
    StoreName(Jobs().m_FileName, path.data(), path.size());
    for (const int16_t L : {int16_t{0}, int16_t{-1}, int16_t{503}, int16_t{INT16_MIN}}) {
        SCOPED_TRACE(L);
        {
            std::lock_guard lock(Link().m_LmrLock);
            Link().m_LmrId.maxData = L;
        }
        EXPECT_EQ(LMRSrvDownLoadFromFile(DefaultJobContext()),
                  static_cast<int32_t>(EResult::ComErr));
    }
    EXPECT_TRUE(sim.Log().empty());

    // Through the facade, with no instrument: the same, and the finish event.
    {
        std::lock_guard lock(Link().m_LmrLock);
        Link().m_LmrId.maxData = 0;
    }
    sim.Unplug();
    LMRService::Init();
    EXPECT_EQ(Download(path), EResult::ComErr);
    EXPECT_EQ(events.Count("OnDLFinish"), 1);
    sim.Plug();
}

// A name that did not fit (over 260 bytes, or with a NUL) is never opened, even where its first
// 260 bytes name a route file.
TEST_F(DownloadTest, ACutNameIsNeverOpened) {
    Connect();
    std::string name = (dir / "") + std::string(260, 'r');
    name.resize(260);
    WriteRoute(std::filesystem::path(name).filename().string(), PatternRoute(1, 1, 1, 1));
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(Download(name + "-and-more"), EResult::FileErr);
    EXPECT_EQ(Download(name + std::string(1, '\0') + "x"), EResult::FileErr);
    EXPECT_TRUE(Traffic().empty());
    EXPECT_EQ(Download(name), EResult::OK);  // the name itself is fine
}

TEST_F(DownloadTest, ARequestFromAFinishHandlerIsRefusedThenAccepted) {
    Connect();
    const std::string path = WriteRoute("route.lrf", PatternRoute(1, 1, 1, 1));
    std::atomic<int> inside{-1};
    int tag = 0;
    const LMRService::EventHandler handler(tag, [&] {
        if (inside == -1) inside = LMRService::DownLoadFromFile(path) ? 1 : 0;
    });
    LMRService::add_OnDLFinish(handler);
    EXPECT_EQ(Download(path), EResult::OK);
    ASSERT_TRUE(WaitUntil([&] { return inside.load() != -1; }));
    EXPECT_EQ(inside.load(), 0);
    EXPECT_EQ(Download(path), EResult::OK);
    LMRService::remove_OnDLFinish(handler);
    EXPECT_EQ(events.Count("OnDLFinish"), 2);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
