#pragma once
// A deck's transient run in ngspice batch mode: the deck (as `module-deck` printed it, its last line ".end") given a
// control block that writes one node, linearised to the deck's time step, and that node's samples read back.
#include "tests/support/testsupport.h"

#include <vector>

namespace tubeforge::test
{
inline std::vector<double> transientOfDeck (juce::StringArray lines, const juce::String& probe,
                                            const temporaryFolder& folder, juce::String& log)
{
    const auto data = folder.file ("out.txt");
    lines.insert (lines.size() - 1, ".control");
    lines.insert (lines.size() - 1, "run");
    lines.insert (lines.size() - 1, "linearize " + probe);
    lines.insert (lines.size() - 1, "wrdata " + data.getFullPathName() + " " + probe);
    lines.insert (lines.size() - 1, ".endc");
    const auto file = folder.file ("deck.cir");
    file.replaceWithText (lines.joinIntoString ("\n") + "\n");
    int code = 0;
    log = runProgram ({ "/usr/bin/ngspice", "-b", file.getFullPathName() }, code);
    std::vector<double> y;
    for (const auto& r : juce::StringArray::fromLines (data.loadFileAsString()))
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.size() >= 2)
            y.push_back (t[1].getDoubleValue());
    }
    return y;
}
} // namespace tubeforge::test
