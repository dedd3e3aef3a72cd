// A started simulator and a host port opened on its device path at 230400 bit/s.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "host_port.h"
#include "simulator.h"
#include "support/wait.h"
#include "wire.h"

namespace Corvane::Lumera::Testing {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        port = std::make_unique<HostPort>(sim.DevicePath());
        ASSERT_TRUE(port->IsOpen()) << "cannot open " << sim.DevicePath();
    }

    // Sends a request and takes `replyLength` bytes back (fewer when the deadline passes).
    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request, std::size_t replyLength,
                                  std::chrono::milliseconds deadline = kDeadline) {
        EXPECT_TRUE(port->Send(request));
        return port->Receive(replyLength, deadline);
    }

    // A read whose reply passed every check, or nothing.
    std::optional<std::vector<uint8_t>> Read(uint32_t address, uint16_t count) {
        const auto frame = Exchange(ReadRequest(address, count), count + 10u);
        if (frame.size() != count + 10u) return std::nullopt;
        const Reply r = ParseReply(frame);
        if (!r.checksumOk || r.comando != 0 || r.direccion != address || r.cantidad != count)
            return std::nullopt;
        return r.datos;
    }

    // A write whose acknowledgement passed every check.
    bool Write(uint32_t address, const std::vector<uint8_t>& data) {
        const auto frame = Exchange(WriteRequest(address, data), 10);
        if (frame.size() != 10) return false;
        const Reply r = ParseReply(frame);
        return r.checksumOk && r.comando == 1 && r.direccion == address && r.cantidad == data.size();
    }

    // Sends a request the simulator must not answer: once its log shows the request, unanswered,
    // a read of the identity must be answered with exactly its own reply (so no reply to the
    // first request was on its way). The request itself must not be an identity read.
    void ExpectUnanswered(const std::vector<uint8_t>& request) {
        const std::size_t before = sim.TransactionCount();
        ASSERT_TRUE(port->Send(request));
        ASSERT_TRUE(sim.WaitForTransactions(before + 1, kDeadline));
        EXPECT_FALSE(sim.Log()[before].answered);
        EXPECT_TRUE(Read(1, 34).has_value()) << "an answer to the unanswered request came";
    }

    Sim::Simulator sim;
    std::unique_ptr<HostPort> port;
};

}  // namespace Corvane::Lumera::Testing
