// The tweak page of a factory amplifier opened from its panel in the editor: every live circuit of the module as a
// schematic, wires between the connected pins, and the cathode resistor of the first stage changed through its
// dialog with mouse and key events, after which the stage's gain at 1 kHz falls as a larger unbypassed share of the
// cathode resistance implies. Snapshots go to build/gui-screenshots.

#include "tests/editor/editorfixture.h"
#include "tests/editor/tweakpagesupport.h"

#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "engine/module.h"
#include "gui/tweak/tweakui.h"
#include "gui/tweak/valuedialogs.h"
#include "storage/catalogue.h"
#include "tools/cli/offlinerunner.h"

#include <iostream>

namespace tubeforge::test
{
namespace
{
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

// Scrolls the work area so that a point of a panel lies a third into the view, as a player scrolls to a part (the page
// opens on one stage, at a zoom where its labels can be read); away from the middle, where dialogs have their
// buttons.
void scrollTo (SchematicWorkarea& area, const circuitpanel& panel, juce::Point<int> local)
{
    const float z = area.getBackground (area.getCurrentLevel())->getZoom();
    const auto p = ((panel.getPosition() + local).toFloat() * z).toInt();
    area.setViewPosition (p.x - area.getViewWidth() / 3, p.y - area.getViewHeight() / 3);
    pump (20);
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
    scrollTo (*area, *panel, r3->bounds.getCentre().toInt());
    snapshot (w.window->content(), "tweakPage_korvane8808");

    const auto at = w.where (*panel, r3->bounds.getCentre().toInt());
    w.window->mouseMove (at + juce::Point<int> (0, 3));
    w.window->click (at);
    pump (50);
    auto* dialog = dynamic_cast<tweak_resistor*> (panel->getOpenDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getValueBox().getText(), "1.00");
    EXPECT_EQ (dialog->getMultiplierBox().getText(), "1k");
    ASSERT_TRUE (chooseWithKeys (*w.window->peer(), dialog->getValueBox(), "4.70"));
    ASSERT_TRUE (chooseWithKeys (*w.window->peer(), dialog->getMultiplierBox(), "100"));
    EXPECT_EQ (dialog->getResultText(), "470.00 Ohm") << "the result follows every choice";
    ASSERT_TRUE (chooseWithKeys (*w.window->peer(), dialog->getMultiplierBox(), "1k"));
    EXPECT_EQ (dialog->getResultText(), "4.70 kOhm");
    snapshot (w.window->content(), "tweakPage_resistorDialog");
    EXPECT_EQ (circuit->getParameter ("R3"), before) << "nothing reaches the circuit before APPLY";
    w.click (*dialog->getButtonBar());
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
TweakUI* openPage (jModuleGUI& amp)
{
    auto* page = dynamic_cast<TweakUI*> (amp.openTweakPage());
    pump (100);
    return page;
}

void closePage (TweakUI* page)
{
    juce::Component::SafePointer<juce::Component> gone (page);
    page->sayAndClose ("Done");
    pumpUntil ([&gone] { return gone == nullptr; });
}

// A point of the panel (its own coordinates) on no part: where a press grabs the panel itself.
juce::Point<int> freeSpotOf (const circuitpanel& panel)
{
    for (int y = panel.getHeight() - 8; y > 8; y -= 8)
        for (int x = panel.getWidth() - 8; x > 8; x -= 8)
        {
            bool onPart = false;
            for (const auto& p : panel.getParts())
                onPart = onPart || (! p.bounds.isEmpty() && p.bounds.expanded (4).contains ((float) x, (float) y));
            if (! onPart)
                return { x, y };
        }
    return {};
}

struct factoryAmplifier
{
    const char* module;
    const char* shot;
};

class factoryTweakPage : public ::testing::TestWithParam<factoryAmplifier>
{
};

// A factory amplifier's page opens with every panel at the place its network stores (or pushed right or down by a
// larger drawing before it), no panel over another, the signal running left to right within a row, and the wires
// between them; the overview is written as a picture.
TEST_P (factoryTweakPage, opensWithEveryPanelAtItsStoredPlaceAndNoneOverAnother)
{
    editorWorld w;
    auto* amp = moduleShown (w, GetParam().module);
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    const auto& panels = area->getPanels();
    ASSERT_EQ (panels.size(), amp->getModule()->getCircuits().size());
    for (const auto& [circuit, panel] : panels)
    {
        const auto stored = circuit->getPosition();
        EXPECT_TRUE (stored.first != 0.0f || stored.second != 0.0f) << circuit->getTypeName() << " has a place";
        // At its place, or pushed right or down only, when a drawing before it needs more room than the place left.
        EXPECT_GE (panel->getX(), (int) stored.first) << circuit->getTypeName();
        EXPECT_GE (panel->getY(), (int) stored.second) << circuit->getTypeName();
        EXPECT_TRUE (panel->getReadError().isEmpty()) << circuit->getTypeName();
    }
    for (size_t i = 0; i < panels.size(); ++i)
        for (size_t j = i + 1; j < panels.size(); ++j)
            EXPECT_FALSE (panels[i].second->getBounds().intersects (panels[j].second->getBounds()))
                << panels[i].first->getTypeName() << " and " << panels[j].first->getTypeName();
    // Along the main signal path (each circuit's first input, back from the output to the input) every step runs
    // to the right within its row or on to a later row.
    II_circuit* at = nullptr;
    for (const auto& [circuit, panel] : panels)
        if (circuit->getTypeName() == "moduleoutput")
            at = circuit;
    ASSERT_NE (at, nullptr);
    int steps = 0;
    for (II_circuit* source = nullptr; at != nullptr && at->getTypeName() != "moduleinput"; at = source, ++steps)
    {
        juce::String output;
        source = nullptr;
        ASSERT_TRUE (at->getInputSource (0, source, output)) << at->getTypeName();
        ASSERT_NE (source, nullptr);
        const auto* from = area->findPanel (source);
        const auto* to = area->findPanel (at);
        if (from->getY() == to->getY())
            EXPECT_LT (from->getRight(), to->getX()) << source->getTypeName() << " -> " << at->getTypeName();
        else
            EXPECT_LT (from->getY(), to->getY()) << source->getTypeName() << " -> " << at->getTypeName();
    }
    EXPECT_GE (steps, 5);
    auto* background = area->getBackground (area->getCurrentLevel());
    EXPECT_FALSE (background->wires.empty());
    snapshot (w.window->content(), juce::String ("tweakPage_") + GetParam().shot);
    snapshot (*background, juce::String ("tweakPage_") + GetParam().shot + "_layout", 0.3f);
    // The overview names every stage once, in a block of its own.
    ASSERT_NE (page->getOverview(), nullptr);
    EXPECT_EQ (page->getOverview()->getBlocks().size(), panels.size());
    snapshot (*page->getOverview(), juce::String ("tweakPage_") + GetParam().shot + "_blocks");
    closePage (page);
}

// Every stage opens at a zoom where the names and values of its parts can be read (9 pixels high at least), and its
// drawing's top left corner is in view.
void everyStageOpensReadable (const factoryAmplifier& amplifier)
{
    editorWorld w;
    auto* amp = moduleShown (w, amplifier.module);
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    float smallest = 1.0f;
    for (const auto& [circuit, panel] : area->getPanels())
    {
        area->showCircuit (circuit);
        pump (20);
        const float zoom = area->getBackground (area->getCurrentLevel())->getZoom();
        smallest = std::min (smallest, zoom);
        EXPECT_GE (zoom * 11.0f, 9.0f - 1.0e-3f) << circuit->getTypeName() << " opens at zoom " << zoom;
        const auto shown = (panel->getBounds().toFloat() * zoom).toNearestInt();
        EXPECT_TRUE (area->getViewArea().expanded (2).contains (shown.getTopLeft())) << circuit->getTypeName();
        int drawn = 0;
        for (const auto& p : panel->getParts())
            drawn += p.kind != partKind::wire && p.kind != partKind::netFlag && p.kind != partKind::frame
                             && p.kind != partKind::ground ? 1 : 0;
        // A drawing of 25 parts or fewer fits the page at the readable zoom.
        if (drawn <= 25)
        {
            EXPECT_LE (shown.getWidth(), area->getViewArea().getWidth())
                << circuit->getTypeName() << " (" << drawn << " parts) opens " << shown.getWidth() << " px wide on a page of "
                << area->getViewArea().getWidth() << " px";
        }
    }
    snapshot (*area, juce::String ("tweakPage_") + amplifier.shot + "_lastStageOpened");
    std::cout << amplifier.module << ": smallest opening zoom " << smallest << "\n";
    closePage (page);
}

// The page opens readable: the work area's zoom shows the parts' labels at least 9 pixels high, on a stage of the
// signal path in view; the overview above it is the map of the whole amplifier.
void opensWithItsLabelsReadable (const factoryAmplifier& amplifier)
{
    editorWorld w;
    auto* amp = moduleShown (w, amplifier.module);
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    const float zoom = area->getBackground (area->getCurrentLevel())->getZoom();
    EXPECT_GE (zoom * SchematicWorkarea::labelPixels, 9.0f - 1.0e-3f)
        << amplifier.module << " opens at zoom " << zoom << ": its labels stand "
        << zoom * SchematicWorkarea::labelPixels << " px high";
    int inView = 0;
    for (const auto& [circuit, panel] : area->getPanels())
        inView += area->getViewArea().intersects ((panel->getBounds().toFloat() * zoom).toNearestInt()) ? 1 : 0;
    EXPECT_GE (inView, 1) << "no stage in view at opening";
    snapshot (w.window->content(), juce::String ("tweakPage_") + amplifier.shot + "_opening");
    closePage (page);
}

TEST_P (factoryTweakPage, opensWithItsLabelsReadable)
{
    opensWithItsLabelsReadable (GetParam());
}

TEST_P (factoryTweakPage, everyStageOpensWithItsLabelsReadable)
{
    everyStageOpensReadable (GetParam());
}

// No wire between stages shows over another stage's drawing, nor over its own two drawings but on its way from the
// pin to the panel's edge: the wires alone, drawn over each panel's place, leave it white but for the rows of its
// pins.
void noWireShowsOverADrawing (const factoryAmplifier& amplifier)
{
    editorWorld w;
    auto* amp = moduleShown (w, amplifier.module);
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    auto* background = area->getBackground (area->getCurrentLevel());
    ASSERT_FALSE (background->wires.empty());
    int crossed = 0;
    for (const auto& [circuit, panel] : area->getPanels())
    {
        const auto b = panel->getBounds();
        juce::Image wiresOnly (juce::Image::RGB, b.getWidth(), b.getHeight(), true);
        {
            juce::Graphics g (wiresOnly);
            g.setOrigin (-b.getX(), -b.getY());
            background->paint (g);
        }
        std::vector<int> pinRows;
        for (const auto& wire : background->wires)
            for (const auto p : { wire.start, wire.end })
                if (b.toFloat().expanded (1.0f).contains (p))
                    pinRows.push_back (juce::roundToInt (p.y) - b.getY());
        int dark = 0;
        juce::Point<int> first;
        for (int y = 0; y < b.getHeight(); ++y)
        {
            if (std::any_of (pinRows.begin(), pinRows.end(), [y] (int r) { return std::abs (y - r) <= 3; }))
                continue;
            for (int x = 0; x < b.getWidth(); ++x)
                if (wiresOnly.getPixelAt (x, y).getBrightness() < 0.98f)
                    first = dark++ == 0 ? juce::Point<int> (x, y) : first;
        }
        EXPECT_EQ (dark, 0) << "wires show over " << circuit->getTypeName() << ", the first at " << first.toString()
                            << " in its panel of " << b.getWidth() << "x" << b.getHeight();
        crossed += dark > 0 ? 1 : 0;
    }
    std::cout << amplifier.module << ": " << background->wires.size() << " wires, " << crossed << " drawings crossed\n";
    closePage (page);
}

TEST_P (factoryTweakPage, noWireBetweenStagesShowsOverADrawing)
{
    noWireShowsOverADrawing (GetParam());
}

class everyFactoryAmplifierPage : public ::testing::TestWithParam<factoryAmplifier>
{
};

TEST_P (everyFactoryAmplifierPage, noWireBetweenStagesShowsOverADrawing)
{
    noWireShowsOverADrawing (GetParam());
}

TEST_P (everyFactoryAmplifierPage, opensWithItsLabelsReadable)
{
    opensWithItsLabelsReadable (GetParam());
}

TEST_P (everyFactoryAmplifierPage, opensEveryStageWithItsLabelsReadable)
{
    everyStageOpensReadable (GetParam());
}

INSTANTIATE_TEST_SUITE_P (factory, everyFactoryAmplifierPage,
                          ::testing::Values (factoryAmplifier { "Korvane Ironhill II", "ironhill2" },
                                             factoryAmplifier { "Kelmar M36", "kelmarM36" },
                                             factoryAmplifier { "Korvane Parlour 40", "parlour40" },
                                             factoryAmplifier { "Sundowner", "sundowner" },
                                             factoryAmplifier { "Utility 80", "utility80" },
                                             factoryAmplifier { "Ember TC30", "emberTc30" },
                                             factoryAmplifier { "Tubeforge Preamp", "tubeforgePreamp" }),
                          [] (const auto& info) { return readableName (info.param.shot); });

INSTANTIATE_TEST_SUITE_P (factory, factoryTweakPage,
                          ::testing::Values (factoryAmplifier { "Korvane 8808", "korvane8808_overview" },
                                             factoryAmplifier { "Quill AC30", "quillAc30" },
                                             factoryAmplifier { "Ashgrove Dual", "ashgroveDual" },
                                             factoryAmplifier { "Quill Profiler 30", "quillProfiler30" }),
                          [] (const auto& info) { return readableName (info.param.shot); });

// The page opens with an overview of the amplifier: every stage a block, the signal path in order from the input
// through the preamp stages, the tone stack, the phase inverter and the power stage to the output, the supply beside
// it; every label drawn inside its block, the space around each block clear (no block over another, no text spilling
// out), an arrow in every gap along the path. A click on a block opens that stage's schematic in the work area.
TEST (tweakPageOverview, showsTheStagesAsBlocksInSignalOrderAndOpensAStagesSchematic)
{
    editorWorld w;
    auto* amp = panelOfModule (w, "Korvane 8808");
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* overview = page->getOverview();
    ASSERT_NE (overview, nullptr);
    ASSERT_TRUE (overview->isShowing());
    const auto& blocks = overview->getBlocks();
    ASSERT_EQ (blocks.size(), amp->getModule()->getCircuits().size());

    std::vector<juce::String> path;
    juce::StringArray beside;
    for (const auto& b : blocks)
        (b.onPath ? path.push_back (b.role) : beside.add (b.role));
    auto firstOf = [&path] (const juce::String& role) { return (int) (std::find (path.begin(), path.end(), role) - path.begin()); };
    ASSERT_GE (path.size(), 10u);
    EXPECT_EQ (path.front(), "Input");
    EXPECT_EQ (path.back(), "Output");
    const int preamp = firstOf ("Preamp 1"), stack = firstOf ("Tone stack"), inverter = firstOf ("Phase inverter"),
              power = firstOf ("Power stage");
    EXPECT_LT (preamp, stack);
    EXPECT_LT (stack, inverter);
    EXPECT_LT (inverter, power);
    EXPECT_LT (power, (int) path.size() - 1);
    EXPECT_TRUE (beside.contains ("Supply")) << beside.joinIntoString (", ");

    const auto image = snapshot (*overview, "tweakPage_overview_korvane8808");
    snapshot (w.window->content(), "tweakPage_korvane8808_withOverview");
    const juce::Colour background (amplifierOverview::backgroundColour), wire (amplifierOverview::wireColour);
    auto pixel = [&image] (int x, int y) { return image.getPixelAt (x, y); };
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto r = blocks[i].bounds;
        EXPECT_TRUE (image.getBounds().contains (r)) << blocks[i].role << " lies outside the overview";
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_FALSE (r.intersects (blocks[j].bounds)) << blocks[i].role << " over " << blocks[j].role;
        // The label: dark text pixels within the block.
        int dark = 0;
        for (int y = r.getY() + 3; y < r.getBottom() - 3; ++y)
            for (int x = r.getX() + 3; x < r.getRight() - 3; ++x)
                dark += pixel (x, y).getBrightness() < 0.3f ? 1 : 0;
        EXPECT_GT (dark, 40) << blocks[i].role << " shows no label";
        // A ring three pixels outside the block is the bare background but where the arrows meet it.
        const auto ring = r.expanded (3);
        int spilled = 0;
        for (int x = ring.getX(); x <= ring.getRight(); ++x)
            for (const int y : { ring.getY(), ring.getBottom() })
                spilled += pixel (x, y) != background ? 1 : 0;
        for (int y = ring.getY(); y <= ring.getBottom(); ++y)
            if (std::abs (y - r.getCentreY()) > 5)
                for (const int x : { ring.getX(), ring.getRight() })
                    spilled += pixel (x, y) != background ? 1 : 0;
        EXPECT_EQ (spilled, 0) << blocks[i].role << " (" << blocks[i].type << ") has something drawn around it";
    }
    // An arrow in every gap along the path: across it within a row, down the turn into the next row.
    for (size_t i = 1; i < blocks.size() && blocks[i].onPath; ++i)
    {
        const auto from = blocks[i - 1].bounds, to = blocks[i].bounds;
        const auto at = from.getY() == to.getY() ? juce::Point<int> ((from.getRight() + to.getX()) / 2, to.getCentreY())
                                                 : juce::Point<int> (from.getRight() + 10, from.getBottom() + 6);
        EXPECT_EQ (pixel (at.x, at.y), wire) << blocks[i - 1].role << " -> " << blocks[i].role;
        EXPECT_TRUE (from.getY() < to.getY() || (from.getY() == to.getY() && from.getRight() < to.getX()))
            << blocks[i - 1].role << " -> " << blocks[i].role;
    }

    // A click on the tone stack's block shows its schematic at a readable zoom.
    const auto& toneStack = blocks[(size_t) stack];
    auto* area = page->getWorkarea();
    auto* panel = area->findPanel (toneStack.circuit);
    ASSERT_NE (panel, nullptr);
    const auto emptyView = snapshot (*area, "tweakPage_beforeOpening");
    w.window->click (w.where (*overview, toneStack.bounds.getCentre()));
    pump (50);
    const float zoom = area->getBackground (area->getCurrentLevel())->getZoom();
    EXPECT_GE (zoom, 0.5f);
    const auto shown = (panel->getBounds().toFloat() * zoom).toNearestInt();
    EXPECT_TRUE (area->getViewArea().contains (shown.getTopLeft())) << area->getViewArea().toString() << " " << shown.toString();
    const auto opened = snapshot (*area, "tweakPage_openedToneStack");
    // The drawing fills the view: its lines and names darken a good share of it.
    int dark = 0;
    for (int y = 0; y < opened.getHeight(); y += 2)
        for (int x = 0; x < opened.getWidth(); x += 2)
            dark += opened.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (dark, 400);
    closePage (page);
}

// A panel dragged by the mouse moves with the pointer (at the page's zoom), its wires follow it, and its place is kept
// in the module's state: the page opened again shows it there.
TEST (tweakPage, aPanelMovedWithTheMouseIsThereWhenThePageOpensAgain)
{
    editorWorld w;
    auto* amp = panelOfModule (w, "Korvane 8808");
    ASSERT_NE (amp, nullptr);
    auto* page = openPage (*amp);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    auto [circuit, panel] = stage (*area, "amp_8808_v1a");
    ASSERT_NE (panel, nullptr);
    const auto before = panel->getPosition();
    auto* background = area->getBackground (area->getCurrentLevel());
    const float zoom = background->getZoom();
    connectionPoint in;
    ASSERT_TRUE (panel->getLocalConnectionPoint ("InA", in));
    const juce::Point<float> wireEnd (before.x + in.x, before.y + in.y);
    auto wireEndingAt = [background] (juce::Point<float> p) {
        for (const auto& wire : background->wires)
            if (wire.end.getDistanceFrom (p) < 0.5f)
                return true;
        return false;
    };
    ASSERT_TRUE (wireEndingAt (wireEnd));

    scrollTo (*area, *panel, freeSpotOf (*panel));
    const auto grab = w.where (*panel, freeSpotOf (*panel));
    const juce::Point<int> shift (30, 45);
    w.window->mouseMove (grab);
    w.window->mouseDown (grab);
    w.window->mouseDown (grab + shift / 3);
    w.window->mouseDown (grab + shift);
    w.window->mouseUp (grab + shift);
    pump (50);
    EXPECT_EQ (panel->getOpenDialog(), nullptr) << "a press on no part opens nothing";
    const auto moved = panel->getPosition();
    EXPECT_NEAR (moved.x - before.x, shift.x / zoom, 1.0);
    EXPECT_NEAR (moved.y - before.y, shift.y / zoom, 1.0);
    EXPECT_TRUE (wireEndingAt (wireEnd + (moved - before).toFloat())) << "the wire follows the panel";
    EXPECT_FALSE (wireEndingAt (wireEnd));
    EXPECT_EQ (circuit->getPosition(), std::make_pair ((float) moved.x, (float) moved.y));
    const auto positions = amp->getModule()->getState ({}).getChildWithName ("schematicpositions");
    ASSERT_EQ (positions.getNumChildren(), 1);
    EXPECT_EQ ((int) positions.getChild (0)["suid"], circuit->getId());
    EXPECT_EQ ((int) positions.getChild (0)["x"], moved.x);
    snapshot (w.window->content(), "tweakPage_movedPanel");
    closePage (page);

    auto* again = openPage (*amp);
    ASSERT_NE (again, nullptr);
    const auto [sameCircuit, reopened] = stage (*again->getWorkarea(), "amp_8808_v1a");
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getPosition(), moved);
    // The other panels stay at their stored places.
    const auto [tone, tonePanel] = stage (*again->getWorkarea(), "tonestack_8808");
    ASSERT_NE (tonePanel, nullptr);
    EXPECT_EQ (tonePanel->getPosition(), juce::Point<int> ((int) tone->getPosition().first, (int) tone->getPosition().second));
    closePage (again);
}
} // namespace
} // namespace tubeforge::test
