// The Ashgrove Dual's switched two-channel tone stack as its panel shows it: the channel switch's lever is drawn
// from the end of the shared input network to the contact of the channel the class starts at (the red one), nothing
// runs towards the other contact, and the switch's name and both channels' names stand beside it.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/registry/registerall.h"
#include "framework/circuit.h"
#include "gui/tweak/circuitpanel.h"
#include "gui/tweak/panelarguments.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
bool inkAt (const juce::Image& image, juce::Point<float> p)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy);
            if (c.getAlpha() > 128 && c.getBrightness() < 0.4f)
                return true;
        }
    return false;
}

// Dark pixels of the text a label writes centred above its point.
int labelInk (const juce::Image& image, juce::Point<float> at)
{
    int dark = 0;
    for (int y = (int) at.y - 16; y < (int) at.y - 1; ++y)
        for (int x = (int) at.x - 40; x <= (int) at.x + 40; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            dark += c.getAlpha() > 128 && c.getBrightness() < 0.5f ? 1 : 0;
        }
    return dark;
}

TEST (switchedStackPanel, drawsTheLeverToTheChannelItStartsAtAndNamesTheSwitchAndBothChannels)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    registerAllCircuits();
    const juce::String type ("tonestack_passive_ashgrove_dual");
    std::unique_ptr<II_circuit> circuit (createFloatCircuit (type, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    testWindow window (1400, 1400);
    designatorCounters counters {};
    symbolCache symbols;
    circuitPanelArguments arguments;
    arguments.dialogParent = &window.content();
    arguments.counters = &counters;
    arguments.symbols = &symbols;
    circuitpanel panel (type, circuit.get(), arguments);
    window.content().addAndMakeVisible (panel);
    ASSERT_TRUE (panel.getReadError().isEmpty()) << panel.getReadError();
    const auto image = snapshot (panel, "switchedStack_panel");

    // The lever: the one slanting line of the drawing.
    const schematicpart* lever = nullptr;
    int slanting = 0;
    for (const auto& p : panel.getParts())
        if (p.kind == partKind::wire && p.x != p.x2 && p.y != p.y2)
            lever = &p, ++slanting;
    ASSERT_EQ (slanting, 1);
    // Each channel's name at its contact: the topmost label of that name, at the end of the contact's wire.
    auto contactLabel = [&panel] (const juce::String& name)
    {
        const schematicpart* top = nullptr;
        for (const auto& p : panel.getParts())
            if (p.kind == partKind::netFlag && p.name == name && (top == nullptr || p.y < top->y))
                top = &p;
        return top;
    };
    auto contactOf = [&panel] (const schematicpart& label)
    {
        for (const auto& p : panel.getParts())
            if (p.kind == partKind::wire && p.y == p.y2 && p.y == label.y && (p.x2 == label.x || p.x == label.x))
                return juce::Point<float> (p.x2 == label.x ? p.x : p.x2, p.y);
        return juce::Point<float> (-1, -1);
    };
    const auto* red = contactLabel ("RED");
    const auto* orange = contactLabel ("ORANGE");
    ASSERT_NE (red, nullptr);
    ASSERT_NE (orange, nullptr);
    const juce::Point<float> pivot (lever->x, lever->y), end (lever->x2, lever->y2);
    EXPECT_EQ (end, contactOf (*red)) << "the lever rests on the red channel's contact";
    const auto other = contactOf (*orange);
    ASSERT_GE (other.x, 0.0f);
    EXPECT_GT (pivot.getDistanceFrom (other), 40.0f);
    int inkOnLever = 0, inkTowardsOther = 0;
    for (int k = 2; k <= 8; ++k)
    {
        const float t = (float) k / 10.0f;
        inkOnLever += inkAt (image, pivot + (end - pivot) * t) ? 1 : 0;
        inkTowardsOther += inkAt (image, pivot + (other - pivot) * (0.2f + 0.7f * t)) ? 1 : 0;
    }
    EXPECT_EQ (inkOnLever, 7) << "the lever is drawn from " << pivot.toString() << " to " << end.toString();
    EXPECT_EQ (inkTowardsOther, 0) << "something runs from the pivot towards the other contact " << other.toString();
    // The names: the switch's above it, each channel's at its contact.
    const schematicpart* name = nullptr;
    for (const auto& p : panel.getParts())
        if (p.kind == partKind::netFlag && p.name == "SWITCH_USE_RED")
            name = &p;
    ASSERT_NE (name, nullptr);
    EXPECT_LT (name->y, orange->y);
    for (const auto* label : { name, red, orange })
        EXPECT_GT (labelInk (image, { label->x, label->y }), 20) << label->name;
}
} // namespace
} // namespace tubeforge::test
