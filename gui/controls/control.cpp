/*
 * Moves values between the listener and the cached face. Polled answers go through receiveValue,
 * which stores them and marks the face dirty when it must change; paint renders a dirty face once
 * and then reuses the image. In the other direction sayValue hands a stored value to the listener
 * and asks the panel to repoll, so a new value has to be received before it is said. Separate
 * timers ask for the enablement and notification values, and without a listener timerCallback
 * ignores every timer, those of derived kinds included. resized creates the face image, and until
 * then nothing is painted.
 */
#include "gui/controls/control.h"

#include "gui/controls/bubble.h"
#include "gui/dialogs/dialogoverlay.h"
#include "gui/look/glassframe.h"
#include "gui/panel/controlpanel.h"
#include "platform/notifier.h"

#include <cmath>

namespace tubeforge
{
double logTaperPosition (double f, double fLog)
{
    if (fLog < 0.01)
        return f;
    return std::log (f * (std::exp (fLog) - 1.0) + 1.0) / fLog;
}

double logTaperValue (double p, double fLog)
{
    if (fLog < 0.01)
        return p;
    return (std::exp (p * fLog) - 1.0) / (std::exp (fLog) - 1.0);
}

jControl::jControl()
{
    // Entry 0 exists from the start, so getEntry (0) is valid in the constructors of derived
    // kinds.
    entries.emplace_back();
}

jControl::~jControl()
{
    stopTimer (pollTimerId);
    dismissBubble();
}

//======================================================================================================================
// Bindings

void jControl::setMapName (const juce::String& name, int index)
{
    // An index equal to the count adds one binding; a larger one would leave a gap and is refused.
    // An empty name changes nothing, so it cannot unbind.
    if (name.isEmpty() || index < 0 || index > (int) entries.size())
        return;
    if (index == (int) entries.size())
        entries.emplace_back();
    entries[(size_t) index].MapName = name;
}

juce::String jControl::getMapName (int index) const
{
    if (index < 0 || index >= (int) entries.size())
        return {};
    return entries[(size_t) index].MapName;
}

int jControl::getEffectiveMidiMappingType()
{
    return isDisplayOnly() ? midimappingtype::notMappable : getMidiMappingType();
}

namespace
{
// The host-automation value of an entry's value, with that entry's ranges, in single precision, clamped to 0..1.
float automationNormalised (const juce::var& value, const jControlMapEntry& ranges)
{
    float n = 0.0f;
    // Half a step is added so that an integer lands inside its own step: 2 in 0..4 gives 2.5 / 4 =
    // 0.625, and 4 gives 1.125, cut to 1.
    if (value.isInt() || value.isInt64())
        n = ((float) (int) value + 0.5f - (float) ranges.iMin) / (float) (ranges.iMax - ranges.iMin);
    else if (value.isDouble())
        n = ((float) (double) value - (float) ranges.fMin) / (float) (ranges.fMax - ranges.fMin);
    // An empty range divides by zero; the infinity or NaN becomes 0 here, because jlimit would let
    // a NaN through.
    if (! std::isfinite (n))
        n = 0.0f;
    return juce::jlimit (0.0f, 1.0f, n);
}
} // namespace

// Reading has a side effect: during a host-automation gesture the value is also reported to the
// automation listener. An unknown name gives a void var.
juce::var jControl::getValue (const juce::String& name)
{
    for (auto& e : entries)
    {
        if (e.MapName == name)
        {
            if (gestureIndex >= 0 && automationListener != nullptr)
                automationListener->automationValueChanged (gestureIndex, automationNormalised (e.value, e));
            return e.value;
        }
    }
    return {};
}

void jControl::receiveValue (const juce::String& name, const juce::var& v)
{
    if (v.isVoid())
        return;
    for (auto& e : entries)
    {
        if (e.MapName != name)
            continue;
        if (v.isDouble())
        {
            const double d = (double) v;
            bool changed = true;
            const bool storedIsNumber = e.value.isDouble() || e.value.isInt() || e.value.isInt64();
            if (storedIsNumber && (double) e.value == d)
                changed = repaintsOnUnchangedValue();
            if (e.fMin != e.fMax)
            {
                const double lo = std::min (e.fMin, e.fMax), hi = std::max (e.fMin, e.fMax);
                if (storedIsNumber)
                {
                    // Two values beyond the same end of the range count as the same picture: in
                    // 0..1 a display-only control going from 1.2 to 1.5 stores 1.5 but is not
                    // redrawn, unless the kind asks for it.
                    const double old = (double) e.value;
                    if ((old > hi && d > hi) || (old < lo && d < lo))
                        changed = repaintsOnUnchangedValue();
                }
                // Display-only controls keep the raw value, which getNormalisedUnclamped can then
                // report beyond the ends; others store the clamped one.
                e.value = isDisplayOnly() ? d : juce::jlimit (lo, hi, d);
            }
            else
            {
                e.value = d;
            }
            if (changed)
            {
                faceDirty = true;
                repaintUnlessCovered();
            }
            if (isDisplayOnly() && getBubble() != nullptr)
                showValueBubble();
        }
        else if (v.isInt())
        {
            const int i = (int) v;
            if ((int) e.value != i)
            {
                // Each binding is clamped to its own integer range; a binding without one (both ends equal, as a
                // second binding starts) takes the integer as it comes.
                e.value = e.iMin == e.iMax ? i : (i < e.iMin ? e.iMin : (i > e.iMax ? e.iMax : i));
                faceDirty = true;
                repaintUnlessCovered();
            }
        }
        else if (v.isString())
        {
            // The type counts too: a stored integer 5 prints like the text "5" but is still
            // replaced by it.
            if (e.value.toString() != v.toString() || ! e.value.isString())
            {
                e.value = v;
                faceDirty = true;
                repaintUnlessCovered();
            }
        }
        else if (v.isBool())
        {
            // a boolean answer stores nothing
        }
        else if (v.isUndefined() || v.isBinaryData())
        {
            e.value = v;
            faceDirty = true;
            repaintUnlessCovered();
        }
        else
        {
            return; // 64-bit integers, objects, arrays, methods end the receive
        }
        // Runs for each matching binding even if the value is the same, so an override must cope
        // with repeated calls.
        valueChanged();
    }
}

void jControl::sayValue (bool onlyFollowers, int index)
{
    if (listener == nullptr)
        return;
    const auto name = getMapName (index);
    juce::var value;
    for (auto& e : entries)
    {
        if (e.MapName == name)
        {
            value = e.value;
            if (gestureIndex >= 0 && automationListener != nullptr)
                automationListener->automationValueChanged (gestureIndex, automationNormalised (value, e));
            break;
        }
    }
    // Said before the panel repolls, or the other controls would ask for the old value.
    listener->say ("jControl", name, value);
    if (! panelLookedUp)
    {
        // A failed cast is remembered too; parentHierarchyChanged clears the flag so the search
        // runs again under a new parent.
        panelLookedUp = true;
        panelCache = dynamic_cast<jControlPanel*> (getParentComponent());
    }
    if (panelCache != nullptr)
        panelCache->repollControls (onlyFollowers);
}

// Unlike the poll timer, this asks for the first binding only and does so even while the mouse
// button is held.
void jControl::pollNow()
{
    if (listener == nullptr || entries.empty() || entries[0].MapName.isEmpty())
        return;
    const auto name = entries[0].MapName;
    receiveValue (name, listener->ask ("jControl", name));
}

//======================================================================================================================
// Normalisation

double jControl::getNormalised (int index) const
{
    const auto& e = entries[(size_t) index];
    return normaliseValue (e.value.isVoid() || e.value.isString() ? 0.0 : (double) e.value, index);
}

double jControl::normaliseValue (double v, int index) const
{
    const auto& e = entries[(size_t) index];
    // Avoids dividing by zero and puts a control without a range in the middle. In -60..0 a value
    // of -15 gives 45 / 60 = 0.75.
    if (e.fMin == e.fMax)
        return 0.5;
    v = std::min (std::max (v, e.fMin), e.fMax);
    return (v - e.fMin) / (e.fMax - e.fMin);
}

double jControl::getNormalisedUnclamped (int index) const
{
    const auto& e = entries[(size_t) index];
    if (e.fMin == e.fMax)
        return 0.5;
    const double v = e.value.isVoid() || e.value.isString() ? 0.0 : (double) e.value;
    return (v - e.fMin) / (e.fMax - e.fMin);
}

double jControl::normaliseInteger (double v, int index) const
{
    const auto& e = entries[(size_t) index];
    if (e.iMax - e.iMin == 0)
        return 0.5;
    v = std::min (std::max (v, (double) e.iMin), (double) e.iMax);
    return (v - e.iMin) / (double) (e.iMax - e.iMin);
}

double jControl::denormaliseValue (double p, int index) const
{
    const auto& e = entries[(size_t) index];
    return e.fMin + p * (e.fMax - e.fMin);
}

// The result is neither rounded nor clamped: 0.3 in 0..4 gives 1.2, and rounding is left to the
// caller.
double jControl::denormaliseInteger (double p, int index) const
{
    const auto& e = entries[(size_t) index];
    return e.iMin + p * (e.iMax - e.iMin);
}

//======================================================================================================================
// Settings

void jControl::setPollPeriod (int milliseconds)
{
    iTimer = milliseconds;
    if (iTimer == 0)
        stopTimer (pollTimerId);
    else if (iTimer > 0)
        startTimer (pollTimerId, iTimer);
}

void jControl::setEnablementCondition (const juce::String& name, int requiredValue, double coeff)
{
    if (name.isEmpty())
    {
        stopTimer (enablementTimerId);
        return;
    }
    cEnablementMapName = name;
    iEnablementRequiredValue = requiredValue;
    fadeCoeff = coeff;
    startTimer (enablementTimerId, 333);
}

void jControl::setNotificationMapName (const juce::String& name)
{
    cMapNameNotifications = name;
    notificationText.clear();
    if (name.isNotEmpty())
        startTimer (notificationTimerId, 900);
    else
        stopTimer (notificationTimerId);
}

void jControl::invalidateFace()
{
    faceDirty = true;
    repaintUnlessCovered();
}

void jControl::resetState()
{
    dismissBubble();
    bFloatTooltipIsLog = true;
    bubbleEnabled = true;
    faceDirty = true;
    gestureIndex = -1;
    fadeCoeff = 0.33;
    iTimer = 0;
    notificationPhase = 0.0;
    listener = nullptr;
    automationListener = nullptr;
    panelBackground = nullptr;
    panelCache = nullptr;
    panelLookedUp = false;
    shiftDown = false;
    buttonDown = false;
    hasFace = false;
    bCentreText = false;
    entries.emplace_back();
}

void jControl::repaintUnlessCovered()
{
    // A control hidden under an open dialog's overlay keeps its face dirty and renders it when it is painted again.
    if (isCoveredByDialogOverlay (this, zOrderPath))
        return;
    repaint();
}

//======================================================================================================================
// Services

void jControl::paintGlassFrame (juce::Image& target)
{
    drawGlassFrameInto (&target, this, glassCache, 0, 0, target.getWidth(), target.getHeight(), 1.0f, 1.0f);
}

// The snapshot is kept until the control moves or is resized; the returned pointer refers to that
// member, so callers must not rely on its picture beyond that.
juce::Image* jControl::getBackgroundBehind()
{
    if (backgroundSnapshot.isValid())
        return &backgroundSnapshot;
    if (panelBackground != nullptr && panelBackground->isValid())
    {
        backgroundSnapshot = juce::Image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
        juce::Graphics g (backgroundSnapshot);
        // A control at (40, 30) shifts the panel picture by (-40, -30), which brings the part
        // behind it to the origin.
        g.drawImageAt (*panelBackground, -getX(), -getY());
    }
    else if (auto* parent = getParentComponent())
    {
        const bool wasVisible = isVisible();
        // Hidden while the parent is drawn, or the control would appear in its own background.
        setVisible (false);
        backgroundSnapshot = parent->createComponentSnapshot (getBounds(), false, 1.0f);
        setVisible (wasVisible);
    }
    return backgroundSnapshot.isValid() ? &backgroundSnapshot : nullptr;
}

float jControl::getCentreXPercent() const
{
    const auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() < 1)
        return 50.0f;
    return ((float) getX() + (float) getWidth() / 2.0f) * 100.0f / (float) parent->getWidth();
}

