#pragma once
// What the rack editor tests do as a user would: find a panel by its control, open the module picker, find and
// click one of its tiles, open the drop overlay.

#include "tests/editor/editorfixture.h"

#include "gui/editor/modulepicker.h"
#include "gui/editor/moduleselectoverlay.h"
#include "gui/editor/titlebar.h"

namespace tubeforge::test
{
inline jModuleGUI* panelWithControl (editorWorld& w, const juce::String& name)
{
    for (int i = 0; i < w.gui().getNumModulesShown(); ++i)
        if (auto* p = w.panelAt (i); p != nullptr && p->findControl (name, true) != nullptr)
            return p;
    return nullptr;
}

inline moduleselect* openPicker (editorWorld& w)
{
    w.gui().getTitleBar()->say ("jControl", "modulepicker");
    return dynamic_cast<moduleselect*> (w.gui().getTitleBar()->getOpenPicker());
}

inline moduleunit* tileNamed (moduleselect& picker, const juce::String& name)
{
    for (auto* t : picker.getShownTiles())
        if (t->getModuleName() == name)
            return t;
    return nullptr;
}

inline void clickTile (editorWorld& w, moduleselect& picker, moduleunit& tile)
{
    picker.getViewport()->setViewPosition (0, tile.getY());
    w.window->mouseMove (w.centreOf (tile));
    w.click (tile);
}

inline moduleselectoverlay* openOverlay (editorWorld& w)
{
    for (auto* c : w.gui().getContent()->getChildren())
        for (auto* inner : c->getChildren())
            if (auto* o = dynamic_cast<moduleselectoverlay*> (inner))
                return o;
    return nullptr;
}
} // namespace tubeforge::test
