#pragma once
// jBubbleMessageComponent: the speech bubble that shows a control's value and help text next to it. It is a
// desktop window of its own, created invisible; after its delay it lays its text out, places itself at its target
// and fades in over a few timer ticks. Free functions make bubbles that belong to no control.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jBubbleMessageComponent : public juce::BubbleComponent, private juce::Timer
{
public:
    static constexpr int tickMs = 100;
    static constexpr float maxTextWidth = 256.0f;

    jBubbleMessageComponent();
    ~jBubbleMessageComponent() override;

    // New text, target (screen coordinates, 2 x 2), allowed placement and delay (counted from creation).
    void setContent (const juce::AttributedString& text, juce::Rectangle<int> target, int placement, int delayMs);
    // Skip the delay and appear at full opacity at once.
    void showNow();

    const juce::AttributedString& getText() const { return text; }
    juce::String getPlainText() const { return text.getText(); }
    juce::Rectangle<int> getTarget() const { return target; }
    bool isShown() const { return shown; }
    float getFade() const { return fade; }
    int getDelay() const { return delay; }

    void getContentSize (int& w, int& h) override;
    void paintContent (juce::Graphics& g, int w, int h) override;

    // One tick of the bubble's timer (public so a test can step it).
    void tick();

private:
    void timerCallback() override { tick(); }
    void layOutAndPlace();

    juce::AttributedString text;
    juce::TextLayout layout;
    juce::Rectangle<int> target;
    int placement = 0;
    int delay = -1;
    juce::int64 created = 0;
    float fade = -1.0f;
    bool shown = false;
    bool showImmediately = false;
};

// A plain-text bubble at a screen point, appearing after 100 ms; the caller keeps (and deletes) it.
juce::Component* showBubbleMessage (const juce::String& text, int x, int y);
void updateBubbleMessage (juce::Component* bubble, const juce::String& text, int x, int y);
// Deletes the component when it is a bubble; anything else (or null) is left alone.
void dismissBubbleMessage (juce::Component* component);
} // namespace tubeforge
