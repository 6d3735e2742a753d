#include "framework/runkernels.h"

#include <array>
#include <cstddef>

namespace tubeforge
{
namespace
{
struct pair
{
    processFunction::function_type kernel = nullptr;
    runKernel run = nullptr;
    bool onlyPinZero = false;
};

constexpr int most = 256;
std::array<pair, most> pairs {};
int pairCount = 0;  // published with release order after its pair is written
bool used = true;
} // namespace

void registerRunKernel (processFunction::function_type kernel, runKernel run, bool onlyPinZero) noexcept
{
    const int n = __atomic_load_n (&pairCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < n; ++i)
        if (pairs[(std::size_t) i].kernel == kernel)
            return;
    if (n >= most || kernel == nullptr || run == nullptr)
        return;
    pairs[(std::size_t) n] = { kernel, run, onlyPinZero };
    __atomic_store_n (&pairCount, n + 1, __ATOMIC_RELEASE);
}

runKernel findRunKernel (processFunction::function_type kernel) noexcept
{
    if (! runKernelsUsed())
        return nullptr;
    const int n = __atomic_load_n (&pairCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < n; ++i)
        if (pairs[(std::size_t) i].kernel == kernel)
            return pairs[(std::size_t) i].run;
    return nullptr;
}

bool readsOnlyPinZero (processFunction::function_type kernel) noexcept
{
    const int n = __atomic_load_n (&pairCount, __ATOMIC_ACQUIRE);
    for (int i = 0; i < n; ++i)
        if (pairs[(std::size_t) i].kernel == kernel)
            return pairs[(std::size_t) i].onlyPinZero;
    return false;
}

void setRunKernelsUsed (bool on) noexcept
{
    __atomic_store_n (&used, on, __ATOMIC_RELAXED);
}

bool runKernelsUsed() noexcept
{
    return __atomic_load_n (&used, __ATOMIC_RELAXED);
}
} // namespace tubeforge
