// Automatic-reset events between real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/event.h"
#include "support/wait.h"

namespace Corvane::Lumera {
namespace {

using namespace std::chrono_literals;

TEST(AutoResetEvent, ASetLatchesUntilOneWaitTakesIt) {
    AutoResetEvent event;
    EXPECT_FALSE(event.TryWait());
    event.Set();
    event.Set();  // a latch, not a count
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());

    AutoResetEvent signalled(true);
    EXPECT_TRUE(signalled.WaitFor(0ms));
    EXPECT_FALSE(signalled.WaitFor(0ms));
}

TEST(AutoResetEvent, AWaitForWithoutASetTimesOut) {
    AutoResetEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.WaitFor(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds::min()));  // a negative wait: no wait
}

TEST(AutoResetEvent, ASetWhileWaitingWakesTheWaiter) {
    AutoResetEvent event;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        event.Wait();
        woke = true;
    });
    event.Set();
    EXPECT_TRUE(Testing::WaitUntil([&] { return woke.load(); }));
    waiter.join();
    EXPECT_FALSE(event.TryWait());  // the waiter took the signal
}

TEST(AutoResetEvent, EachSetReleasesOneWaiter) {
    AutoResetEvent event;
    std::atomic<int> released{0};
    std::atomic<int> waiting{0};
    auto waiter = [&] {
        ++waiting;
        ASSERT_TRUE(event.WaitFor(std::chrono::milliseconds(Testing::kDeadline)));
        ++released;
    };
    std::thread first(waiter);
    std::thread second(waiter);
    ASSERT_TRUE(Testing::WaitUntil([&] { return waiting == 2; }));

    event.Set();
    EXPECT_TRUE(Testing::WaitUntil([&] { return released >= 1; }));
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(event.TryWait());  // the released waiter took the signal, none is left over

    event.Set();
    EXPECT_TRUE(Testing::WaitUntil([&] { return released == 2; }));
    first.join();
    second.join();
    EXPECT_FALSE(event.TryWait());
}

TEST(SignalAndWait, TwoThreadsTakeTurnsWithoutLosingASignal) {
    AutoResetEvent ping;
    AutoResetEvent pong;
    constexpr int kRounds = 2000;
    std::atomic<int> served{0};
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!ping.WaitFor(std::chrono::milliseconds(Testing::kDeadline))) return;
            ++served;
            pong.Set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        SignalAndWait(ping, pong);
        EXPECT_EQ(served, i + 1);
    }
    partner.join();
    EXPECT_FALSE(ping.TryWait());
    EXPECT_FALSE(pong.TryWait());
}

TEST(SignalAndWait, ASignalGivenBeforeTheWaitIsKept) {
    AutoResetEvent start;
    AutoResetEvent idle(true);  // already signalled: the wait returns at once
    SignalAndWait(start, idle);
    EXPECT_TRUE(start.TryWait());
    EXPECT_FALSE(idle.TryWait());
}

}  // namespace
}  // namespace Corvane::Lumera
