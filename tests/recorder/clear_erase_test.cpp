// The recorder clear test and erase through the facade, on the test's own thread, for both
// recorder formats.
#include <gtest/gtest.h>

#include <functional>

#include "core/recorder_buffers.h"
#include "platform/clock.h"
#include "recorder_fixture.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::Memory;
using Sim::Transaction;

template <class T>
bool AllZero(const T& record) {
    // Looks at every byte, the checksum included, so a record that is merely invalid does not pass
    // as erased.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](uint8_t b) { return b == 0; });
}

class RecorderClearErase : public RecorderTest {
protected:
    // The built-in recorder in the given format word.
    void LoadBuiltIn(uint16_t format) {
        // Loads as format 11 whatever the caller wants, then overwrites the format word, which is
        // how the tests reach values such as 0, 7 and 12.
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn, 11);
        sim.memory().SetRecorderFormat(format);  // the loader takes only 10 and 11 as formats
    }
};

TEST_F(RecorderClearErase, ClearTestLooksForAnyByteOrAtTheContentsWord) {
    // For formats up to 10 the result depends on whether any byte of the index or header is
    // non-zero, not on whether the records are valid: a lone spare byte or an index with a bad
    // checksum still gives OK. From 11 on only the contents word decides.
    struct Case {
        const char* what;
        uint16_t format;
        std::function<void(Memory&)> change;
        EResult result;
    };
    const auto eraseIndex = [](Memory& m) { m.Clear(Address::AnlIndex, sizeof(strAnlSdIdx)); };
    const auto eraseHeader = [](Memory& m) { m.Clear(Address::RegHeader, sizeof(strRegSaveHdr)); };
    const Case cases[] = {
        {"10, index and header zero, data left elsewhere", 10,
         [&](Memory& m) { eraseIndex(m); eraseHeader(m); }, EResult::FdrEmpty},
        {"10, one byte of the header", 10,
         [&](Memory& m) {
             eraseIndex(m);
             eraseHeader(m);
             m.Fill(Address::RegHeader + 5, 1, 0x01);  // the spare byte
         },
         EResult::OK},
        {"10, index with a wrong checksum", 10,
         [&](Memory& m) {
             eraseHeader(m);
             auto idx = m.Get<strAnlSdIdx>(Address::AnlIndex);
             ++idx.checksum;
             m.Put(Address::AnlIndex, idx);
         },
         EResult::OK},
        {"0 is handled as 10", 0, [&](Memory& m) { eraseIndex(m); eraseHeader(m); }, EResult::FdrEmpty},
        {"0 is handled as 10, with content", 0, [](Memory&) {}, EResult::OK},
        {"11, contents word 0", 11, [](Memory& m) { m.SetRecorderContents(0); }, EResult::FdrEmpty},
        {"11, contents word 1", 11, [](Memory& m) { m.SetRecorderContents(1); }, EResult::OK},
        {"11, contents word 1, all else erased", 11,
         [&](Memory& m) {
             Sim::ClearRecorder(m);
             // Set after the clear, so the word is 1 whatever the clear did to it.
             m.SetRecorderContents(1);
         },
         EResult::OK},
        {"12 is handled as 11", 12, [](Memory& m) { m.SetRecorderContents(0); }, EResult::FdrEmpty},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadBuiltIn(c.format);
        c.change(sim.memory());
        // The log is emptied after the memory is prepared, so the traffic examined below belongs
        // to the clear test alone.
        sim.ClearLog();
        EXPECT_EQ(LMRService::FdrClearTest(), c.result);
        std::vector<uint32_t> reads;
        for (const Transaction& t : RecorderTraffic()) {
            // Command 0 is a read and 1 a write; the clear test must not write.
            EXPECT_EQ(t.comando, 0);
            reads.push_back(t.direccion);
        }
        if (c.format <= 10) {
            // The header is read even when the index already holds something, so the three reads
            // and their order are the same for empty and filled recorders.
            EXPECT_EQ(reads, (std::vector<uint32_t>{Address::RecorderFormat, Address::AnlIndex, Address::RegHeader}));
            // The records read stay in the host buffers.
            const auto idx = sim.memory().Get<strAnlSdIdx>(Address::AnlIndex);
            EXPECT_EQ(std::memcmp(&Recorder().m_AnlIdx, &idx, sizeof idx), 0);
        } else {
            // The record areas are not read at all in this branch.
            EXPECT_EQ(reads, (std::vector<uint32_t>{Address::RecorderFormat, Address::RecorderContents}));
        }
    }
}

