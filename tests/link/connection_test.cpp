// The connection engine with the service running against the simulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/link_state.h"
#include "link/memory_map.h"
#include "service/default_service.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;
using Sim::Transaction;

SlaveID Identity(int16_t maxData, int16_t firmware) {
    SlaveID id = Zeroed<SlaveID>();
    id.maxData = maxData;
    std::memcpy(id.hardwareName, "HW-NAME", 7);
    id.hardwareVersion = 7;
    std::memcpy(id.firmwareName, "FIRMWARE-12C", 12);  // fills the field: no NUL
    id.firmwareVersion = firmware;
    id.serialNumber = -5;
    return id;
}

bool IsWriteAt(const Transaction& t, uint32_t address) { return t.comando == 1 && t.direccion == address; }

using ConnectionTest = ServiceTest;

TEST_F(ConnectionTest, ConnectsWithTheSettingsAndOrderOfReads) {
    sim.SetIdentity(Identity(256, 29));
    sim.SetBattery(65535, 4000);
    StartAndConnect();
    EXPECT_TRUE(LMRService::Conectado());

    // Identity, then battery and clock; no rate switch below firmware 30.
    ASSERT_TRUE(sim.WaitForTransactions(4, kDeadline));
    const auto log = sim.Log();
    EXPECT_EQ(log[0].direccion, Address::Identity);
    EXPECT_EQ(log[1].direccion, Address::Battery);
    EXPECT_EQ(log[2].direccion, Address::Clock);
    EXPECT_EQ(log[3].direccion, Address::Battery);
    for (const auto& t : log) {
        EXPECT_FALSE(IsWriteAt(t, Address::BitRate));
        EXPECT_EQ(t.bitRate, 230400u);
    }

    auto ident = LMRService::Ident();
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(ident->HardwareName(), "HW-NAME");
    EXPECT_EQ(ident->FirmwareName(), "FIRMWARE-12C");
    EXPECT_EQ(ident->HardwareVersion(), 7);
    EXPECT_EQ(ident->FirmwareVersion(), 29);
    EXPECT_EQ(ident->SerialNumber(), -5);
    EXPECT_EQ(LMRService::BatCarga(), 65535);
    EXPECT_EQ(LMRService::BatTension(), 4000);
}

TEST_F(ConnectionTest, Firmware30SwitchesToTheFastRate) {
    sim.SetIdentity(Identity(502, 30));
    StartAndConnect();
    ASSERT_TRUE(sim.WaitForTransactions(4, kDeadline));
    const auto log = sim.Log();
    ASSERT_TRUE(IsWriteAt(log[1], Address::BitRate));
    uint32_t rate = 0;
    ASSERT_EQ(log[1].datos.size(), 4u);
    std::memcpy(&rate, log[1].datos.data(), 4);
    EXPECT_EQ(rate, 3'000'000u);
    EXPECT_EQ(log[1].bitRate, 230400u);
    EXPECT_EQ(log[2].direccion, Address::Battery);
    EXPECT_EQ(log[2].bitRate, 3'000'000u);
    EXPECT_TRUE(log[2].answered);
}

TEST_F(ConnectionTest, NegativeFirmwareCountsAsBelow30) {
    sim.SetIdentity(Identity(502, -30));
    StartAndConnect();
    for (const auto& t : sim.Log()) EXPECT_FALSE(IsWriteAt(t, Address::BitRate));
}

TEST_F(ConnectionTest, UnusableMaxDataNeverConnects) {
    sim.SetIdentity(Identity(0, 30));
    LMRService::Init();
    for (int16_t maxData : {int16_t{0}, int16_t{-1}, int16_t{503}}) {
        SCOPED_TRACE(maxData);
        sim.SetIdentity(Identity(maxData, 30));
        sim.ClearLog();
        // Several identification attempts, and never anything after them.
        ASSERT_TRUE(sim.WaitForTransactions(3, kDeadline));
        for (const auto& t : sim.Log()) EXPECT_EQ(t.direccion, Address::Identity);
        EXPECT_FALSE(LMRService::Conectado());
        EXPECT_EQ(CurrentMaxData(Link()), 0);
    }
    EXPECT_EQ(events.Count("OnConnected"), 0);
}

TEST_F(ConnectionTest, FirstBatteryOrClockReadFailingRaisesNoEvent) {
    sim.SetIdentity(Identity(100, 29));
    sim.InjectFault(Fault::NoAnswer, 1);  // first battery read
    sim.InjectFault(Fault::BadChecksum, 4);  // after a reopen: identity, battery, then the clock
    LMRService::Init();
    ASSERT_TRUE(events.WaitFor("OnConnected"));
    const auto all = events.All();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "OnConnected");
    EXPECT_EQ(events.Count("OnDisconnected"), 0);
    // The identity was read three times: one connection only after two failed attempts.
    const auto log = sim.Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const Transaction& t) { return t.direccion == Address::Identity; }),
              3);
}

