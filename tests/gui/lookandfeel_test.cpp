#include "guitestsupport.h"

#include "gui/look/lookandfeeltubeforge.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
TEST (lookAndFeel, isTheDefaultLookAndFeelOfEveryComponent)
{
    juce::Label label;
    EXPECT_NE (dynamic_cast<lookAndFeelTubeforge*> (&label.getLookAndFeel()), nullptr);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), palette::accentColour());
}

TEST (lookAndFeel, paletteIsADarkWarmGreyWithAmberAccents)
{
    lookAndFeelTubeforge look;
    EXPECT_EQ (look.baseColour, juce::Colour (0xff474340));
    EXPECT_EQ (look.blackColour, juce::Colour (0xff000000));
    EXPECT_EQ (look.highlightTextColour, juce::Colours::black);
    EXPECT_LT (look.darkColour.getBrightness(), 0.1f);
    EXPECT_GT (look.accentColour.getRed(), look.accentColour.getBlue());
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff000000));
    EXPECT_EQ (look.findColour (juce::TreeView::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), look.accentColour);
    EXPECT_EQ (look.findColour (panelTextColourId), look.accentColour);
}

TEST (lookAndFeel, buttonSnapshotIsWrittenAsPng)
{
    juce::Component panel;
    panel.setSize (160, 60);
    juce::TextButton button ("Bright");
    panel.addAndMakeVisible (button);
    button.setBounds (20, 15, 120, 30);
    const auto image = snapshot (panel, "lookAndFeel_button");
    EXPECT_EQ (image.getWidth(), 160);
    EXPECT_TRUE (screenshotFolder().getChildFile ("lookAndFeel_button.png").existsAsFile());
}
} // namespace tubeforge::test
