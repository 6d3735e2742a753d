// The Ashgrove Dual's tweak page: a click on the tone stack's block of the overview opens the switched two-channel
// stack at a zoom where its labels stand 9 px high, with the channel switch (its lever drawn) in view.

#include "tests/editor/editorfixture.h"
#include "tests/editor/tweakpagesupport.h"

#include "gui/tweak/amplifieroverview.h"
#include "gui/tweak/tweakui.h"

namespace tubeforge::test
{
namespace
{
// Goes the way a user would, from the amplifier's panel to its tweak page and through a real click
// on the overview, then checks the zoom, the lever's place in the view and its ink in the picture.
TEST (switchedStackPage, theToneStackOpensFromTheOverviewWithItsChannelSwitchInViewAndReadable)
{
    editorWorld w;
    auto* amp = moduleShown (w, "Ashgrove Dual");
    ASSERT_NE (amp, nullptr);
    auto* page = dynamic_cast<TweakUI*> (amp->openTweakPage());
    pump (100);
    ASSERT_NE (page, nullptr);
    auto* area = page->getWorkarea();
    auto [circuit, panel] = stage (*area, "tonestack_passive_ashgrove_dual");
    ASSERT_NE (panel, nullptr);
    // The block is matched by the circuit that stage returned and stays null if the overview has
    // none for it.
    const amplifierOverview::block* toneStack = nullptr;
    for (const auto& b : page->getOverview()->getBlocks())
        if (b.circuit == circuit)
            toneStack = &b;
    ASSERT_NE (toneStack, nullptr);
    w.window->click (w.where (*page->getOverview(), toneStack->bounds.getCentre()));
    pump (50);

    // Read only after the click has been pumped, since the click may change the current level and
    // its zoom.
    const float zoom = area->getBackground (area->getCurrentLevel())->getZoom();
    // The small tolerance absorbs float rounding when the zoom lands on 9 px.
    EXPECT_GE (zoom * SchematicWorkarea::labelPixels, 9.0f - 1.0e-3f) << "the labels stand " << zoom * SchematicWorkarea::labelPixels << " px high";
    // The lever is recognised as a slanted wire, one whose ends differ in both x and y; level and
    // upright wires are passed over.
    const schematicpart* lever = nullptr;
    for (const auto& p : panel->getParts())
        if (p.kind == partKind::wire && p.x != p.x2 && p.y != p.y2)
            lever = &p;
    ASSERT_NE (lever, nullptr);
    const auto view = area->getViewArea();
    // Part coordinates count from the panel's corner, so the panel's position is added before
    // scaling: panel (100, 40), part (10, 20) and zoom 1.5 give (165, 90).
    auto shown = [&] (float x, float y) { return ((panel->getPosition().toFloat() + juce::Point<float> (x, y)) * zoom).toInt(); };
    const auto from = shown (lever->x, lever->y), to = shown (lever->x2, lever->y2);
    EXPECT_TRUE (view.contains (from) && view.contains (to)) << "the lever " << from.toString() << " to " << to.toString()
                                                             << " lies outside the view " << view.toString();
    const auto image = snapshot (*area, "tweakPage_ashgroveDual_toneStackSwitch");
    // The lever's ink on screen, halfway along it.
    const auto middle = (from + to) / 2 - view.getPosition();
    // One dark pixel in the 5 x 5 patch is enough, which allows for rounding of the midpoint and
    // soft line edges.
    int dark = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            dark += image.getPixelAt (middle.x + dx, middle.y + dy).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (dark, 0) << "no lever drawn at " << middle.toString();
    snapshot (w.window->content(), "tweakPage_ashgroveDual_toneStackOpened");
    // The SafePointer turns null once the page is deleted, so the wait never touches a dangling
    // pointer.
    juce::Component::SafePointer<juce::Component> gone (page);
    page->sayAndClose ("Done");
    pumpUntil ([&gone] { return gone == nullptr; });
}
} // namespace
} // namespace tubeforge::test