TEST_F(ConnectionTest, UnplugDisconnectsAndReconnectsWithANewIdentity) {
    StartAndConnect();
    auto first = LMRService::Ident();
    ASSERT_NE(first, nullptr);

    sim.Unplug();
    ASSERT_TRUE(events.WaitFor("OnDisconnected"));
    EXPECT_FALSE(LMRService::Conectado());
    EXPECT_EQ(LMRService::Ident(), first);  // kept after the disconnection

    SlaveID other = Identity(200, 31);
    other.serialNumber = 999;
    sim.SetIdentity(other);
    sim.Plug();
    ASSERT_TRUE(events.WaitFor("OnConnected", 2));
    auto second = LMRService::Ident();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->SerialNumber(), 999);
    EXPECT_EQ(first->SerialNumber(), 12345);  // the object the host kept is unchanged
    EXPECT_EQ(CurrentMaxData(Link()), 200);
    const auto all = events.All();
    EXPECT_EQ(all, (std::vector<std::string>{"OnConnected", "OnDisconnected", "OnConnected"}));
}

TEST_F(ConnectionTest, FailedPollDisconnects) {
    StartAndConnect();
    sim.InjectFaultWhen(Fault::WrongAddress, [](const Transaction&) { return true; });
    ASSERT_TRUE(events.WaitFor("OnDisconnected"));
    ASSERT_TRUE(events.WaitFor("OnConnected", 2));
}

TEST_F(ConnectionTest, EndWhileConnectedDisconnectsAndFinishes) {
    StartAndConnect();
    LMRService::End();
    LMRService::End();  // a second End changes nothing
    ASSERT_TRUE(LMRService::WaitEnded(10'000));
    EXPECT_EQ(events.Count("OnDisconnected"), 1);
    EXPECT_FALSE(LMRService::Conectado());
    // The device was closed: the simulator sees no more polls.
    const auto served = sim.TransactionCount();
    EXPECT_FALSE(sim.WaitForTransactions(served + 1, std::chrono::milliseconds(700)));
}

TEST_F(ConnectionTest, EndWhileSearchingRaisesNothing) {
    sim.Unplug();
    LMRService::Init();
    LMRService::End();
    ASSERT_TRUE(LMRService::WaitEnded(10'000));
    EXPECT_TRUE(events.All().empty());
    sim.Plug();
}

TEST_F(ConnectionTest, ThrowingConnectionHandlersAreContained) {
    int calls = 0;
    const LMRService::EventHandler thrower(calls, [&] {
        ++calls;
        throw std::runtime_error("host handler failed");
    });
    LMRService::add_OnConnected(thrower);
    LMRService::add_OnDisconnected(thrower);
    StartAndConnect();
    sim.Unplug();
    ASSERT_TRUE(events.WaitFor("OnDisconnected"));
    sim.Plug();
    ASSERT_TRUE(WaitUntil([&] { return LMRService::Conectado(); }));
    LMRService::remove_OnConnected(thrower);
    LMRService::remove_OnDisconnected(thrower);
}

TEST_F(ConnectionTest, StateBeforeTheFirstConnection) {
    sim.Unplug();
    LMRService::Init();
    EXPECT_EQ(LMRService::Ident(), nullptr);
    EXPECT_FALSE(LMRService::Conectado());
    EXPECT_EQ(LMRService::BatCarga(), 0);
    EXPECT_EQ(LMRService::Fecha(), DateTime::FromCalendar(2000, 1, 1));
    EXPECT_FALSE(LMRService::AjustarFecha());
    sim.Plug();
}

TEST_F(ConnectionTest, AjustarFechaWritesTheHostClock) {
    sim.SetClockOffset(-1'000'000);
    StartAndConnect();
    ASSERT_TRUE(LMRService::AjustarFecha());
    const auto log = sim.Log();
    auto it = std::find_if(log.begin(), log.end(), [](const Transaction& t) { return IsWriteAt(t, Address::Clock); });
    ASSERT_NE(it, log.end());
    uint32_t written = 0;
    std::memcpy(&written, it->datos.data(), 4);
    // time() reads a coarse clock that may lag the one the library wrote by a tick, so near a
    // second boundary the written value can be a second ahead of it.
    const auto now = static_cast<int64_t>(time(nullptr) - 946684800);
    const int64_t behind = now - static_cast<int64_t>(written);
    EXPECT_GE(behind, -1);
    EXPECT_LE(behind, 2);
    // The next clock poll reads the new value back.
    ASSERT_TRUE(WaitUntil([&] {
        return LMRService::Fecha().Ticks() / DateTime::TicksPerSecond - 63082281600 >= written;
    }));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
