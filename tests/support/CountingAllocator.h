#pragma once

// Replaces the program's operator new and delete so that a test can see every
// block asked for: include it in exactly one file of a test executable (a file
// of its own, so that the allocator starts from a fresh process), and define
// noteAllocation there.

#include <cstddef>
#include <cstdlib>
#include <new>

/** Called with the size of every block operator new is asked for, on the
    thread that asks; it must not allocate. */
void noteAllocation (std::size_t size) noexcept;

namespace CountingAllocator
{
inline void* allocate (std::size_t size)
{
    noteAllocation (size);
    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

inline void* allocateOrNull (std::size_t size) noexcept
{
    noteAllocation (size);
    return std::malloc (size > 0 ? size : 1);
}
} // namespace CountingAllocator

void* operator new (std::size_t size) { return CountingAllocator::allocate (size); }
void* operator new[] (std::size_t size) { return CountingAllocator::allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// The forms that return null rather than throw (std::stable_sort's buffer):
// their blocks come from and go back to the same place as the others'.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return CountingAllocator::allocateOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return CountingAllocator::allocateOrNull (size); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
