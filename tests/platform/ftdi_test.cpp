// The FT_* calls over a real pseudo-terminal: the test plays the device on the master.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "line_probe.h"
#include "platform/ftdi.h"
#include "pty_pair.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace Corvane::Lumera {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using PlatformTest::EveryByte;
using PlatformTest::PtyPair;
using PlatformTest::ReadLine;

class FtdiOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        FtSetDevicePath(pty.SlavePath());
        ASSERT_EQ(FT_Open(0, &h), FT_OK);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override {
        if (h != nullptr) {
            EXPECT_EQ(FT_Close(h), FT_OK);
        }
    }

    // The settings the connection engine applies at every opening.
    void ConfigureAsTheLink() {
        ASSERT_EQ(FT_SetBaudRate(h, 230400), FT_OK);
        ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        ASSERT_EQ(FT_SetTimeouts(h, 500, 500), FT_OK);
        ASSERT_EQ(FT_SetLatencyTimer(h, 2), FT_OK);  // a pty has no timer: accepted, no change
        ASSERT_EQ(FT_SetUSBParameters(h, 4096, 4096), FT_OK);
    }

    std::string Read(uint32_t size, FT_STATUS expected = FT_OK) {
        std::string buffer(size, '\0');
        uint32_t received = 12345;
        EXPECT_EQ(FT_Read(h, buffer.data(), size, &received), expected);
        EXPECT_LE(received, size);
        buffer.resize(std::min(received, size));
        return buffer;
    }

    PtyPair pty;
    FT_HANDLE h = nullptr;
};

TEST_F(FtdiOverPty, TheLinkSettingsReachTheLineAndEveryByteCrossesUnchanged) {
    ConfigureAsTheLink();
    const auto line = ReadLine(pty.Master());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->outputRate, 230400u);
    EXPECT_EQ(line->inputRate, 230400u);
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_FALSE(line->twoStopBits);
    EXPECT_FALSE(line->parity);
    EXPECT_FALSE(line->hardwareFlowControl);
    EXPECT_FALSE(line->softwareFlowControl);
    EXPECT_TRUE(line->receiverOn);
    EXPECT_TRUE(line->modemLinesIgnored);
    EXPECT_TRUE(line->raw);

    // Raw mode: CR, LF, XON/XOFF, the interrupt and end-of-file characters all pass as data.
    const std::string bytes = EveryByte();
    uint32_t written = 0;
    ASSERT_EQ(FT_Write(h, bytes.data(), 256, &written), FT_OK);
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(pty.Receive(256), bytes);

    ASSERT_TRUE(pty.Send(bytes));
    EXPECT_EQ(Read(256), bytes);
}

TEST_F(FtdiOverPty, AReadThatTimesOutReturnsOkWithTheBytesThatCame) {
    ASSERT_EQ(FT_SetTimeouts(h, 200, 200), FT_OK);
    ASSERT_TRUE(pty.Send("abc"));
    const auto start = Clock::now();
    EXPECT_EQ(Read(10), "abc");
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 10s);

    // Nothing at all is a timeout too, not an error.
    EXPECT_EQ(Read(4), "");
}

TEST_F(FtdiOverPty, AZeroReadTimeoutTakesWhatIsThereWithoutWaiting) {
    ASSERT_EQ(FT_SetTimeouts(h, 0, 0), FT_OK);
    EXPECT_EQ(Read(8), "");
    ASSERT_TRUE(pty.Send("xyz"));
    // The bytes reach the slave's queue shortly after the master's write returns.
    std::string got;
    EXPECT_TRUE(Testing::WaitUntil([&] {
        got += Read(3 - static_cast<uint32_t>(got.size()));
        return got.size() == 3;
    }));
    EXPECT_EQ(got, "xyz");
}

