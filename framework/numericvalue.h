#pragma once
// Parameter values checked on the way in: the number a value stands for, when it stands for a finite one.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Ints, int64s, bools and doubles as they are; text only when all of it (spaces around aside) is one decimal number
// such as "1.5", "-3e2" or "+4"; false for anything else ("abc", "++", "1.5x", "", void, arrays, objects) and for
// NaN and the infinities, however written.
bool finiteNumberOf (const juce::var& value, double& number);
} // namespace tubeforge
