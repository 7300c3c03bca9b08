// operator new and delete replaced for the test program, so that LargeAllocationsFail can
// refuse the large allocations (LargeAllocationsFail.h). Both go to malloc and free, as the
// library's own do, so that a sanitizer sees each pair match.
#include "support/LargeAllocationsFail.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largestAllowed{SIZE_MAX};
} // namespace

LargeAllocationsFail::LargeAllocationsFail(std::size_t bytes)
    : before_(largestAllowed.exchange(bytes)) {}

LargeAllocationsFail::~LargeAllocationsFail() { largestAllowed = before_; }

void* operator new(std::size_t size) {
    if (size > largestAllowed.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
