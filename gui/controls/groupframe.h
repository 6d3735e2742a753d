#pragma once
// A frame that groups controls on a panel.
#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

// jControlGroup: a group frame: a rounded rectangle with a bold title set into its top edge. It takes no clicks.
class jControlGroup : public jControl
{
public:
    jControlGroup();

    void setStyle (juce::Colour colour, float thickness, float cornerSize, const juce::String& title,
                   juce::Typeface::Ptr typeface, float titleSize);

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    bool hitTest (int, int) override { return false; }
    void renderFace() override;
    bool isDisplayOnly() override { return true; }

private:
    float thickness = 2.0f, cornerSize = 5.0f, titleSize = 0.0f;
    juce::Typeface::Ptr typeface;
    juce::Colour colour { 0xff000000 };
    juce::String title;
};
} // namespace tubeforge
