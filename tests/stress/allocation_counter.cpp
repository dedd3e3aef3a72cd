// The test program's global operator new and delete, every form, over malloc and free, counting
// the allocations of threads that asked for it. Not built into a sanitizer build, whose runtime
// has its own.
#include "stress/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace Corvane::Lumera::Testing {
namespace {

thread_local bool t_counting = false;
std::atomic<int64_t> g_counted{0};

}  // namespace

void CountAllocationsOnThisThread(bool on) { t_counting = on; }
int64_t CountedAllocations() { return g_counted.load(); }
void ResetCountedAllocations() { g_counted.store(0); }

#ifndef LUMERA_TEST_SANITIZED
namespace {

constexpr std::size_t kPlain = alignof(std::max_align_t);
std::size_t Aligned(std::align_val_t a) { return static_cast<std::size_t>(a); }

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
    if (t_counting) ++g_counted;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    return ::posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = Allocate(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace
#endif

}  // namespace Corvane::Lumera::Testing

#ifndef LUMERA_TEST_SANITIZED
using Corvane::Lumera::Testing::Allocate;
using Corvane::Lumera::Testing::AllocateOrThrow;
using Corvane::Lumera::Testing::Aligned;
using Corvane::Lumera::Testing::kPlain;

void* operator new(std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, Aligned(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, Aligned(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, Aligned(a)); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, Aligned(a)); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
#endif
