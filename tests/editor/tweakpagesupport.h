#pragma once
// Helpers of the tests that open a module's tweak page in the editor: the panel of a module by name (inserted when the
// default preset does not hold it), a circuit of the page's work area with its schematic panel by type, and the
// amplifier's page with its dialogs.

#include "tests/editor/editorfixture.h"

#include "engine/module.h"
#include "gui/tweak/tweakui.h"
#include "gui/tweak/valuedialogs.h"
#include "storage/catalogue.h"

#include <utility>

namespace tubeforge::test
{
inline jModuleGUI* panelOfModule (editorWorld& w, const juce::String& name)
{
    for (int i = 0; i < w.gui().getNumModulesShown(); ++i)
        if (auto* p = w.panelAt (i); p != nullptr && p->getModule() != nullptr && p->getModule()->getName() == name)
            return p;
    return nullptr;
}

// The module of that name in the shown chain, inserted when the default preset does not hold it.
inline jModuleGUI* moduleShown (editorWorld& w, const juce::String& name)
{
    if (auto* p = panelOfModule (w, name))
        return p;
    scanModuleCatalogue();
    const auto entry = findModuleByName (name);
    EXPECT_TRUE (entry.uuid.isNotEmpty()) << name;
    w.engine().insertModule (nullptr, entry.uuid, w.gui().getShownChain(), w.gui().getShownSubChain(), {}, {}, 0, false);
    w.gui().rebuildModuleViews();
    pump (50);
    return panelOfModule (w, name);
}

inline std::pair<II_circuit*, circuitpanel*> stage (SchematicWorkarea& area, const juce::String& type)
{
    for (const auto& [circuit, panel] : area.getPanels())
        if (circuit->getTypeName() == type)
            return { circuit, panel };
    return { nullptr, nullptr };
}
// The tweak page of the default preset's amplifier, open in the editor; opens a part's dialog with the mouse.
struct tweakPageOfTheAmp
{
    editorWorld w;
    juce::Component::SafePointer<juce::Component> page;
    SchematicWorkarea* area = nullptr;

    tweakPageOfTheAmp()
    {
        auto* amp = panelOfModule (w, "Korvane 8808");
        if (amp == nullptr)
            return;
        page = amp->openTweakPage();
        pump (100);
        if (auto* tweak = dynamic_cast<TweakUI*> (page.getComponent()))
            area = tweak->getWorkarea();
    }
    ~tweakPageOfTheAmp()
    {
        if (auto* p = dynamic_cast<jpseudomodaldialog*> (page.getComponent()))
            p->sayAndClose ("Done");
        pump (100);
    }

    template <class Dialog>
    Dialog* open (circuitpanel& panel, const juce::String& part)
    {
        const auto* p = panel.findPart (part);
        if (p == nullptr)
            return nullptr;
        // Scrolls the work area until the part lies well inside it (a third into it, away from the middle, where
        // dialogs have their buttons).
        const auto inArea = area->getLocalPoint (&panel, p->bounds.getCentre().toInt());
        if (! area->getLocalBounds().reduced (40).contains (inArea))
        {
            const auto third = area->getLocalBounds().getTopLeft()
                               + juce::Point<int> (area->getWidth() / 3, area->getHeight() / 3);
            area->setViewPosition (area->getViewPosition() + (inArea - third));
            pump (50);
        }
        const auto at = w.where (panel, p->bounds.getCentre().toInt());
        w.window->mouseMove (at + juce::Point<int> (0, 3));
        w.window->click (at);
        pump (50);
        return dynamic_cast<Dialog*> (panel.getOpenDialog());
    }
    void pressApply (componentValueDialog& dialog)
    {
        auto* bar = dialog.getButtonBar();
        w.click (*bar);
        pump (100);
    }
};
} // namespace tubeforge::test
