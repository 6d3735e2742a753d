#pragma once
// Helpers of the tests that open a module's tweak page in the editor: the panel of a module by name, and a circuit
// of the page's work area with its schematic panel by type.

#include "tests/editor/editorfixture.h"

#include "engine/module.h"
#include "gui/tweak/tweakui.h"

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

inline std::pair<II_circuit*, circuitpanel*> stage (SchematicWorkarea& area, const juce::String& type)
{
    for (const auto& [circuit, panel] : area.getPanels())
        if (circuit->getTypeName() == type)
            return { circuit, panel };
    return { nullptr, nullptr };
}
} // namespace tubeforge::test
