#pragma once
// The control factory's table: the 28 tags of the panel format, in the order in which a tag is matched (ignoring
// case, whole text), each with the builder that makes its kind. A builder creates the control, attaches it to the
// panel (jControlPanel::addControlFromXml, which applies the common attributes), reads the kind's own attributes
// and sets its bounds; it returns the control, or null when it gave up (jControlPanel::giveUp).
//
// The kinds of this folder register their builders in registerStandardControlKinds(); the remaining kinds register
// theirs in registerExtraControlKinds() (extrakinds.cpp). A tag without a builder creates nothing and the panel
// reports it as an unknown kind.

#include <juce_core/juce_core.h>

#include <functional>

namespace tubeforge
{
class jControl;
class jControlPanel;
class jSimpleArchive;

using controlBuilder = std::function<jControl* (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)>;

namespace controlfactory
{
// The 28 tags, in matching order.
const juce::StringArray& tags();
// The index of the first tag equal to tag ignoring case, -1 when none.
int findTag (const juce::String& tag);
// Registers (or replaces) the builder of a tag of the table; false for a tag that is not in the table.
bool setBuilder (const juce::String& tag, controlBuilder builder);
// The builder of the tag (empty when the tag is unknown or its kind is not registered). Registers every kind the
// first time it is called.
controlBuilder findBuilder (const juce::String& tag);
// True when the tag's kind has a builder.
bool hasBuilder (const juce::String& tag);
} // namespace controlfactory

// Fills the table with the kinds of gui/controls (called once, by the table).
void registerStandardControlKinds();
// Fills the table with the remaining kinds (combos, pickers, graph, tuner, gauges, badge, image button, text box,
// folder launcher, decal, coloured field, build information); called once, after the standard kinds.
void registerExtraControlKinds();
} // namespace tubeforge
