#pragma once
// jControlHSlider and jControlVSlider: linear faders. A cap picture (a filmstrip of the cap, cross-faded along the
// travel) slides along a straight track in proportion to the bound value; the horizontal fader can show a text line
// across its top in which "%1" stands for the value. The cap follows the mouse pixel for pixel (20 times finer with
// shift); a double click sets mid-travel. Minimum at the left (top), maximum at the right (bottom).

#include "gui/controls/control.h"

#include <functional>

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlHSlider : public jControl
{
public:
    jControlHSlider();

    void setStrip (juce::Image image, int frameCount, int frameWidth, int frameHeight);
    void setLabel (const juce::String& text, float size, juce::Colour colour, juce::Typeface::Ptr typeface);

    int getTravel() const { return travel; }
    int getShownFrame() const { return shownFrame; }
    bool isHorizontal() const { return horizontal; }
    // The cap position (0..1, taper applied) of the bound value.
    double getCapPosition() const;

    // Where a fader without a strip of its own finds the default cap ("horizdefaultfader_E.h.filmstrip" or
    // "vertdefaultfader_E.v.filmstrip"); by default the data folder's GUI archive. No such entry leaves the fader
    // without a cap.
    static std::function<juce::MemoryBlock (const juce::String& name)> defaultStripSource;

    // The builders of the tags "jControlHSlider" and "jControlVSlider".
    static jControl* buildHorizontal (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);
    static jControl* buildVertical (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    bool hitTest (int x, int y) override;
    void resized() override;
    void renderFace() override;
    bool acceptsTypedValue() override { return true; }
    int getBubbleDelayMs() override { return 250; }
    void controlMouseDown (const juce::MouseEvent& e) override;
    void controlMouseDrag (const juce::MouseEvent& e) override;
    void controlMouseDoubleClick (const juce::MouseEvent& e) override;

protected:
    explicit jControlHSlider (bool isHorizontal);
    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e, jControlHSlider* fader);
    void setPosition (double position);

    juce::Point<int> anchor;
    juce::Image strip;
    int frameCount = 0, frameWidth = 0, frameHeight = 0;
    int shownFrame = 0;
    bool horizontal = true;
    juce::String labelText;
    float labelSize = 0.0f;
    juce::Colour labelColour { 0xff000000 };
    juce::Typeface::Ptr labelTypeface;
    bool hasLabel = false;
    int labelHeight = 0;
    int travel = 0;
};

class jControlVSlider : public jControlHSlider
{
public:
    jControlVSlider() : jControlHSlider (false) {}
};
} // namespace tubeforge
