// A system call made again while a signal interrupts it (EINTR).
#pragma once

#include <cerrno>

namespace Corvane::Lumera::Sim {

template <class Call>
auto RetryInterrupted(Call&& call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

}  // namespace Corvane::Lumera::Sim
