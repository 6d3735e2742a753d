#pragma once
// The C allocator (malloc, calloc, realloc and the aligned forms) and C++'s operator new and delete of a test or
// benchmark program, replaced by ones that call allocationMade() on every allocation before glibc's own makes it. A
// program includes this in exactly one of its files and defines allocationMade() there; it runs on the allocating
// thread and must itself not allocate. Under ThreadSanitizer, which replaces these itself, nothing is replaced (TF_TSAN
// is then defined, for the code that reads the counts).

#include <cerrno>
#include <cstdlib>
#include <new>

#include "tests/support/threadsanitizer.h"

void allocationMade();

#ifndef TF_TSAN
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size)
{
    allocationMade();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    allocationMade();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    allocationMade();
    return __libc_realloc (p, size);
}

int posix_memalign (void** p, std::size_t alignment, std::size_t size)
{
    allocationMade();
    void* r = __libc_memalign (alignment, size);
    if (r == nullptr)
        return ENOMEM;
    *p = r;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    allocationMade();
    return __libc_memalign (alignment, size);
}
}

void* operator new (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete[] (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
#endif
