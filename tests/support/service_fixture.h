// A test fixture with the simulated instrument on a real pseudo-terminal, named as device 0, and
// the service running in the test's own process (each test case runs in a process of its own).
// On Windows the instrument is a simulator the test's runner serves (support/test_device.h).
#pragma once

#include <gtest/gtest.h>

#include "lumera/LMRService.h"
#include "simulator.h"
#include "support/event_log.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace Corvane::Lumera::Testing {

using Service::EResult;
using Service::LMRService;

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Init, then wait for OnConnected.
    void StartAndConnect();
    // Waits for a job's finish event (counting from the start of the test).
    bool WaitFinish(const std::string& finishEvent, int count = 1);

    Sim::Simulator sim;
    EventLog events;
    TempDir dir;
};

}  // namespace Corvane::Lumera::Testing
