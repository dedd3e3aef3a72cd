#include "support/service_fixture.h"

#include "support/test_device.h"

namespace Corvane::Lumera::Testing {

void ServiceTest::SetUp() { LMRService::SetDevicePath(StartTestDevice(sim)); }

void ServiceTest::TearDown() {
    LMRService::End();
    EXPECT_TRUE(LMRService::WaitEnded(10'000));
    StopTestDevice(sim);
}

void ServiceTest::StartAndConnect() {
    LMRService::Init();
    ASSERT_TRUE(events.WaitFor("OnConnected")) << "the service did not connect to the simulator";
}

bool ServiceTest::WaitFinish(const std::string& finishEvent, int count) {
    return events.WaitFor(finishEvent, count);
}

}  // namespace Corvane::Lumera::Testing