void jControl::showMessage (const juce::String& text)
{
    // The notifier carries the text to the message thread and shows it there, whichever thread asks.
    jNotifier::showMessage (text);
}

//======================================================================================================================
// Component and timers

void jControl::parentHierarchyChanged()
{
    zOrderPath.clear();
    const juce::Component* child = this;
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        // Each index goes in front, so the path runs from the outermost parent inwards: child 3 of
        // a panel that is itself child 1 of the top component gives 1, 3.
        zOrderPath.insert (zOrderPath.begin(), p->getIndexOfChildComponent (child));
        child = p;
    }
    panelLookedUp = false;
}

void jControl::enablementChanged()
{
    repaint();
}

void jControl::paint (juce::Graphics& g)
{
    if (! hasFace)
        return;
    if (faceDirty)
    {
        // The poll timer is restarted after the render, so a full period passes between a slow
        // render and the next poll.
        stopTimer (pollTimerId);
        renderFace();
        scaledFace.invalidate();
        if (iTimer > 0)
            startTimer (pollTimerId, iTimer);
        // Cleared last, so a value received while rendering does not leave the face dirty for the
        // next paint.
        faceDirty = false;
    }
    if (! faceImage.isValid())
        return;
    if (isShownInactive())
        g.setOpacity ((float) fadeCoeff);
    scaledFace.draw (g, faceImage);
    // Only the face fades; the notification frame and the overlay start from full opacity.
    g.setOpacity (1.0f);
    paintNotification (g);
    paintOverlay (g);
}