TEST_F(FtdiOverPty, AReadCompletesAsSoonAsTheCountHasCome) {
    ASSERT_EQ(FT_SetTimeouts(h, 60'000, 500), FT_OK);
    std::thread device([this] {
        // The reply comes in pieces, as a USB adapter delivers it.
        pty.Send("hel");
        std::this_thread::yield();
        pty.Send("lo");
    });
    const auto start = Clock::now();
    EXPECT_EQ(Read(5), "hello");
    EXPECT_LT(Clock::now() - start, 30s);
    device.join();
}

TEST_F(FtdiOverPty, AWriteThatTimesOutReturnsOkWithTheCountWritten) {
    // The master reads nothing, so the pseudo-terminal's buffers fill up and the write waits.
    ASSERT_EQ(FT_SetTimeouts(h, 100, 100), FT_OK);
    const std::string big(1 << 20, 'x');
    uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_EQ(FT_Write(h, big.data(), static_cast<uint32_t>(big.size()), &written), FT_OK);
    const auto elapsed = Clock::now() - start;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_GE(elapsed, 100ms);
    EXPECT_LT(elapsed, 10s);
}

TEST_F(FtdiOverPty, AnyBitRateReachesTheLine) {
    for (uint32_t rate : {3'000'000u, 230'400u, 250'000u, 12'000'000u, 300u}) {
        ASSERT_EQ(FT_SetBaudRate(h, rate), FT_OK) << rate;
        const auto line = ReadLine(pty.Master());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->outputRate, rate);
        EXPECT_EQ(line->inputRate, rate);
    }
    EXPECT_EQ(FT_SetBaudRate(h, 0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(FT_SetBaudRate(h, 12'000'001), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(ReadLine(pty.Master())->outputRate, 300u);  // a refused rate changes nothing
}

TEST_F(FtdiOverPty, DataCharacteristicsReachTheLineAndKeepTheRate) {
    // A pseudo-terminal has no wire: the kernel keeps it at 8 bits without parity whatever it is
    // told, so only the stop bits and the odd/even choice can be seen on it.
    ASSERT_EQ(FT_SetBaudRate(h, 3'000'000), FT_OK);
    struct Case {
        uint8_t bits, stop, parity;
        bool twoStopBits, oddParity;
    };
    const Case cases[] = {{FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN, true, false},
                          {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_ODD, false, true},
                          {FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_ODD, true, true},
                          {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE, false, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(FT_SetDataCharacteristics(h, c.bits, c.stop, c.parity), FT_OK);
        const auto line = ReadLine(pty.Master());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->twoStopBits, c.twoStopBits);
        EXPECT_EQ(line->oddParity, c.oddParity);
        EXPECT_EQ(line->outputRate, 3'000'000u);
        EXPECT_TRUE(line->raw);
    }
}

TEST_F(FtdiOverPty, AFreshOpeningStartsWithEmptyQueuesAndDefaultSettings) {
    // A half-received reply of an earlier conversation, and changed settings.
    ASSERT_EQ(FT_SetBaudRate(h, 3'000'000), FT_OK);
    ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_ODD), FT_OK);
    ASSERT_EQ(FT_Close(h), FT_OK);
    h = nullptr;
    ASSERT_TRUE(pty.Send("stale reply"));

    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    const auto line = ReadLine(pty.Master());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->outputRate, 9600u);
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_FALSE(line->parity);
    EXPECT_FALSE(line->twoStopBits);
    ASSERT_EQ(FT_SetTimeouts(h, 100, 100), FT_OK);
    EXPECT_EQ(Read(11), "");

    ASSERT_TRUE(pty.Send("fresh"));
    EXPECT_EQ(Read(5), "fresh");
}

TEST_F(FtdiOverPty, AClosedMasterMakesEveryTransferFailAtOnce) {
    ASSERT_EQ(FT_SetTimeouts(h, 30'000, 30'000), FT_OK);
    pty.CloseMaster();
    const auto start = Clock::now();
    Read(10, FT_IO_ERROR);
    uint32_t written = 99;
    EXPECT_EQ(FT_Write(h, "abc", 3, &written), FT_IO_ERROR);
    EXPECT_EQ(written, 0u);
    Read(1, FT_IO_ERROR);  // and it stays failed
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_NE(FT_SetBaudRate(h, 230400), FT_OK);
}

TEST_F(FtdiOverPty, AMasterClosedWhileAReadWaitsEndsTheRead) {
    ASSERT_EQ(FT_SetTimeouts(h, 60'000, 60'000), FT_OK);
    FT_STATUS status = FT_OK;
    const auto start = Clock::now();
    std::thread reader([&] {
        char buffer[16];
        uint32_t received = 0;
        status = FT_Read(h, buffer, sizeof buffer, &received);
    });
    pty.CloseMaster();  // before or during the wait: the read fails either way, without hanging
    reader.join();
    EXPECT_EQ(status, FT_IO_ERROR);
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST_F(FtdiOverPty, ADeviceIsOpenedByOneHandleAtATime) {
    FT_HANDLE second = nullptr;
    EXPECT_EQ(FT_Open(0, &second), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(second, nullptr);
    ASSERT_EQ(FT_Close(h), FT_OK);
    h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
}

TEST_F(FtdiOverPty, ArgumentsOutsideTheDriverValuesAreRefused) {
    EXPECT_EQ(FT_SetDataCharacteristics(h, 6, FT_STOP_BITS_1, FT_PARITY_NONE),
              FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(h, FT_BITS_8, 1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, 5), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetLatencyTimer(h, 0), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetLatencyTimer(h, 1), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetLatencyTimer(h, 255), FT_OK);
    for (uint32_t size : {0u, 32u, 63u, 100u, 4097u, 65600u, 131072u}) {
        EXPECT_EQ(FT_SetUSBParameters(h, size, 4096), FT_INVALID_PARAMETER) << size;
        EXPECT_EQ(FT_SetUSBParameters(h, 4096, size), FT_INVALID_PARAMETER) << size;
    }
    EXPECT_EQ(FT_SetUSBParameters(h, 64, 65536), FT_OK);

    char buffer[4];
    uint32_t count = 0;
    EXPECT_EQ(FT_Read(h, buffer, 4, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Read(h, nullptr, 4, &count), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(h, buffer, 4, nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Write(h, nullptr, 4, &count), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_Read(h, nullptr, 0, &count), FT_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(FT_Open(0, nullptr), FT_INVALID_PARAMETER);

    // None of it disturbed the line.
    const auto line = ReadLine(pty.Master());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->dataBits, 8);
    EXPECT_FALSE(line->parity);
}

TEST_F(FtdiOverPty, NullAndClosedHandlesAreRefused) {
    ASSERT_EQ(FT_Close(h), FT_OK);
    for (FT_HANDLE bad : {static_cast<FT_HANDLE>(nullptr), h}) {
        char buffer[4] = {};
        uint32_t count = 0;
        EXPECT_EQ(FT_SetBaudRate(bad, 230400), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetDataCharacteristics(bad, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                  FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetTimeouts(bad, 500, 500), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetLatencyTimer(bad, 2), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_SetUSBParameters(bad, 4096, 4096), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_Write(bad, buffer, 4, &count), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_Read(bad, buffer, 4, &count), FT_INVALID_HANDLE);
        EXPECT_EQ(FT_Close(bad), FT_INVALID_HANDLE);
    }
    h = nullptr;
}

TEST(FtdiDevicePath, ASymbolicLinkIsResolvedAgainAtEachOpening) {
    PtyPair first;
    PtyPair second;
    Testing::TempDir dir;
    const std::filesystem::path link = dir.path() / "instrument";
    std::filesystem::create_symlink(first.SlavePath(), link);
    FtSetDevicePath(link.string());
    EXPECT_EQ(FtDevicePath(), link.string());
    EXPECT_EQ(FtFindDevice(0), first.SlavePath());

    auto sayThrough = [](PtyPair& pty, const std::string& text) {
        FT_HANDLE h = nullptr;
        ASSERT_EQ(FT_Open(0, &h), FT_OK);
        uint32_t written = 0;
        EXPECT_EQ(FT_Write(h, text.data(), static_cast<uint32_t>(text.size()), &written), FT_OK);
        EXPECT_EQ(pty.Receive(text.size()), text);
        EXPECT_EQ(FT_Close(h), FT_OK);
    };
    sayThrough(first, "one");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.SlavePath(), link);
    EXPECT_EQ(FtFindDevice(0), second.SlavePath());
    sayThrough(second, "two");
}

TEST(FtdiDevicePath, ANamedPathThatLeadsNowhereIsNotFound) {
    Testing::TempDir dir;
    const std::filesystem::path dangling = dir.path() / "dangling";
    std::filesystem::create_symlink(dir.path() / "gone", dangling);
    for (const std::string& path :
         {std::string("/nonexistent/lumera-device"), dangling.string()}) {
        FtSetDevicePath(path);
        EXPECT_EQ(FtFindDevice(0), "");
        FT_HANDLE h = reinterpret_cast<FT_HANDLE>(&dir);
        EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND) << path;
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_EQ(FtFindDevice(-1), "");
}

TEST(FtdiDevicePath, AFileThatIsNotATerminalIsNotOpened) {
    Testing::TempDir dir;
    const std::string file = dir / "plain";
    std::ofstream(file) << "not a tty";
    FtSetDevicePath(file);
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(h, nullptr);
}

TEST(FtdiDevicePath, MayBeNamedWhileAnotherThreadOpens) {
    PtyPair pty;
    std::atomic<bool> done{false};
    std::thread namer([&] {
        for (int i = 0; i < 500; ++i) FtSetDevicePath(i % 2 ? pty.SlavePath() : "/nonexistent/x");
        done = true;
    });
    while (!done) {
        FT_HANDLE h = nullptr;
        const FT_STATUS status = FT_Open(0, &h);
        EXPECT_TRUE(status == FT_OK || status == FT_DEVICE_NOT_FOUND) << status;
        if (status == FT_OK) {
            EXPECT_EQ(FT_Close(h), FT_OK);
        }
        const std::string path = FtDevicePath();
        EXPECT_TRUE(path.empty() || path == pty.SlavePath() || path == "/nonexistent/x") << path;
    }
    namer.join();
}

}  // namespace
}  // namespace Corvane::Lumera
