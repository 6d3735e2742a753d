#include "tools/schematics/ladderschematic.h"

#include "tools/schematics/ladderlayout.h"
#include "tools/schematics/placedschematic.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"
#include "tools/schematics/switchedschematic.h"

namespace tubeforge
{
juce::String writeLadderSchematic (const circuit_definition& d, juce::StringArray* faults, const std::vector<int>& switchStarts)
{
    if (auto switched = writeSwitchedChannelsSchematic (d, switchStarts, faults); switched.isNotEmpty())
        return switched;
    // The first way of growing the ladder whose drawing reads cleanly. A ladder wider than the tweak page (or none
    // that reads cleanly) is folded: its pot chain stands as it does here, the other parts in the free places nearest
    // their nodes within the page's width.
    auto folded = [&d, faults] (const juce::String& wide)
    {
        if (auto text = writePotChainSchematic (d, faults); text.isNotEmpty())
            return text;
        return wide;
    };
    for (int variant = 0; variant < 16; ++variant)
    {
        ladder::ladderLayout layout (d, variant);
        if (! layout.build())
        {
            if (faults != nullptr)
                faults->add ("variant " + juce::String (variant) + ": no place for " + layout.unplaced.joinIntoString (", "));
            continue;
        }
        auto text = layout.text();
        auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        // A ladder does not fold into bands as rows do: one wider than a screen is left to the rows.
        if (check.faults.isEmpty() && check.width <= 896)
            return text;
        if (check.faults.isEmpty() && check.width <= 1600)
            return folded (text);
        if (check.faults.isEmpty())
            check.faults.add (juce::String (check.width) + " px wide");
        if (faults != nullptr)
            faults->add ("variant " + juce::String (variant) + ": " + check.faults.joinIntoString ("; "));
    }
    return folded ({});
}
} // namespace tubeforge
