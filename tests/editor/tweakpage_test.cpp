// The tweak page of a factory amplifier opened from its panel in the editor: every live circuit of the module as a
// schematic, wires between the connected pins, and the cathode resistor of the first stage changed through its
// dialog with mouse and key events, after which the stage's gain at 1 kHz falls as a larger unbypassed share of the
// cathode resistance implies. Snapshots go to build/gui-screenshots.

#include "tests/editor/editorfixture.h"

#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "engine/module.h"
#include "gui/tweak/tweakui.h"
#include "gui/tweak/valuedialogs.h"
#include "tools/cli/offlinerunner.h"

namespace tubeforge::test
{
namespace
{
jModuleGUI* panelOfModule (editorWorld& w, const juce::String& name)
{
    for (int i = 0; i < w.gui().getNumModulesShown(); ++i)
        if (auto* p = w.panelAt (i); p != nullptr && p->getModule() != nullptr && p->getModule()->getName() == name)
            return p;
    return nullptr;
}

std::pair<II_circuit*, circuitpanel*> stage (SchematicWorkarea& area, const juce::String& type)
{
    for (const auto& [circuit, panel] : area.getPanels())
        if (circuit->getTypeName() == type)
            return { circuit, panel };
    return { nullptr, nullptr };
}

// The gain at 1 kHz of a fresh stage of that type with the cathode resistor's stored value.
double gainAt1kHz (const juce::String& type, const juce::var& cathodeResistor)
{
    registerAllCircuits();
    offlineRunner runner (getCircuitRegistry(), type, true, 48000.0);
    EXPECT_TRUE (runner.isValid());
    juce::String error;
    EXPECT_TRUE (runner.setParameter ("R3", cathodeResistor.toString(), error)) << error;
    runNetlistUpdatePasses (runner.getCircuit(), 48000.0);
    runner.prepare();
    return runner.measure (1000.0, 1e-3).gainDb;
}

TEST (tweakPage, theModuleMenuOffersItAndItsChoiceOpensThePage)
{
    editorWorld w;
    auto* amp = panelOfModule (w, "Korvane 8808");
    ASSERT_NE (amp, nullptr);
    int tweakId = 0;
    for (juce::PopupMenu::MenuItemIterator it (amp->buildMenu()); it.next();)
        if (it.getItem().text == "Tweak schematic...")
        {
            EXPECT_TRUE (it.getItem().isEnabled);
            tweakId = it.getItem().itemID;
        }
    ASSERT_NE (tweakId, 0);
    amp->menuChoice (tweakId);
    pump (100);
    std::function<TweakUI* (juce::Component&)> findPage = [&findPage] (juce::Component& c) -> TweakUI* {
        if (auto* t = dynamic_cast<TweakUI*> (&c))
            return t;
        for (auto* child : c.getChildren())
            if (auto* t = findPage (*child))
                return t;
        return nullptr;
    };
    auto* page = findPage (w.window->content());
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isShowing());
    EXPECT_EQ (page->getWorkarea()->getPanels().size(), amp->getModule()->getCircuits().size());
    page->sayAndClose ("Done");
    pump (100);
}

TEST (tweakPage, changingTheFirstStagesCathodeResistorThroughItsDialogLowersItsGain)
{
    editorWorld w;
    auto* amp = panelOfModule (w, "Korvane 8808");
    ASSERT_NE (amp, nullptr);
    juce::Component::SafePointer<juce::Component> page (amp->openTweakPage());
    ASSERT_NE (page.getComponent(), nullptr);
    pump (100);
    auto* tweak = dynamic_cast<TweakUI*> (page.getComponent());
    ASSERT_NE (tweak, nullptr);
    auto* area = tweak->getWorkarea();
    ASSERT_NE (area, nullptr);
    EXPECT_EQ (area->getPanels().size(), amp->getModule()->getCircuits().size());
    EXPECT_FALSE (area->getBackground (area->getCurrentLevel())->wires.empty());

    const auto [circuit, panel] = stage (*area, "amp_8808_v1a");
    ASSERT_NE (circuit, nullptr);
    const auto* r3 = panel->findPart ("R3");
    ASSERT_NE (r3, nullptr);
    EXPECT_EQ (r3->valueText, "1.00 kOhm");
    const auto before = circuit->getParameter ("R3");
    snapshot (w.window->content(), "tweakPage_korvane8808");

    const auto at = w.where (*panel, r3->bounds.getCentre().toInt());
    w.window->mouseMove (at + juce::Point<int> (0, 3));
    w.window->click (at);
    pump (50);
    auto* dialog = dynamic_cast<tweak_resistor*> (panel->getOpenDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->getValueEditor().grabKeyboardFocus();
    w.window->peer()->handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    for (auto c : juce::String ("4k7"))
        w.window->peer()->handleKeyPress (juce::KeyPress (c, {}, c));
    snapshot (w.window->content(), "tweakPage_resistorDialog");
    w.window->peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, 0));
    pump (100);
    EXPECT_EQ (panel->getOpenDialog(), nullptr) << dialog->getMessage();

    const auto after = circuit->getParameter ("R3");
    ASSERT_TRUE (after.isInt64());
    EXPECT_DOUBLE_EQ (resistorOhms (decodeResistorValue (after)), 4700.0);
    EXPECT_EQ (panel->findPart ("R3")->valueText, "4.70 kOhm");
    const double gainBefore = gainAt1kHz ("amp_8808_v1a", before), gainAfter = gainAt1kHz ("amp_8808_v1a", after);
    EXPECT_LT (gainAfter, gainBefore - 0.5) << gainBefore << " dB before, " << gainAfter << " dB after";

    dynamic_cast<jpseudomodaldialog*> (page.getComponent())->sayAndClose ("Done");
    pump (100);
    EXPECT_EQ (page.getComponent(), nullptr);
}
} // namespace
} // namespace tubeforge::test
