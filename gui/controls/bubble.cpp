/*
 * Runs the life of a bubble window on one 100 ms timer. While the bubble is hidden, setContent
 * only stores the text, target and delay; tick waits out the delay, lays the text out once and
 * then raises the opacity until the timer stops itself. On a bubble already shown, setContent lays
 * the text out again at once. The free functions wrap this for callers that hold a plain Component
 * pointer.
 */
#include "gui/controls/bubble.h"

namespace tubeforge
{
jBubbleMessageComponent::jBubbleMessageComponent()
{
    created = juce::Time::currentTimeMillis();
    setAlpha (0.0f);
    setAlwaysOnTop (true);
    addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    setVisible (true);
    startTimer (tickMs);
}

jBubbleMessageComponent::~jBubbleMessageComponent()
{
    stopTimer();
}

void jBubbleMessageComponent::setContent (const juce::AttributedString& t, juce::Rectangle<int> where, int allowed,
                                          int delayMs)
{
    text = t;
    target = where;
    placement = allowed;
    delay = delayMs;
    if (shown)
        layOutAndPlace();
    else if (! isTimerRunning())
        startTimer (tickMs);
}

void jBubbleMessageComponent::showNow()
{
    showImmediately = true;
    tick();
}

void jBubbleMessageComponent::layOutAndPlace()
{
    // The layout must come first: setPosition asks getContentSize for the size, and that reads the
    // layout.
    layout.createLayout (text, maxTextWidth);
    setAllowedPlacement (placement != 0 ? placement : (above | below | left | right));
    setPosition (target, 15, 10);
    repaint();
}

void jBubbleMessageComponent::tick()
{
    if (! showImmediately)
    {
        // A delay below zero, as before the first setContent, keeps the bubble hidden.
        if (delay < 0 || juce::Time::currentTimeMillis() - created < delay)
            return;
    }
    if (! shown)
    {
        shown = true;
        layOutAndPlace();
    }
    // fade starts at -1, so the steps give -0.5, 0, 0.5 and 1: the first two ticks stay invisible.
    // showNow adds 5, giving 4, which clamps to full opacity and stops the timer.
    fade += showImmediately ? 5.0f : 0.5f;
    setAlpha (juce::jlimit (0.0f, 1.0f, fade));
    if (fade >= 1.0f)
        stopTimer();
}

void jBubbleMessageComponent::getContentSize (int& w, int& h)
{
    w = (int) std::ceil (layout.getWidth()) + 20;
    h = (int) std::ceil (layout.getHeight()) + 14;
}

void jBubbleMessageComponent::paintContent (juce::Graphics& g, int w, int h)
{
    layout.draw (g, juce::Rectangle<float> (10.0f, 7.0f, (float) w - 20.0f, (float) h - 14.0f));
}

juce::Component* showBubbleMessage (const juce::String& text, int x, int y)
{
    auto* b = new jBubbleMessageComponent();
    juce::AttributedString s;
    s.append (text, juce::Font (14.0f), juce::Colours::black);
    b->setContent (s, { x, y, 2, 2 }, 0, 100);
    return b;
}

void updateBubbleMessage (juce::Component* bubble, const juce::String& text, int x, int y)
{
    if (auto* b = dynamic_cast<jBubbleMessageComponent*> (bubble))
    {
        juce::AttributedString s;
        s.append (text, juce::Font (14.0f), juce::Colours::black);
        b->setContent (s, { x, y, 2, 2 }, 0, 100);
    }
}

void dismissBubbleMessage (juce::Component* component)
{
    if (auto* b = dynamic_cast<jBubbleMessageComponent*> (component))
        delete b;
}
} // namespace tubeforge
