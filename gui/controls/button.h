#pragma once
// jControlButton: a push button drawn from a filmstrip (off frame, optional hover frame, on frame). It works as a
// toggle, a momentary trigger (says its momentary value once per click, after the pressed frame is on screen, and
// falls back to 0 125 ms later without saying it), a member of a button group (says 1; the listener's answers make
// the group exclusive) or a state display that reports clicks.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlButton : public jControl
{
public:
    static constexpr int releaseTimerId = 5;
    static constexpr int releaseMs = 125;
    static constexpr int sayCommandId = 5;

    jControlButton();

    void setStrip (juce::Image image, int frameCount, const juce::String& modeText);
    void setMomentaryValue (int value);
    void setForceSiblingRefresh (bool force) { forceSiblingRefresh = force; }
    void setWholeAreaHit (bool whole) { wholeAreaHit = whole; }

    bool isToggle() const { return toggle; }
    bool isMomentary() const { return momentary; }
    bool isGroupButton() const { return groupButton; }
    bool isStateReflection() const { return stateReflection; }
    bool isPressed() const { return pressed; }
    int getShownFrame() const { return shownFrame; }

    // The builder of the tag "jControlButton", and the strip name it falls back to when a variant is missing.
    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);
    static juce::String fallbackStripName (const jSimpleArchive* archive, const juce::String& name,
                                           const juce::String& letter);

    bool hitTest (int x, int y) override;
    void handleCommandMessage (int id) override;
    void renderFace() override;
    bool tipFormatCoversAllValues (int, int) override { return true; }
    int getMidiMappingType() override;
    void timerCallbackOther (int id) override;
    void controlMouseEnter (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    bool toggle = false, momentary = false, groupButton = false, stateReflection = false;
    bool sayPending = false;
    bool hovering = false;
    bool forceSiblingRefresh = false;
    bool wholeAreaHit = false;
    bool pressed = false;
    int momentaryValue = 1;
    int shownFrame = 0;
    int frameCount = 0;
    juce::Image strip;
};
} // namespace tubeforge