TEST_F(RecorderClearErase, EraseZeroesTheDescriptionOrTheContentsWordAndSetsTheClock) {
    struct Case {
        uint16_t format;
        // The lengths are those of the whole records, 10 bytes for the index and 14 for the
        // register header, so the checksums are zeroed too.
        std::vector<std::pair<uint32_t, std::size_t>> writes;  // address and length, before the clock
    };
    const Case cases[] = {
        {10, {{Address::AnlIndex, 10}, {Address::RegHeader, 14}}},
        {7, {{Address::AnlIndex, 10}, {Address::RegHeader, 14}}},
        {11, {{Address::RecorderContents, 2}}},
        {12, {{Address::RecorderContents, 2}}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        LoadBuiltIn(c.format);
        // Copies taken before the erase, to prove afterwards which areas it left alone; 170 bytes
        // are the ten ODS headers of 17 bytes each.
        const auto status = sim.memory().Read(Address::RegStatus, sizeof(strRegSaveSts));
        const auto index = sim.memory().Read(Address::AnlIndex, sizeof(strAnlSdIdx));
        const auto ods = sim.memory().Read(Address::OdsHeaders, 170);
        // Puts the simulated clock five days back (5 * 86,400 = 432,000 seconds), so the
        // instrument's time is clearly off when the erase sets it.
        sim.SetClockOffset(-5 * 86'400);
        sim.ClearLog();
        // Taken on both sides of the erase, since the time may tick over during the call; the
        // value written has to lie between the two, ends included.
        const uint32_t before = InstrumentNow();
        ASSERT_EQ(LMRService::FdrErase(), EResult::OK);
        const uint32_t after = InstrumentNow();

        std::vector<Transaction> writes;
        // Goes through the whole log, because RecorderTraffic() keeps only the recorder's own
        // addresses and would lose the clock write. Filtering on writes drops the connection
        // engine's polls.
        for (const Transaction& t : sim.Log()) {
            if (t.comando == 1) writes.push_back(t);
        }
        // The extra one is the clock: three writes for format 10, two for format 11. This is an
        // ASSERT because the indexing and back() below rely on the count.
        ASSERT_EQ(writes.size(), c.writes.size() + 1);
        for (std::size_t i = 0; i < c.writes.size(); ++i) {
            EXPECT_EQ(writes[i].direccion, c.writes[i].first);
            EXPECT_EQ(writes[i].datos, std::vector<uint8_t>(c.writes[i].second, 0));
        }
        // The clock has to be the last write, after the zeroing.
        const Transaction& clock = writes.back();
        EXPECT_EQ(clock.direccion, Address::Clock);
        ASSERT_EQ(clock.datos.size(), 4u);
        uint32_t set = 0;
        std::memcpy(&set, clock.datos.data(), 4);
        EXPECT_GE(set, before);
        EXPECT_LE(set, after);

        // Only the description is erased; the data stay where they were.
        EXPECT_EQ(sim.memory().Read(Address::RegStatus, sizeof(strRegSaveSts)), status);
        EXPECT_EQ(sim.memory().Read(Address::OdsHeaders, 170), ods);
        if (c.format <= 10) {
            // The host's copies are zeroed along with the instrument's, so the buffers do not go
            // on showing an index and header that are gone.
            EXPECT_TRUE(AllZero(Recorder().m_AnlIdx));
            EXPECT_TRUE(AllZero(Recorder().m_RegHdr));
        } else {
            // From format 11 on the index stays in the instrument as it was; the contents word
            // alone marks the recorder as empty.
            EXPECT_EQ(sim.memory().Read(Address::AnlIndex, sizeof(strAnlSdIdx)), index);
            EXPECT_EQ(sim.memory().RecorderContents(), 0);
        }
        // Ties the two calls together: what the erase writes is exactly what the clear test takes
        // as empty, in both formats.
        EXPECT_EQ(LMRService::FdrClearTest(), EResult::FdrEmpty);
    }
}

TEST_F(RecorderClearErase, FailedTransactionEndsWithComErrAndUndoesNothing) {
    Connect();
    LoadBuiltIn(10);
    // The erase's second write fails: the index is already zero, the clock is not set.
    sim.InjectFaultWhen(Fault::BadChecksum, [](const Transaction& t) {
        // Matches only the write to the header, so the index write before it goes through and the
        // failure falls in the middle of the erase.
        return t.comando == 1 && t.direccion == Address::RegHeader;
    });
    sim.ClearLog();
    EXPECT_EQ(LMRService::FdrErase(), EResult::ComErr);
    // Nothing restores the index after the failure, so a caller that gets ComErr may be left with
    // a half-erased recorder.
    EXPECT_TRUE(AllZero(sim.memory().Get<strAnlSdIdx>(Address::AnlIndex)));
    for (const Transaction& t : sim.Log()) EXPECT_FALSE(t.comando == 1 && t.direccion == Address::Clock);

    LoadBuiltIn(11);
    sim.InjectFaultWhen(Fault::BadChecksum, [](const Transaction& t) {
        // Fails the read that decides the verdict for format 11. The result has to be ComErr, as a
        // word that could not be read must not pass for an empty recorder.
        return t.comando == 0 && t.direccion == Address::RecorderContents;
    });
    EXPECT_EQ(LMRService::FdrClearTest(), EResult::ComErr);
}

TEST_F(RecorderClearErase, WithoutAnInstrumentBothAreComErr) {
    // Connect() is not called here, so both calls have to report the absent link by themselves.
    sim.Unplug();
    EXPECT_EQ(LMRService::FdrClearTest(), EResult::ComErr);
    EXPECT_EQ(LMRService::FdrErase(), EResult::ComErr);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
