// The progress bar of a circuit's working dialog is drawn in the editor's colours (amber on the warm grey), as the
// rest of the editor is, not in a foreign blue.
#include "guitestsupport.h"

#include "framework/genericlistener.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/look/palette.h"
#include "gui/presets/rtgui.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Answers a working dialog's item: a text and a bar at 60 %.
struct halfwayItem : genericlistener
{
    juce::var ask (const juce::String&, const juce::var&, const juce::var& key, const juce::var&) override
    {
        const auto k = key.toString();
        if (k == "TEXT")
            return "Analysing the recording";
        if (k == "PROGRESS_HEADER")
            return "Progress";
        if (k == "PROGRESS_VALUE")
            return 60.0;
        if (k == "PROGRESS_FROM")
            return 0.0;
        if (k == "PROGRESS_TO")
            return 100.0;
        if (k == "PROGRESS_UNIT")
            return "%";
        return {};
    }
    void say (const juce::String&, const juce::var&, const juce::var&, const juce::var&) override {}
};
} // namespace

TEST (progressBar, theWorkingDialogsBarIsDrawnInTheEditorsAccentColour)
{
    lookAndFeelTubeforge::installAsDefault();
    testWindow window (700, 400);
    halfwayItem item;
    juce::Component::SafePointer<rtgui_generic> dialog (
        new rtgui_generic (&window.content(), &item, "work", "Cancel", {}, {}));
    dialog->refresh();
    pumpMessages (50);
    const auto image = snapshot (*dialog, "progressBar_workingDialog");
    // The filled part of the bar: a run of pixels in the lower half, a little right of the bar's left end (x = 30).
    int amber = 0, blue = 0;
    for (int y = image.getHeight() / 2; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (40, y);
        if (c.getBlue() > c.getRed() + 30)
            ++blue;
        if (c.getRed() > c.getBlue() + 60 && c.getGreen() > c.getBlue())
            ++amber;
    }
    EXPECT_EQ (blue, 0) << "a blue bar";
    EXPECT_GE (amber, 12) << "no amber bar";
    if (dialog != nullptr)
        dialog->sayAndClose ({});
    pumpMessages (20);
}
} // namespace tubeforge::test
