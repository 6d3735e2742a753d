// The response fits of the path filters, recalled: a fit is a function of its roots and rate alone, and loading a
// preset again (or a second module of an amplifier) designs the same filters from the same roots, each fit a few
// dozen damped least-squares iterations over the band. The table keeps the most recent fits (the oldest goes when
// it is full); a recalled fit is the fitted one to the bit.
#include "circuits/spice/tables/polefilter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tubeforge
{
namespace
{
constexpr size_t keptFits = 4096;
std::atomic<bool> recalled { true };

struct fittedRoots
{
    std::vector<complexd> poles, zeros;
};

struct fitTable
{
    std::mutex lock;
    std::unordered_map<std::string, fittedRoots> fits;
    std::deque<std::string> order;  // oldest first
};

fitTable& table()
{
    static fitTable t;
    return t;
}

void appendRoots (std::string& key, const std::vector<complexd>& roots)
{
    const auto n = static_cast<std::uint64_t> (roots.size());
    key.append (reinterpret_cast<const char*> (&n), sizeof n);
    key.append (reinterpret_cast<const char*> (roots.data()), roots.size() * sizeof (complexd));
}

bool finite (const std::vector<complexd>& roots)
{
    for (const auto& r : roots)
        if (! std::isfinite (r.real()) || ! std::isfinite (r.imag()))
            return false;
    return true;
}
} // namespace

void followAnalogResponse (const std::vector<complexd>& analogPoles, const std::vector<complexd>& analogZeros,
                            std::vector<complexd>& digitalPoles, std::vector<complexd>& digitalZeros, double fs)
{
    // Roots or a rate that are not numbers stay with the fit itself (NaN bits need not compare as the values do).
    if (! recalled.load (std::memory_order_relaxed) || ! std::isfinite (fs) || ! finite (analogPoles) || ! finite (analogZeros) || ! finite (digitalPoles)
        || ! finite (digitalZeros))
    {
        followAnalogResponseAfresh (analogPoles, analogZeros, digitalPoles, digitalZeros, fs);
        return;
    }
    std::string key;
    key.reserve (sizeof fs + 4 * sizeof (std::uint64_t)
                 + (analogPoles.size() + analogZeros.size() + digitalPoles.size() + digitalZeros.size()) * sizeof (complexd));
    key.append (reinterpret_cast<const char*> (&fs), sizeof fs);
    appendRoots (key, analogPoles);
    appendRoots (key, analogZeros);
    appendRoots (key, digitalPoles);
    appendRoots (key, digitalZeros);
    auto& t = table();
    {
        const std::lock_guard<std::mutex> g (t.lock);
        const auto it = t.fits.find (key);
        if (it != t.fits.end())
        {
            digitalPoles = it->second.poles;
            digitalZeros = it->second.zeros;
            return;
        }
    }
    followAnalogResponseAfresh (analogPoles, analogZeros, digitalPoles, digitalZeros, fs);
    const std::lock_guard<std::mutex> g (t.lock);
    if (! t.fits.emplace (key, fittedRoots { digitalPoles, digitalZeros }).second)
        return;
    t.order.push_back (std::move (key));
    if (t.order.size() > keptFits)
    {
        t.fits.erase (t.order.front());
        t.order.pop_front();
    }
}

void setPathFitsRecalled (bool on)
{
    recalled.store (on);
}
} // namespace tubeforge
