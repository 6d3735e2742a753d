#pragma once
// The box around a component's visible children (empty when none is visible): what a container that sizes itself
// to its content fits around.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
inline juce::Rectangle<int> visibleChildrenBounds (const juce::Component& parent)
{
    juce::Rectangle<int> box;
    bool first = true;
    for (auto* child : parent.getChildren())
        if (child->isVisible())
        {
            box = first ? child->getBounds() : box.getUnion (child->getBounds());
            first = false;
        }
    return box;
}
} // namespace tubeforge
