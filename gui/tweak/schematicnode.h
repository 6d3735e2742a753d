#pragma once
// The levels of a module's circuit network as its "circuitnetwork.xml" nests them: the whole network, and one level
// per section element (any element that is neither a circuit nor a map), to any depth. A level lists its circuits
// and sections (stock names, "section_" + tag for a section) and owns its child levels and its background.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tubeforge
{
struct schematicentry
{
    juce::String stockname;
    int suid = 0;
    juce::Point<int> place;  // the network's "x" and "y" of a circuit
};

struct schematicnode
{
    std::vector<schematicentry> entries;
    std::vector<std::unique_ptr<schematicnode>> children;
    std::unique_ptr<juce::Component> background;  // made when the level is first shown
    schematicnode* parent = nullptr;
    int suid = 0;

    // This level or the first level below it (depth first) of that SUID; null for none.
    schematicnode* findBySuid (int id);
    // The first entry of that SUID here, else below; null for none.
    const schematicentry* findEntry (int id) const;
    // The stock name of the first entry of that SUID here, else below; empty for none.
    juce::String findStockname (int id) const;
    // The title of a section level: its stock name as the topmost level knows it without "section_", or "unknown".
    juce::String sectionName() const;
};

// Reads the children of an element into a level ("nodemap", "parametermap" and "parametertransformation" are
// skipped; "circuit" is an entry; anything else a section with a level of its own). A null element reads nothing.
void readNetworkLevel (const juce::XmlElement* element, schematicnode& level);
// The root level of a network text ("circuitnetwork.xml"); text that is no XML gives the root alone.
std::unique_ptr<schematicnode> readNetwork (const juce::String& text);
} // namespace tubeforge
