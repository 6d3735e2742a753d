#pragma once
// jAbout: the about box, an in-editor dialog ("About this program...") showing a passive panel read from the about
// folder, so that its pictures, texts and build information are data of the GUI content. Its panel owns the archive
// it was read from.

#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/panel/controlpanel.h"

#include <memory>

namespace tubeforge
{
class jSimpleArchive;

class jAboutControlPanel : public jControlPanel
{
public:
    explicit jAboutControlPanel (std::unique_ptr<jSimpleArchive> archive);
    ~jAboutControlPanel() override;
    jSimpleArchive* getArchive() const { return archive.get(); }

private:
    std::unique_ptr<jSimpleArchive> archive;
};

class jAbout : public jpseudomodaldialog
{
public:
    static constexpr const char* title = "About this program...";

    // archive may be null (the dialog then shows an empty panel).
    jAbout (juce::Component* parent, std::unique_ptr<jSimpleArchive> archive, const juce::String& panelFileName);
    ~jAbout() override;

    jAboutControlPanel& getPanel() { return *panel; }

private:
    std::unique_ptr<jAboutControlPanel> panel;
};
} // namespace tubeforge
