#pragma once
// Whether a schematic text reads as a drawing: no two parts overlap, no name overlaps a part or another name, no wire
// runs across a part or out of the frame (the panel's edge), no part's name out of the frame, every net of two to
// four pins is joined by wires (labels only for rails and ground), and a drawing of up to 25 parts fits the tweak
// page's 738 px at the zoom its names read at (902 px wide at most). Names are measured in the fonts the tweak page
// draws them with.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tubeforge
{
struct schematicLegibility
{
    juce::StringArray faults;  // one readable line per fault
    int width = 0, parts = 0;
};

// railNet tells the nets that may be joined by labels alone (supplies); ground ("0") always may.
schematicLegibility checkSchematicLegibility (const juce::String& text,
                                              const std::function<bool (const juce::String&)>& railNet);
} // namespace tubeforge
