/*
 * Sets up a mixer panel inside a dialog, for the input or the output side by one flag, and hands
 * messages on to it. The controls must be loaded before the profile list is filled, because the
 * panel looks that list up among them.
 */
#include "gui/kinds/mixerdialog.h"

#include "gui/kinds/mixerpanel.h"
#include "storage/settings.h"

namespace tubeforge
{
mixerio_forced::mixerio_forced (juce::Component* parent, jcEngine& engine, bool input)
    : jpseudomodaldialog (parent, nullptr, input ? "Input Mixer" : "Output Mixer")
{
    centreInParent (700, 500);
    setVisible (true);
    panel = std::make_unique<mixerio_panel> (engine, input);
    panel->setOwner (parent);
    panel->loadFromXml (guiArchive(), input ? "mixerio_panel_input.xml" : "mixerio_panel_output.xml");
    panel->fillProfileLists();
    panel->repollControls (false);
    addAndMakeVisible (*panel);
    panel->setTopLeftPosition (0, 0);
    fitToChildren (false);
}

mixerio_forced::~mixerio_forced()
{
    // Destroying the panel runs its own clean-up, which on the input side stops the tuner and
    // restores the routing.
    panel.reset();
}

void mixerio_forced::say (const juce::String& name, const juce::var& value1, const juce::var& value2,
                          const juce::var& value3)
{
    panel->say (name, value1, value2, value3);
}
} // namespace tubeforge
