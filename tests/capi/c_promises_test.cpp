// What lumera.h promises a C host and the C++ facade already gave: LUMERA_DEVICE when no
// device is named, whole instrument names, replacement dates refused as lmr refuses them, the
// device's state and list, the trace and the library's version.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/wire_records.h"
#include "lumera/Version.h"
#include "lumera/lumera.h"
#include "lumera_version.h"
#include "support/fake_system.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

// ---- lumera_set_device_path(NULL) and ("") pick up LUMERA_DEVICE ----

class CDevicePath : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { sim.Start(); }
    void TearDown() override {
        lumera_end();
        EXPECT_EQ(lumera_wait_ended(10'000), 1);
        sim.Stop();
        ::unsetenv("LUMERA_DEVICE");
    }
    Sim::Simulator sim;
};

TEST_P(CDevicePath, NoDeviceNamedTakesLumeraDevice) {
    ASSERT_EQ(::setenv("LUMERA_DEVICE", sim.DevicePath().c_str(), 1), 0);
    lumera_set_device_path(GetParam());
    lumera_init();
    EXPECT_TRUE(WaitUntil([] { return lumera_connected() == 1; }))
        << "LUMERA_DEVICE was not opened";
}

INSTANTIATE_TEST_SUITE_P(NullAndEmpty, CDevicePath, ::testing::Values(nullptr, ""),
                         [](const auto& p) { return p.param == nullptr ? "Null" : "Empty"; });

// ---- The identity's names whole, however long their UTF-8 ----

using CInterfaceState = ServiceTest;

TEST_F(CInterfaceState, IdentNamesHoldTwelveEuroSigns) {
    SlaveID id = sim.Identity();
    std::memset(id.hardwareName, 0x80, sizeof id.hardwareName);  // 12 x "€", 36 bytes of UTF-8
    std::memset(id.firmwareName, 0x80, sizeof id.firmwareName);
    sim.SetIdentity(id);
    StartAndConnect();
    lumera_ident ident;
    ASSERT_EQ(lumera_ident_get(&ident), 1);
    std::string euros;
    for (int i = 0; i < 12; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(ident.hardware_name, euros);
    EXPECT_EQ(ident.firmware_name, euros);
    EXPECT_EQ(sizeof ident.hardware_name, std::size_t{LUMERA_NAME_MAX} + 1);
}

// ---- The device's state, its latency timer and the trace ----

TEST_F(CInterfaceState, DeviceStateAndTraceAsTheFacadeGivesThem) {
    const std::string trace = dir / "link.trace";
    char why[256] = "untouched";
    ASSERT_EQ(lumera_start_trace(trace.c_str(), why, sizeof why), 1);
    StartAndConnect();
    EXPECT_EQ(lumera_device_error_get(), LUMERA_DEVICE_NONE);
    char text[64] = "x";
    EXPECT_EQ(lumera_device_error_text(text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(lumera_latency_timer(), -1);  // a pseudo-terminal has none
    EXPECT_EQ(lumera_set_clock(), 1);
    EXPECT_EQ(lumera_stop_trace(), 1);
    std::ifstream in(trace);
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_NE(lines.str().find(" write address=0x"), std::string::npos) << lines.str();

    // A trace that cannot be opened says why.
    const std::string nowhere = dir / "missing/link.trace";
    EXPECT_EQ(lumera_start_trace(nowhere.c_str(), why, sizeof why), 0);
    EXPECT_NE(std::string(why).find("missing/link.trace"), std::string::npos) << why;
    EXPECT_EQ(lumera_start_trace(nullptr, nullptr, 0), 0);
}

TEST(CInterfaceDevice, ErrorOfAFolderNamedAsDeviceWithItsText) {
    TempDir dir;
    lumera_set_device_path(dir.path().c_str());
    lumera_init();
    EXPECT_TRUE(WaitUntil([] { return lumera_device_error_get() != LUMERA_DEVICE_NONE; }));
    const lumera_device_error error = lumera_device_error_get();
    EXPECT_STREQ(lumera_device_error_name(error), "NotATerminal");
    const std::string expected = LMRService::DeviceErrorText();
    char text[512];
    EXPECT_EQ(lumera_device_error_text(text, sizeof text), expected.size());
    EXPECT_EQ(text, expected);
    char small[8];
    EXPECT_EQ(lumera_device_error_text(small, sizeof small), expected.size());
    EXPECT_EQ(std::string(small), expected.substr(0, 7));  // cut to fit, terminated
    EXPECT_STREQ(lumera_device_error_name(99), "EDeviceError(?)");
    lumera_end();
    EXPECT_EQ(lumera_wait_ended(10'000), 1);
}

TEST(CInterfaceDevice, ListsTheBridgesPresent) {
    FakeSystem sys;
    FakeBridge bridge;
    sys.Add(bridge);
    ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", sys.Root().c_str(), 1), 0);
    lumera_device_list* list = lumera_devices();
    ::unsetenv("LUMERA_SYSTEM_ROOT");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    const lumera_device_info& d = list->devices[0];
    EXPECT_EQ(std::string(d.path), sys.DevicePath(bridge).string());
    EXPECT_EQ(std::string(d.by_id), sys.ById(bridge).string());
    EXPECT_STREQ(d.vendor_id, "0403");
    EXPECT_STREQ(d.product_id, "6001");
    EXPECT_STREQ(d.serial_number, "A5XK3RJT");
    EXPECT_STREQ(d.product, "FT232R USB UART");
    EXPECT_STREQ(d.manufacturer, "FTDI");
    EXPECT_EQ(d.latency_timer_ms, 16);
    EXPECT_EQ(d.held, 0);
    EXPECT_STREQ(d.held_by, "");
    lumera_device_list_free(list);
    lumera_device_list_free(nullptr);

    FakeSystem none;
    ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", none.Root().c_str(), 1), 0);
    list = lumera_devices();
    ::unsetenv("LUMERA_SYSTEM_ROOT");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->devices, nullptr);
    lumera_device_list_free(list);
}

TEST(CInterfaceVersion, IsTheLibrarysVersion) {
    EXPECT_STREQ(lumera_version(), LibraryVersion());
    EXPECT_STREQ(lumera_version(), LUMERA_VERSION);  // the project's, from the build
}

// ---- Replacement dates: what the files cannot hold is refused, with lmr's words ----

struct DateCase {
    const char* title;
    lumera_upload upload;
    lumera_datetime date;
    bool stored;
    const char* why;  // a part of the refusal
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.title; }

class CUploadDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(CUploadDate, IsStoredOnlyWhenTheFilesHoldIt) {
    ASSERT_EQ(::setenv("TZ", "UTC", 1), 0);
    ::tzset();
    const DateCase& c = GetParam();
    char why[512] = "";
    EXPECT_EQ(lumera_upload_set_date_for(c.upload, &c.date, why, sizeof why), c.stored ? 1 : 0);
    if (c.stored) {
        EXPECT_STREQ(why, "");
    } else {
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
}

constexpr lumera_upload kRoute = LUMERA_UPLOAD_ROUTE;
constexpr lumera_upload kRecorder = LUMERA_UPLOAD_RECORDER;

INSTANTIATE_TEST_SUITE_P(
    Dates, CUploadDate,
    ::testing::Values(
        DateCase{"Route2024", kRoute, {2024, 5, 6, 10, 0, 0}, true, ""},
        DateCase{
            "Route1999",
            kRoute,
            {1999, 12, 31, 23, 0, 0},
            false,
            "1999-12-31 23:00:00 cannot be stored: the route upload file holds only dates from "
            "2000-01-01 00:00:01 to 2136-02-07 06:28:15 UTC"},
        DateCase{"RouteEpochItself", kRoute, {2000, 1, 1, 0, 0, 0}, false, "2000-01-01 00:00:01"},
        DateCase{"Route2136", kRoute, {2136, 2, 7, 6, 28, 15}, true, ""},
        DateCase{"RecorderEpoch", kRecorder, {2000, 1, 1, 0, 0, 0}, true, ""},
        DateCase{
            "Recorder2107",
            kRecorder,
            {2107, 1, 1, 0, 0, 0},
            false,
            "2107-01-01 00:00:00 cannot be stored: the recorder upload's files hold only dates "
            "from 2000-01-01 00:00:00 to 2106-02-07 06:28:15 UTC"},
        DateCase{
            "Recorder1990", kRecorder, {1990, 1, 1, 0, 0, 0}, false, "1990-01-01 00:00:00 cannot"},
        DateCase{"MonthThirteen",
                 kRecorder,
                 {2024, 13, 1, 0, 0, 0},
                 false,
                 "2024-13-01 00:00:00 is no calendar date"},
        DateCase{"SecondSixty", kRoute, {2024, 5, 6, 10, 0, 60}, false, "is no calendar date"}),
    [](const auto& p) { return std::string(p.param.title); });

TEST(CUploadDateBoth, RefusesWhatEitherUploadCannotHold) {
    const lumera_datetime fine{2024, 5, 6, 10, 0, 0}, late{2107, 1, 1, 0, 0, 0},
        early{1990, 1, 1, 0, 0, 0};
    EXPECT_EQ(lumera_upload_set_date(&fine), 1);
    EXPECT_EQ(lumera_upload_set_date(&late), 0);
    EXPECT_EQ(lumera_upload_set_date(&early), 0);
    EXPECT_EQ(lumera_upload_set_date(nullptr), 0);
    EXPECT_EQ(lumera_upload_set_date_for(LUMERA_UPLOAD_ROUTE, nullptr, nullptr, 0), 0);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
