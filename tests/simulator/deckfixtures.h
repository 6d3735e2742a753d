#pragma once
// The decks of tests/simulator/fixtures, read from the source tree.

#include "tests/support/testsupport.h"

#include <juce_core/juce_core.h>

namespace tubeforge::test
{
// The lines of the fixture deck `name` ("tubestage01_dc.cir").
inline juce::StringArray deckFixture (const char* name)
{
    juce::StringArray lines;
    lines.addLines (sourceTree().getChildFile ("tests/simulator/fixtures").getChildFile (name).loadFileAsString());
    return lines;
}
} // namespace tubeforge::test