void jControl::renderFaceNow()
{
    if (! hasFace)
        return;
    renderFace();
    scaledFace.invalidate();
    faceDirty = false;
}

void jControl::paintNotification (juce::Graphics& g)
{
    if (notificationText.isEmpty())
    {
        notificationPhase = 0.0;
        return;
    }
    const auto now = (juce::int64) juce::Time::getMillisecondCounter();
    auto elapsed = notificationClock == 0 ? 0 : now - notificationClock;
    // A long gap between paints counts as one second at most, and a counter that wrapped counts as
    // 0.
    elapsed = juce::jlimit<juce::int64> (0, 1000, elapsed);
    notificationClock = now;
    // The factors come to 0.000785 per ms, so one pulse lasts about 1.27 s.
    notificationPhase += (double) elapsed * 0.01 * 0.1 * 1.57 * 0.5;
    if (notificationPhase >= 1.0)
        notificationPhase = 0.0;
    // The frame closes in: at phase 0 it is 13 pixels thick and invisible, at 0.5 it is 7 thick
    // with alpha 0.375 * 0.5, and near 1 it is about 1 thick at half opacity.
    const float a = juce::jlimit (0.0f, 1.0f, 1.5f * (float) (notificationPhase * notificationPhase));
    const float m = (float) (1.0 - notificationPhase) * 12.0f + 1.0f;
    g.setColour (juce::Colours::white.withMultipliedAlpha (a * 0.5f));
    const float w = (float) faceImage.getWidth(), h = (float) faceImage.getHeight();
    g.drawRect (1.5f - m / 2.0f, 1.5f - m / 2.0f, w - 2.0f + m, h - 2.0f + m, m);
}

