// The user-facing half of the control base: mouse events handed to the kinds, host-automation gestures, the
// mapping menu (host automation, MIDI mapping, typed value).
#include "gui/controls/automationnames.h"
#include "gui/controls/bubble.h"
#include "gui/controls/control.h"
#include "gui/controls/typedvalueitem.h"

#include <cmath>
#include <memory>

namespace tubeforge
{
namespace
{
// One control menu at a time in the whole process (message thread only).
bool mappingMenuOpen = false;

const char* const mappingHelpText =
    "To enable host automation of a GUI control, please associate it with any of the predefined \"names\", and "
    "use the same automation name inside the host.\n\nTo enable midi automation, select \"Create...\" and follow "
    "the instructions.";
} // namespace

bool jControl::isMappingMenuOpen()
{
    return mappingMenuOpen;
}

void jControl::recordMouseState (const juce::MouseEvent& e, bool button)
{
    shiftDown = e.mods.isShiftDown();
    buttonDown = button;
    lastMousePosition = e.getPosition();
}

void jControl::mouseMove (const juce::MouseEvent& e)
{
    recordMouseState (e, e.source.getCurrentModifiers().isLeftButtonDown());
    if (! isEnabled())
        return;
    controlMouseMove (e);
    showValueBubble();
}

void jControl::mouseEnter (const juce::MouseEvent& e)
{
    recordMouseState (e, e.source.getCurrentModifiers().isLeftButtonDown());
    if (isEnabled())
        controlMouseEnter (e);
}

void jControl::mouseExit (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    controlMouseExit (e);
    // The mapping menu's window takes the mouse from the control; its help bubble stays while the menu is open.
    if (! mappingMenuOpen)
        dismissBubble();
}

void jControl::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    shiftDown = e.mods.isShiftDown();
    buttonDown = e.source.getCurrentModifiers().isLeftButtonDown() || e.mods.isLeftButtonDown();
    if (isDisplayOnly())
    {
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        controlMouseDown (e);
        return;
    }
    const bool mappable = getEffectiveMidiMappingType() != midimappingtype::notMappable;
    if (mappable && e.mods.isRightButtonDown())
    {
        showMappingMenu (e);
        return;
    }
    if (mappable && listener != nullptr)
    {
        const auto answer = listener->ask ("get automation type", getMapName (0));
        if (answer.isInt() || answer.isInt64())
        {
            gestureIndex = (int) answer;
            if (gestureIndex >= 0 && automationListener != nullptr)
                automationListener->automationGestureBegin (gestureIndex);
        }
    }
    controlMouseDown (e);
}

void jControl::mouseDrag (const juce::MouseEvent& e)
{
    recordMouseState (e, true);
    if (! isEnabled())
        return;
    controlMouseDrag (e);
    showValueBubble();
}

void jControl::mouseUp (const juce::MouseEvent& e)
{
    shiftDown = e.mods.isShiftDown();
    buttonDown = false;
    if (isEnabled())
        controlMouseUp (e);
    // A gesture that began ends here, even when the control was disabled meanwhile: the host must never be left
    // with an open gesture.
    if (gestureIndex >= 0)
    {
        if (automationListener != nullptr)
            automationListener->automationGestureEnd (gestureIndex);
        gestureIndex = -1;
    }
}

void jControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        controlMouseDoubleClick (e);
}

void jControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    const float s = wheel.isReversed ? -1.0f : 1.0f;
    controlMouseWheel (e, wheel.deltaX * s, wheel.deltaY * s);
}

//======================================================================================================================
// The mapping menu

