#pragma once
// profilingprogress: shown over the editor while the engine records the instrument (input capture) or the whole
// preset (output capture) for tone matching. It polls the engine's progress reading every 25 ms (the poll of a
// complete recording is also what has the engine build the filter), shows a bar with the percentage or a status line,
// and has one button that stops the capture and closes it. Once the run is complete it starts the follow-up the
// capture asked for (naming the new instrument profile, or the profile browser) and closes itself. An input capture
// switches the engine's routing to the instrument alone for exactly as long as the dialog lives.
#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class jcEngine;

class profilingprogress : public jpseudomodaldialog, private juce::Timer
{
public:
    static constexpr int pollMs = 25;
    static constexpr const char* instructionText =
        "Please play something on all strings of the instrument!\n(Or allow the plug-in host to run the track.)\n\n"
        "Try to hit as many notes as you can.";

    profilingprogress (juce::Component* parent, jcEngine* engine, const juce::String& title,
                       const juce::String& cancelMessageName, const juce::String& progressMessageName,
                       bool inputProfiling);
    ~profilingprogress() override;

    // The dialog for an engine message ("profilenow" or "pickupprofilenow") over parent; null for any other message.
    static profilingprogress* openFor (const juce::String& message, juce::Component* parent, jcEngine* engine);

    void paint (juce::Graphics& g) override;
    void defaultButtonPressed() override;

    double getShownProgress() const { return shownProgress; }
    const juce::String& getStatusText() const { return statusText; }
    int getStatus() const { return status; }
    bool isProgressFinished() const { return progressFinished; }
    bool isInputProfiling() const { return inputProfiling; }
    const juce::String& getCancelMessageName() const { return cancelMessageName; }
    const juce::String& getProgressMessageName() const { return progressMessageName; }
    // One poll of the engine, as the timer makes it.
    void poll() { timerCallback(); }

private:
    void timerCallback() override;

    juce::String cancelMessageName, progressMessageName;
    jcEngine* engine;
    double shownProgress = 0.0;
    juce::String statusText;
    int status = 2;
    bool inputProfiling;
    int savedStreamingRouting = 0;
    bool progressFinished = false;
};
} // namespace tubeforge
