// The value bubble of a control: its text from the bound value and the tip formats, and its placement.
#include "gui/controls/bubble.h"
#include "gui/controls/control.h"

#include <cmath>

namespace tubeforge
{
jBubbleMessageComponent* jControl::getBubble() const
{
    return dynamic_cast<jBubbleMessageComponent*> (bubble.getComponent());
}

void jControl::ensureBubble()
{
    if (getBubble() == nullptr)
        bubble = new jBubbleMessageComponent();
}

void jControl::dismissBubble()
{
    if (auto* b = getBubble())
    {
        bubble = nullptr;
        delete b;
    }
}

void jControl::showBubbleNow()
{
    if (auto* b = getBubble())
        b->showNow();
}

void jControl::refreshBubble()
{
    if (getBubble() != nullptr)
        showValueBubble();
}

void jControl::showBubbleAt (const juce::String& text, juce::Point<int> p)
{
    ensureBubble();
    juce::AttributedString s;
    s.append (text, juce::Font (14.0f), juce::Colours::black);
    const auto screen = localPointToGlobal (p).translated (0, -20);
    getBubble()->setContent (s, { screen.x, screen.y, 2, 2 }, juce::BubbleComponent::above, getBubbleDelayMs());
}

juce::String jControl::buildValueBubbleText()
{
    const auto& e = entries[0];
    const juce::var& v = e.value;
    if ((tipformat.isEmpty() && tipformat_integer.isEmpty()) || v.isUndefined() || v.isVoid())
        return {};
    juce::String text;
    if (v.isInt() || v.isInt64())
    {
        const int k = (int) v - e.iMin;
        if (tipformat_integer.size() > 0 || tipformat.isEmpty())
        {
            if (k >= 0 && k < tipformat_integer.size())
                text = tipformat_integer[k];
            else if (tipformat_integer.size() == 1 && tipFormatCoversAllValues (k, 1))
                text = tipformat_integer[0];
        }
        else
        {
            text = tipformat;
        }
    }
    else if (v.isDouble())
    {
        double lo, hi;
        getTipRange (lo, hi);
        double f = e.fMax == e.fMin ? 0.5 : ((double) v - e.fMin) / (e.fMax - e.fMin);
        if (! bFloatTooltipIsLog)
            f = logTaperPosition (f, e.fLog);
        const float shown = (float) (lo + f * (hi - lo));
        if (tipformat.contains ("jGain2Db"))
        {
            const auto format = tipformat.replace ("jGain2Db", {}, true);
            const float db = shown <= 0.0f ? -3.4028235e38f : (float) (std::log (shown) * 4.328f * 2.0f);
            text = juce::String::formatted (format, (double) db);
        }
        else
        {
            text = juce::String::formatted (tipformat, (double) shown);
        }
    }
    else if (v.isString() && tipformat.containsIgnoreCase ("%s"))
    {
        text = tipformat.replace ("%s", v.toString(), true);
    }
    else
    {
        text = tipformat;
    }
    return text;
}

void jControl::showValueBubble()
{
    if (! bubbleEnabled)
        return;
    auto text = buildValueBubbleText();
    if (text.isEmpty())
    {
        dismissBubble();
        return;
    }
    text = text.replace ("<BETA>", {}, true);
    const int caret = text.indexOfChar ('^');
    const auto head = caret < 0 ? text : text.substring (0, caret);
    auto tail = caret < 0 ? juce::String() : text.substring (caret + 1);
    if (notificationText.isNotEmpty())
        tail = tail.isEmpty() ? notificationText : tail + "\n\n" + notificationText;

    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.append (head, juce::Font (13.0f, juce::Font::bold), juce::Colours::black);
    if (tail.isNotEmpty())
        s.append ("\n\n" + tail, juce::Font (13.0f), juce::Colours::black.withMultipliedAlpha (0.75f));

    ensureBubble();
    const auto screen = getScreenBounds();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().toInt();
    juce::Rectangle<int> target;
    int placement;
    if (bubbleGoesBelow())
    {
        placement = juce::BubbleComponent::below;
        target = { screen.getCentreX() - 1, screen.getBottom() + 4, 2, 2 };
    }
    else
    {
        // Away from the mouse, unless that side of the screen has no room for the bubble.
        bool toTheRight = mouse.x < screen.getX();
        juce::TextLayout measured;
        measured.createLayout (s, jBubbleMessageComponent::maxTextWidth);
        const int width = (int) std::ceil (measured.getWidth()) + 20 + 30;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screen))
        {
            const auto area = display->userArea;
            if (toTheRight && screen.getRight() + 16 + width > area.getRight() && screen.getX() - 16 - width >= area.getX())
                toTheRight = false;
            else if (! toTheRight && screen.getX() - 16 - width < area.getX() && screen.getRight() + 16 + width <= area.getRight())
                toTheRight = true;
        }
        placement = toTheRight ? juce::BubbleComponent::right : juce::BubbleComponent::left;
        target = toTheRight ? juce::Rectangle<int> { screen.getRight() + 16, screen.getCentreY(), 2, 2 }
                            : juce::Rectangle<int> { screen.getX() - 16, screen.getCentreY(), 2, 2 };
    }
    getBubble()->setContent (s, target, placement, getBubbleDelayMs());
}
} // namespace tubeforge