juce::PopupMenu jControl::buildMappingMenu (float* typedResult)
{
    juce::PopupMenu menu;
    const auto mapName = getMapName (0);
    const auto& e0 = entries[0];
    if (acceptsTypedValue() && e0.value.isDouble())
    {
        double lo, hi;
        getTipRange (lo, hi);
        const float shown = getTypedValueShown();
        if (typedResult != nullptr)
            *typedResult = shown;
        juce::PopupMenu::Item item;
        item.itemID = menuTypedValue;
        item.text = "Set value";
        item.customComponent = new TEcustomcomponent ((float) lo, (float) hi, shown, typedResult);
        menu.addItem (std::move (item));
        menu.addSeparator();
    }
    if (automationListener != nullptr && automationListener->isPluginHosted())
    {
        int current = -1;
        if (listener != nullptr)
        {
            const auto answer = listener->ask ("get automation type", mapName);
            if (answer.isInt() || answer.isInt64())
                current = (int) answer;
        }
        juce::PopupMenu host;
        host.addItem (menuRemoveAutomation, "Remove automation name mapping", current >= 0);
        host.addSeparator();
        for (int i = 0; i < automationTypeCount(); ++i)
            host.addItem (menuAutomationBase + i, "\"" + automationTypeName (i) + "\"", true, i == current);
        menu.addSubMenu ("Host automation mapping...", host);
        menu.addSeparator();
    }
    if (listener != nullptr)
    {
        const auto enabled = listener->ask ("jControl", "midi_mapping_enabled");
        if ((enabled.isInt() || enabled.isInt64()) && (int) enabled == 1)
        {
            const auto mapping = listener->ask ("get midi automation string", mapName).toString();
            juce::PopupMenu midi;
            if (mapping.isNotEmpty())
                midi.addItem (menuRemoveMidi, "Remove midi mapping for this control: " + mapping, true);
            else
                midi.addItem (menuRemoveMidi, "Remove midi mapping for this control", false);
            midi.addSeparator();
            midi.addItem (menuCreateMidi, "Create midi mapping for this control", mapping.isEmpty());
            menu.addSubMenu ("MIDI mapping...", midi);
        }
    }
    return menu;
}

juce::String jControl::getShownName()
{
    auto tip = tipformat.isNotEmpty() ? tipformat : (tipformat_integer.isEmpty() ? juce::String() : tipformat_integer[0]);
    tip = tip.upToFirstOccurrenceOf ("^", false, false).upToFirstOccurrenceOf ("%", false, false).trim();
    if (tip.isNotEmpty())
        return tip;
    return getNumEntries() > 0 ? getMapName (0) : juce::String();
}

void jControl::showMappingMenu (const juce::MouseEvent& e)
{
    if (mappingMenuOpen)
        return;
    if (listener == nullptr || automationListener == nullptr)
        return;
    mappingMenuOpen = true;

    ensureBubble();
    if (auto* b = getBubble())
    {
        juce::AttributedString help;
        help.append (mappingHelpText, juce::Font (13.0f), juce::Colours::black);
        const auto p = localPointToGlobal (e.getPosition()).translated (0, -20);
        b->setContent (help, { p.x, p.y, 2, 2 }, juce::BubbleComponent::above, getBubbleDelayMs());
    }

    auto typed = std::make_shared<float> (0.0f);
    auto menu = buildMappingMenu (typed.get());
    juce::Component::SafePointer<jControl> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [self, typed] (int id) {
        mappingMenuOpen = false;
        if (self == nullptr)
            return;
        self->dismissBubble();
        self->handleMappingMenuResult (id, *typed);
    });
}

void jControl::handleMappingMenuResult (int id, float typedResult)
{
    if (listener == nullptr)
        return;
    const auto mapName = getMapName (0);
    if (id >= menuAutomationBase && id < menuAutomationBase + 1000)
        listener->say ("set automation type", mapName, id - menuAutomationBase);
    else if (id == menuRemoveAutomation)
        listener->say ("remove automation type", mapName);
    else if (id == menuRemoveMidi)
        listener->say ("remove midi mapping", mapName);
    else if (id == menuCreateMidi)
        listener->say ("create midi mapping", mapName, getEffectiveMidiMappingType(), getShownName());
    else if (id == menuTypedValue)
        applyTypedValue (typedResult);
}

//======================================================================================================================
// The typed value

void jControl::getTipRange (double& lo, double& hi) const
{
    const auto& e = entries[0];
    lo = e.fTipMin;
    hi = e.fTipMax;
    if (e.fTipMin == e.fTipMax)
    {
        lo = e.fMin;
        hi = e.fMax;
    }
}

float jControl::getTypedValueShown()
{
    const auto& e = entries[0];
    double lo, hi;
    getTipRange (lo, hi);
    const double v = e.value.isDouble() || e.value.isInt() ? (double) e.value : 0.0;
    double f = e.fMax == e.fMin ? 0.5 : (v - e.fMin) / (e.fMax - e.fMin);
    if (! bFloatTooltipIsLog)
        f = logTaperPosition (f, e.fLog);
    return (float) (lo + (hi - lo) * f);
}

void jControl::applyTypedValue (float typed)
{
    auto& e = entries[0];
    double lo, hi;
    getTipRange (lo, hi);
    double f = (float) ((typed - lo) / (hi - lo));
    if (! bFloatTooltipIsLog && e.fLog >= 0.01)
        f = juce::jlimit (0.0, 1.0, logTaperValue (f, e.fLog));
    e.value = (double) (float) (e.fMin + (e.fMax - e.fMin) * f);
    invalidateFace();
    if (listener != nullptr)
        sayValue (true, 0);
}
} // namespace tubeforge
