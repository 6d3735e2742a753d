#pragma once
// jControlFilmstrip: the rotary knob (and multi-position switch) of the front panels. It shows the frame of its
// filmstrip that belongs to the bound value, cross-fading the two nearest frames, over an optional scale picture
// tinted in the label colour, with a label above and one below. Dragged with inertia for continuous values (20
// pixels per step for integer ones), turned with the wheel, reset to mid-travel by a double click. A click gives it
// the keyboard focus; Up and Down then turn it a twentieth of its travel (a hundredth with Shift, one step for
// integer ones).

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;

class jControlFilmstrip : public jControl
{
public:
    static constexpr int dragTimerId = 436;
    static constexpr int dragTickMs = 10;

    jControlFilmstrip();

    void setStrip (juce::Image image, int frameCount, juce::Image background, float backgroundScale, bool twoPart);
    void setLabels (const juce::String& topText, const juce::String& bottomText, double size, double horizontalScale,
                    bool bold, juce::Colour colour, juce::Typeface::Ptr typeface);
    void setReflectionColour (juce::Colour colour);
    void setReversed (bool reversed);

    // The knob position (0..1, taper applied) of the bound value.
    double getKnobPosition() const;
    int getShownFrame() const { return shownFrame; }
    double getAnimatedValue() const { return animatedValue; }
    float getVelocity() const { return velocity; }

    // Runs one drag tick at once (tests step the drag without waiting).
    void dragTick() { timerCallbackOther (dragTimerId); }

    // The builder of the tag "jControlFilmstrip".
    static jControl* build (class jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);
    // The reflection colour of a knob at (x, y) with the frame size (w, h) over a panel picture.
    static juce::Colour reflectionColour (const juce::Image& panelBackground, int x, int y, int w, int h);

    void renderFace() override;
    bool tipFormatCoversAllValues (int, int) override { return true; }
    bool acceptsTypedValue() override { return true; }
    int getMidiMappingType() override;
    int getBubbleDelayMs() override { return 250; }
    juce::String getShownName() override;
    void timerCallbackOther (int id) override;
    bool followsSiblingChanges() override { return getEntry (0).isInteger; }
    void valueChanged() override;
    void controlMouseDown (const juce::MouseEvent& e) override;
    void controlMouseDoubleClick (const juce::MouseEvent& e) override;
    void controlMouseWheel (const juce::MouseEvent& e, float dx, float dy) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool hitTest (int x, int y) override;

private:
    void renderLabels();
    double positionToValueTaper (double p) const;
    juce::Image renderLabel (const juce::String& text) const;

    float velocity = 0.0f;
    juce::Point<int> anchor;
    bool reversed = false;
    int ticksLeft = 100;
    double animatedValue = 0.0;
    juce::Colour reflection { 0x00000000 };
    int shownFrame = 0;
    int frameCount = 0;
    juce::Image twoPartStrip, plainStrip, foldedStrip;
    const juce::Image* currentStrip = nullptr;
    juce::Image pendingBackground, scaledBackground;
    float backgroundScale = 100.0f;
    bool boldLabels = false;
    juce::Image topLabel, bottomLabel;
    juce::String topText, bottomText;
    double labelSize = 12.0, labelScale = 1.0;
    juce::Colour labelColour { 0xff000000 };
    juce::Typeface::Ptr labelTypeface;
};
} // namespace tubeforge
