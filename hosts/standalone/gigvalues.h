#pragma once
// The output equaliser values a gig file stores ("m_ls_freq", "m_ls_db", "m_eq0_freq", "m_eq0_db", "m_eq0_q",
// "m_hs_freq", "m_hs_db") and the range each is held to: a gig file is shared like a preset, and a value such as
// m_ls_db=1000 would make the equaliser add 1000 dB.

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct gigValueRange
{
    const char* name;
    double low, high;
};

// The range of an equaliser value; null for any other name.
const gigValueRange* gigValueRangeOf (const juce::String& name);

// A value brought into its range (a value that is not a number gives the range's low end).
double limitGigValue (const gigValueRange& range, double value);

// What is wrong with a gig's equaliser values, one line each ("m_ls_db is 1000, outside -40 to 40."); empty when
// every value present is a number within its range.
juce::StringArray checkGigValues (const juce::XmlElement& gig);
} // namespace tubeforge
