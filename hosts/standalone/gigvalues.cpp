/*
 * Holds a gig's output equaliser values to fixed limits. One table gives each name its low and
 * high end; the lookup, the limiter and the checker of a gig's XML all work from that range type,
 * and none of them changes the gig.
 */
#include "hosts/standalone/gigvalues.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// Frequencies within the audible range, gains within the +-40 dB the engine's equalisers allow, a sane Q.
const gigValueRange ranges[] = {
    { "m_ls_freq", 20.0, 20000.0 }, { "m_ls_db", -40.0, 40.0 }, { "m_eq0_freq", 20.0, 20000.0 },
    { "m_eq0_db", -40.0, 40.0 },    { "m_eq0_q", 0.1, 10.0 },   { "m_hs_freq", 20.0, 20000.0 },
    { "m_hs_db", -40.0, 40.0 },
};
} // namespace

const gigValueRange* gigValueRangeOf (const juce::String& name)
{
    for (const auto& r : ranges)
        if (name == r.name)
            return &r;
    return nullptr;
}

double limitGigValue (const gigValueRange& range, double value)
{
    // NaN fails every comparison, so jlimit alone would let it through; infinities do end at the
    // nearer limit.
    return std::isnan (value) ? range.low : juce::jlimit (range.low, range.high, value);
}

juce::StringArray checkGigValues (const juce::XmlElement& gig)
{
    juce::StringArray problems;
    for (const auto& r : ranges)
    {
        if (! gig.hasAttribute (r.name))
            continue;
        const auto text = gig.getStringAttribute (r.name).trim();
        const auto value = text.getDoubleValue();
        // getDoubleValue reads "12abc" as 12, so the characters are checked too. An overlong
        // exponent such as "1e999" passes this test and is caught as infinite below.
        const bool number = text.isNotEmpty() && text.containsOnly ("0123456789+-.eE");
        if (! number || ! std::isfinite (value) || value < r.low || value > r.high)
            problems.add (juce::String (r.name) + " is " + text.substring (0, 40).quoted() + ", outside "
                          + juce::String (r.low) + " to " + juce::String (r.high) + ".");
    }
    return problems;
}
} // namespace tubeforge
