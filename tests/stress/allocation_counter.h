// Counting the allocations a thread makes through the global operator new, in a window the test
// opens and closes on that thread. The test program replaces every form of operator new and
// delete (allocation_counter.cpp); a sanitizer build keeps the sanitizer's own allocator, counts
// nothing and says so (kAllocationsCounted), so tests then run their paths without asserting.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMERA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LUMERA_TEST_SANITIZED 1
#endif
#endif

namespace Corvane::Lumera::Testing {

#ifdef LUMERA_TEST_SANITIZED
inline constexpr bool kAllocationsCounted = false;
#else
inline constexpr bool kAllocationsCounted = true;
#endif

// Starts or stops counting on the calling thread (for instance from an event handler, to count
// on the thread that raises it).
void CountAllocationsOnThisThread(bool on);
// Allocations counted on every thread since the last reset.
int64_t CountedAllocations();
void ResetCountedAllocations();

// A window on the calling thread: counts from construction to Close or destruction.
class AllocationWindow {
public:
    AllocationWindow() {
        start_ = CountedAllocations();
        CountAllocationsOnThisThread(true);
    }
    ~AllocationWindow() { CountAllocationsOnThisThread(false); }
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    // Stops counting; the allocations counted in the window (on any thread) since it opened.
    int64_t Close() {
        CountAllocationsOnThisThread(false);
        return CountedAllocations() - start_;
    }

private:
    int64_t start_ = 0;
};

}  // namespace Corvane::Lumera::Testing