void jControl::resized()
{
    faceImage = juce::Image (juce::Image::ARGB, std::max (1, getWidth()), std::max (1, getHeight()), true);
    hasFace = true;
    faceDirty = true;
    backgroundSnapshot = {};
    repaintUnlessCovered();
}

void jControl::moved()
{
    // What lies behind the control has changed, so the images tied to its old place are dropped
    // and the face is rendered again.
    glassCache.reset();
    backgroundSnapshot = {};
    faceDirty = true;
    repaintUnlessCovered();
}

void jControl::timerCallback (int id)
{
    if (listener == nullptr)
        return;
    switch (id)
    {
        case pollTimerId:
        {
            // While the button is held, answers are not fetched, so an older one cannot pull the
            // value away from the user's hand.
            if (buttonDown)
                return;
            const auto name0 = getMapName (0);
            receiveValue (name0, listener->ask ("jControl", name0));
            if (entries.size() > 1 && entries[1].MapName.isNotEmpty())
            {
                const auto name1 = entries[1].MapName;
                receiveValue (name1, listener->ask ("jControl", name1));
            }
            return;
        }
        case enablementTimerId:
        {
            const auto answer = listener->ask ("jControl", cEnablementMapName);
            int state = -1;
            if (answer.isInt() || answer.isInt64())
                state = (int) answer;
            // A knob's position (a channel's volume): 1 above its bottom, 0 at it, so the controls of a channel
            // turned down fade while it plays nothing.
            else if (answer.isDouble())
                state = (double) answer > 0.0 ? 1 : 0;
            // -1 stands for no usable answer and keeps the present state; a negative integer is
            // treated the same.
            if (state < 0)
                return;
            // setEnabled also cuts off the mouse; the other branch only sets the faded look and
            // repaints on a change.
            if (! enablementKeepsClicks)
                setEnabled (state == iEnablementRequiredValue);
            else if (fadedByCondition != (state != iEnablementRequiredValue))
            {
                fadedByCondition = state != iEnablementRequiredValue;
                repaint();
            }
            return;
        }
        case notificationTimerId:
        {
            const auto answer = listener->ask ("jControl", cMapNameNotifications);
            if (answer.isString())
            {
                notificationText = answer.toString();
                if (! isTimerRunning (notificationRepaintTimerId))
                    startTimer (notificationRepaintTimerId, 50);
            }
            else
            {
                notificationText.clear();
            }
            return;
        }
        case notificationRepaintTimerId:
            if (notificationText.isEmpty())
                stopTimer (notificationRepaintTimerId);
            // The last repaint after the text is gone wipes the frame off and lets
            // paintNotification reset the phase.
            repaint();
            return;
        default:
            timerCallbackOther (id);
    }
}
} // namespace tubeforge
