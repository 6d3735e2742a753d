// libFuzzer target for gig files: the input is a gig file's text, parsed as the stand-alone program does, and its
// equaliser values checked and brought into range. Every value that passes the check must lie in its range.

#include "fuzz/fuzzsupport.h"
#include "hosts/standalone/gigvalues.h"
#include "storage/archive.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    const auto root = parseXml (textFromBytes (data, size));
    if (root == nullptr)
        return 0;
    const bool accepted = checkGigValues (*root).isEmpty();
    for (const auto& attribute : { "m_ls_freq", "m_ls_db", "m_eq0_freq", "m_eq0_db", "m_eq0_q", "m_hs_freq", "m_hs_db" })
    {
        if (! root->hasAttribute (attribute))
            continue;
        const auto* range = gigValueRangeOf (attribute);
        const double value = root->getDoubleAttribute (attribute);
        const double limited = limitGigValue (*range, value);
        if (! (limited >= range->low && limited <= range->high))
            __builtin_trap();
        if (accepted && (! std::isfinite (value) || value < range->low || value > range->high))
            __builtin_trap();
    }
    return 0;
}
