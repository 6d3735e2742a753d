#pragma once
// jControlTextLabel: a caption on a panel: a fixed text, or (when it polls) the bound value as text, in a chosen
// font and colour, sized to fit its text unless given a fixed size.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlTextLabel : public jControl
{
public:
    jControlTextLabel();

    void setText (const juce::String& text, double size, juce::Colour colour, juce::Typeface::Ptr typeface,
                  double horizontalScale, bool bold, int fixedWidth, int fixedHeight);
    juce::String getText() const { return text; }
    juce::String getShownText() const;

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void renderFace() override;
    bool isDisplayOnly() override { return true; }
    void valueChanged() override;

private:
    void fitSize();

    double size = 0.0;
    juce::Colour colour { 0xff000000 };
    juce::Typeface::Ptr typeface;
    bool bold = false;
    double horizontalScale = 1.0;
    int fixedWidth = 0, fixedHeight = 0;
    juce::Font font;
    juce::String text;
};
} // namespace tubeforge
