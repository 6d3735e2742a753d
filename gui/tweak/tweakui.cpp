#include "gui/tweak/tweakui.h"

#include "storage/archive.h"

namespace tubeforge
{
TweakUI::TweakUI (juce::Component* parent, genericlistener* listener, jSimpleArchive* archive,
                  std::vector<II_circuit*> circuits)
    : jpseudomodaldialog (parent, listener, "Module tweak page")
{
    network = readNetwork (archive != nullptr ? archive->readText ("circuitnetwork.xml") : juce::String());
    workarea = std::make_unique<SchematicWorkarea> (parent, std::move (circuits), network.get());
    addAndMakeVisible (*workarea);
    setOpaque (true);
    updateLayout();
}

TweakUI::~TweakUI()
{
    // The work area goes before the levels, whose backgrounds hold the panels.
    workarea.reset();
    network.reset();
}

void TweakUI::updateLayout()
{
    const auto area = getParentArea();
    centreInParent (area.getWidth() - 20, (int) (area.getHeight() * 0.75));
}

void TweakUI::resized()
{
    jpseudomodaldialog::resized();
    if (workarea != nullptr)
        workarea->setBounds (getLocalBounds());
}
} // namespace tubeforge
