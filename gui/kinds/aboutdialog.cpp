/*
 * Builds the about box by giving the archive to a panel, loading the panel's controls from it and
 * fitting the dialog around the result.
 */
#include "gui/kinds/aboutdialog.h"

#include "storage/archive.h"

namespace tubeforge
{
jAboutControlPanel::jAboutControlPanel (std::unique_ptr<jSimpleArchive> a) : archive (std::move (a)) {}

jAboutControlPanel::~jAboutControlPanel()
{
    // The controls go first: they may still refer to pictures of the archive.
    deleteAllChildren();
    archive.reset();
}

jAbout::jAbout (juce::Component* parent, std::unique_ptr<jSimpleArchive> archive, const juce::String& panelFileName)
    : jpseudomodaldialog (parent, nullptr, title)
{
    panel = std::make_unique<jAboutControlPanel> (std::move (archive));
    panel->setOwner (parent);
    // The parameter was emptied by the move above, so the archive has to be fetched from the
    // panel.
    panel->loadFromXml (panel->getArchive(), panelFileName);
    addAndMakeVisible (*panel);
    panel->setTopLeftPosition (0, 0);
    fitToChildren (false);
}

jAbout::~jAbout()
{
    panel.reset();
}
} // namespace tubeforge
