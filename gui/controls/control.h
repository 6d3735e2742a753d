#pragma once
// jControl: the base of every control on a control panel. A control never owns the values it shows: it is bound
// by name to one or two values that live elsewhere (engine, module, editor), asks its listener for them on a timer
// and says a new value to the same listener when the user changes it. The base keeps the bindings, the polling,
// the conversion between a bound value and a 0..1 position, the cached face image that each kind renders, the
// disabled look driven by another named value, the pulsing notification frame driven by a third, the mouse
// handling shared by all kinds (host-automation gestures, the right-click mapping menu, the typed value, the
// value bubble). Message thread only, `showMessage` excepted.

#include "engine/engine.h"
#include "framework/genericlistener.h"
#include "gui/controls/controllistener.h"
#include "gui/controls/scaledimagecache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tubeforge
{
class jControlPanel;
class jBubbleMessageComponent;

// One binding of a control to a named value.
struct jControlMapEntry
{
    juce::String MapName;  // the name under which the value is asked and said
    juce::var value;       // a real, an integer or a text
    double fMax = 0.0;
    double fMin = 0.0;
    double fTipMin = 0.0;  // shown for fMin in the value bubble and the typed value
    double fTipMax = 0.0;  // shown for fMax
    double fLog = -1.0;    // taper coefficient; below 0.01 linear
    bool isInteger = false;
    int iMin = 0;
    int iMax = 0;
};

// The taper position of a normalised value: f when fLog is below 0.01, else ln(f (e^fLog - 1) + 1) / fLog.
double logTaperPosition (double f, double fLog);
// Its inverse: (e^(p fLog) - 1) / (e^fLog - 1) (p unchanged when fLog is below 0.01); not clamped.
double logTaperValue (double p, double fLog);

// MIDI mapping types of a control (what "create midi mapping" carries and the learn dialog explains).
namespace midimappingtype
{
constexpr int continuous = 0;
constexpr int switchType = 1;
constexpr int momentary = 2;
constexpr int toggle = 3;
constexpr int notMappable = 4;
} // namespace midimappingtype

class jControl : public juce::Component, public juce::MultiTimer
{
public:
    // Timer ids owned by the base.
    static constexpr int pollTimerId = 7438;
    static constexpr int notificationTimerId = 7439;
    static constexpr int enablementTimerId = 7441;
    static constexpr int notificationRepaintTimerId = 7442;

    // Menu item ids of the mapping menu.
    static constexpr int menuRemoveAutomation = 1;
    static constexpr int menuRemoveMidi = 2;
    static constexpr int menuCreateMidi = 3;
    static constexpr int menuTypedValue = 5;
    static constexpr int menuAutomationBase = 1000;

    jControl();
    ~jControl() override;

    //==================================================================================================================
    // What each kind provides
    virtual void renderFace() = 0;                       // draws the face into faceImage
    virtual void paintNotification (juce::Graphics& g);  // the pulsing frame
    virtual bool tipFormatCoversAllValues (int valueIndex, int lineCount) { return false; }
    virtual bool acceptsTypedValue() { return false; }
    virtual int getMidiMappingType() { return midimappingtype::notMappable; }
    virtual int getBubbleDelayMs() { return 1000; }
    // The name the player reads for this control: the label the kind prints, else the head of its tip, else the
    // parameter's name.
    virtual juce::String getShownName();
    // Where the value bubble stands: beside the control, on the side away from the mouse; a control in a row of
    // neighbours it must not cover answers true to show it below instead.
    virtual bool bubbleGoesBelow() const { return false; }
    virtual void timerCallbackOther (int id) {}
    virtual bool repaintsOnUnchangedValue() { return false; }
    virtual bool isDisplayOnly() { return false; }
    virtual bool followsSiblingChanges() { return false; }
    virtual void refreshContents() {}
    virtual void valueChanged() {}
    virtual void paintOverlay (juce::Graphics& g) {}
    virtual void controlMouseMove (const juce::MouseEvent&) {}
    virtual void controlMouseEnter (const juce::MouseEvent&) {}
    virtual void controlMouseExit (const juce::MouseEvent&) {}
    virtual void controlMouseDown (const juce::MouseEvent&) {}
    virtual void controlMouseDrag (const juce::MouseEvent&) {}
    virtual void controlMouseUp (const juce::MouseEvent&) {}
    virtual void controlMouseDoubleClick (const juce::MouseEvent&) {}
    virtual void controlMouseWheel (const juce::MouseEvent&, float dx, float dy) {}

    //==================================================================================================================
    // Bindings
    void setMapName (const juce::String& name, int index);
    juce::String getMapName (int index) const;
    juce::var getValue (const juce::String& name);
    void receiveValue (const juce::String& name, const juce::var& v);
    void sayValue (bool onlyFollowers, int index);
    void pollNow();
    int getNumEntries() const { return (int) entries.size(); }
    jControlMapEntry& getEntry (int index) { return entries[(size_t) index]; }
    const jControlMapEntry& getEntry (int index) const { return entries[(size_t) index]; }
    // 4 when display-only, else the kind's type; the control is mappable when this is not 4.
    int getEffectiveMidiMappingType();

    // Normalisation with the ranges of entry `index`.
    double getNormalised (int index = 0) const;
    double normaliseValue (double v, int index = 0) const;
    double getNormalisedUnclamped (int index = 0) const;
    double normaliseInteger (double v, int index = 0) const;
    double denormaliseValue (double p, int index = 0) const;
    double denormaliseInteger (double p, int index = 0) const;

    //==================================================================================================================
    // Settings (the panel reads them from the panel file)
    void setListener (jControlListener* l) { listener = l; }
    jControlListener* getListener() const { return listener; }
    void setAutomationListener (automationlistener* l) { automationListener = l; }
    automationlistener* getAutomationListener() const { return automationListener; }
    void setMessageTarget (juce::Component* c) { messageTarget = c; }
    juce::Component* getMessageTarget() const { return messageTarget; }
    void setPollPeriod (int milliseconds); // iTimer: 0 stops the poll timer, anything else starts it
    int getPollPeriod() const { return iTimer; }
    void setEnablementCondition (const juce::String& name, int requiredValue, double fadeCoeff);
    // With keepsClicks, the condition only fades the control: it stays live to the mouse (a switch that decides
    // what a later process will do, heard only once it runs).
    void setEnablementKeepsClicks (bool keepsClicks) { enablementKeepsClicks = keepsClicks; }
    // Drawn faded: disabled, or faded by its condition while it keeps its clicks.
    bool isShownInactive() const { return ! isEnabled() || fadedByCondition; }
    void setNotificationMapName (const juce::String& name);
    void setPanelBackground (const juce::Image* image) { panelBackground = image; }
    void invalidateFace();
    void resetState();
    // Renders a dirty face at once, without painting (tests and benchmarks).
    void renderFaceNow();

    juce::String tipformat;
    juce::StringArray tipformat_integer;
    bool bFloatTooltipIsLog = true;
    bool bubbleEnabled = true;
    bool bCentreText = false;

    //==================================================================================================================
    // Services for the kinds
    void paintGlassFrame (juce::Image& target);
    juce::Image* getBackgroundBehind();
    float getCentreXPercent() const;
    void showMessage (const juce::String& text);
    const juce::Image& getFaceImage() const { return faceImage; }
    bool isFaceDirty() const { return faceDirty; }
    juce::String getNotificationText() const { return notificationText; }
    int getGestureIndex() const { return gestureIndex; }
    bool isButtonDown() const { return buttonDown; }

    //==================================================================================================================
    // Value bubble
    void showValueBubble();
    void ensureBubble();
    void dismissBubble();
    void showBubbleAt (const juce::String& text, juce::Point<int> p);
    void showBubbleNow();
    void refreshBubble();
    jBubbleMessageComponent* getBubble() const;
    // The text the value bubble would show for the current value ("" when none); head and tail split at "^".
    juce::String buildValueBubbleText();

    // The typed value of the mapping menu: what it shows for the current value, and applying a typed number.
    float getTypedValueShown();
    void applyTypedValue (float typed);
    void getTipRange (double& lo, double& hi) const;

    // The mapping menu as it would be shown now (the listener is asked as when it opens).
    juce::PopupMenu buildMappingMenu (float* typedResult);
    void handleMappingMenuResult (int id, float typedResult);
    // True while a control's mapping menu is open anywhere in the process.
    static bool isMappingMenuOpen();

    //==================================================================================================================
    // juce::Component and juce::MultiTimer
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void timerCallback (int id) override;

protected:
    void repaintUnlessCovered();
    void showMappingMenu (const juce::MouseEvent& e);
    void recordMouseState (const juce::MouseEvent& e, bool button);

    std::vector<jControlMapEntry> entries;
    jControlListener* listener = nullptr;
    automationlistener* automationListener = nullptr;
    juce::Component* messageTarget = nullptr;
    jControlPanel* panelCache = nullptr;
    bool panelLookedUp = false;
    int iTimer = 0;
    juce::String cEnablementMapName;
    int iEnablementRequiredValue = 1;
    double fadeCoeff = 0.33;
    bool enablementKeepsClicks = false;
    bool fadedByCondition = false;
    juce::String cMapNameNotifications;
    const juce::Image* panelBackground = nullptr;
    juce::Image faceImage;
    scaledImageCache scaledFace; // the face at the editor's zoom
    bool faceDirty = true;
    bool hasFace = false;
    std::unique_ptr<juce::Image> glassCache;
    juce::Image backgroundSnapshot;
    juce::Component::SafePointer<juce::Component> bubble;
    int gestureIndex = -1;
    juce::String notificationText;
    double notificationPhase = 0.0;
    juce::int64 notificationClock = 0;
    bool shiftDown = false;
    bool buttonDown = false;
    juce::Point<int> lastMousePosition;
    std::vector<int> zOrderPath;
    float inertia = 0.0f;
};
} // namespace tubeforge
