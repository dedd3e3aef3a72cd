// The line settings of a tty as the kernel holds them, read independently of the code under
// test. On a pseudo-terminal's master they are the slave's settings.
#pragma once

#include <cstdint>
#include <optional>

namespace Corvane::Lumera::PlatformTest {

struct LineView {
    uint32_t inputRate = 0;
    uint32_t outputRate = 0;
    int dataBits = 0;
    bool twoStopBits = false;
    bool parity = false;
    bool oddParity = false;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    bool receiverOn = false;
    bool modemLinesIgnored = false;
    bool raw = false;  // no line editing, echo, signals or output processing
};

std::optional<LineView> ReadLine(int fd);

}  // namespace Corvane::Lumera::PlatformTest
