// Each Instrument's device status is its own: two open at once see their own device, and one
// that cannot open its device tells its reason without touching the other's, nor the facade's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "lumera/Instrument.h"
#include "lumera/LMRService.h"
#include "simulator.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera::Testing {
namespace {

using namespace std::chrono_literals;

std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(InstrumentDeviceStatus, IsPerInstrument) {
    Sim::Simulator one, two;
    one.Start();
    two.Start();
    TempDir dir;

    Instrument first, second;
    ASSERT_EQ(first.Open(one.DevicePath(), 10s), Result::Ok);
    const std::string missing = dir / "no-such-device";
    EXPECT_EQ(second.Open(missing, 10s), Result::DeviceNotPresent);
    EXPECT_NE(second.Status().deviceErrorText.find(missing), std::string::npos);

    InstrumentStatus status = first.Status();
    EXPECT_EQ(status.deviceError, Service::EDeviceError::None);
    EXPECT_EQ(status.deviceErrorText, "");
    EXPECT_EQ(Canonical(status.device), Canonical(one.DevicePath()));
    EXPECT_EQ(Service::LMRService::DeviceError(), Service::EDeviceError::None);  // the facade's own

    ASSERT_EQ(second.Open(two.DevicePath(), 10s), Result::Ok);
    EXPECT_EQ(second.Status().deviceError, Service::EDeviceError::None);
    EXPECT_EQ(Canonical(second.Status().device), Canonical(two.DevicePath()));
    EXPECT_EQ(Canonical(first.Status().device), Canonical(one.DevicePath()));

    // Both work at once, each on its own simulator.
    EXPECT_EQ(first.SetClock(), Result::Ok);
    EXPECT_EQ(second.RecorderClearTest(), first.RecorderClearTest());
    first.Close();
    second.Close();
    two.Stop();
    one.Stop();
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
