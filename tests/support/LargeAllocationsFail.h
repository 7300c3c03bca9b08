#pragma once

// While one lives, every allocation through operator new larger than its bound fails with
// std::bad_alloc, as the largest ones fail first on a machine whose memory runs out: for the
// tests of what the program does when memory runs out at one step and not at the others. The
// test program that uses it links LargeAllocationsFail.cpp, which replaces operator new.
#include <cstddef>

class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(std::size_t bytes);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;

private:
    std::size_t before_;
};
