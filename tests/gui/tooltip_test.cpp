// The program's tooltip window: hovering a control that has a tooltip shows it, in the two-part style, beside the
// mouse.
#include "guitestsupport.h"

#include "gui/controls/singletooltipwindow.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
TEST (tooltips, oneWindowForTheProcess)
{
    singleTooltipWindow::ensure();
    auto* first = singleTooltipWindow::current();
    ASSERT_NE (first, nullptr);
    singleTooltipWindow::ensure();
    EXPECT_EQ (singleTooltipWindow::current(), first);
    EXPECT_EQ (first->getParentComponent(), nullptr);
}

TEST (tooltips, hoveredControlShowsItsTooltipBesideTheMouse)
{
    lookAndFeelTubeforge::installAsDefault();
    singleTooltipWindow::ensure();
    auto* tip = singleTooltipWindow::current();
    ASSERT_NE (tip, nullptr);

    testWindow window (600, 400);
    juce::TextButton button ("Zoom");
    button.setTooltip ("GUI zoom^The next time you reopen the GUI, it will have a different width.");
    button.setBounds (100, 100, 120, 30);
    window.content().addAndMakeVisible (button);
    // Tips show only while the program is the active application, as on a desktop: activate the window.
    window.content().toFront (true);
    pumpMessages (100);
    EXPECT_FALSE (tip->isVisible());

    // The pointer itself moves there (the tip is placed by where the pointer is on the screen).
    const juce::Point<int> hover (150, 115);
    juce::Desktop::setMousePosition (window.content().localPointToGlobal (hover));
    window.mouseMove (hover);
    for (int i = 0; i < 40 && ! tip->isVisible(); ++i)
        pumpMessages (50);
    ASSERT_TRUE (tip->isVisible()) << "no tooltip after 2 s of hovering";
    ASSERT_TRUE (tip->isOnDesktop());

    // Placed beside the mouse (above-left or below-right of it, never over the control's centre).
    const auto mouseOnScreen = window.content().localPointToGlobal (hover);
    const auto box = tip->getScreenBounds();
    EXPECT_FALSE (box.contains (mouseOnScreen));
    EXPECT_LT (std::abs (box.getCentreY() - mouseOnScreen.y), 120);

    const auto image = snapshot (*tip, "tooltip_hovered");
    // The pale background with dark text in it: the bold title on the first line, the lighter explanation below.
    int dark = 0, pale = 0;
    for (int y = 1; y < image.getHeight() - 1; ++y)
        for (int x = 1; x < image.getWidth() - 1; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getBrightness() < 0.35f)
                ++dark;
            else if (c.getBrightness() > 0.8f)
                ++pale;
        }
    EXPECT_GT (dark, 150);
    EXPECT_GT (pale, image.getWidth() * image.getHeight() / 2);
    EXPECT_GT (image.getHeight(), 40) << "title and explanation on separate lines";

    juce::Desktop::setMousePosition (window.content().localPointToGlobal (juce::Point<int> (500, 350)));
    window.mouseMove ({ 500, 350 });
    for (int i = 0; i < 20 && tip->isVisible(); ++i)
        pumpMessages (50);
    EXPECT_FALSE (tip->isVisible()) << "the tip stays after the mouse left the control";
}
} // namespace tubeforge::test
