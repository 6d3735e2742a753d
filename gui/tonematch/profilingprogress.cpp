/*
 * Follows a capture by polling the engine on a timer and drawing what it reads. timerCallback()
 * stores the progress and status, paint() draws them and also notes when the bar has been full,
 * and a later poll uses that note to finish. For an input capture the constructor changes the
 * engine's routing and the destructor puts the former value back. Both ways out, completion and
 * the button, stop the timer before they close the dialog.
 */
#include "gui/tonematch/profilingprogress.h"

#include "engine/engine.h"
#include "gui/editor/enginegui.h"
#include "gui/editor/profilenaming.h"

namespace tubeforge
{
namespace
{
constexpr const char* routingParameter = "global_streaming_routing";
// The routing that feeds the instrument alone to the capture.
constexpr int instrumentOnlyRouting = 3;

jEngineGUI* openEditor (jcEngine* engine)
{
    // The cast gives null when the engine has no editor or one of another type, so callers test
    // the result before they use it.
    return engine != nullptr ? dynamic_cast<jEngineGUI*> (engine->getEditor()) : nullptr;
}
} // namespace

profilingprogress::profilingprogress (juce::Component* parent, jcEngine* e, const juce::String& title,
                                      const juce::String& cancelName, const juce::String& progressName, bool input)
    : jpseudomodaldialog (parent, nullptr, title),
      cancelMessageName (cancelName),
      progressMessageName (progressName),
      engine (e),
      inputProfiling (input)
{
    if (inputProfiling && engine != nullptr)
    {
        // Read before the next line overwrites it, as the destructor has no other source for the
        // old routing.
        savedStreamingRouting = (int) engine->getParameterValue (routingParameter);
        engine->paramToCore (routingParameter, instrumentOnlyRouting, true, true);
    }
    centreInParent (500, 200);
    setVisible (true);
    startTimer (pollMs);
}

profilingprogress::~profilingprogress()
{
    stopTimer();
    if (inputProfiling && engine != nullptr)
        engine->paramToCore (routingParameter, savedStreamingRouting, true, true);
}

profilingprogress* profilingprogress::openFor (const juce::String& message, juce::Component* parent, jcEngine* engine)
{
    if (message == "profilenow")
        return new profilingprogress (parent, engine, "Profiling sound of preset...", "profilecancel",
                                      "profileprogress", false);
    if (message == "pickupprofilenow")
        return new profilingprogress (parent, engine, "Profiling sound of guitar...", "pickupprofilecancel",
                                      "pickupprofileprogress", true);
    return nullptr;
}

void profilingprogress::timerCallback()
{
    if (engine == nullptr || isClosing())
        return;
    // A falling reading moves the bar a quarter of the way per poll: with 0.8 shown and 0.4 read,
    // it goes to 0.7, then 0.625.
    const double p = (double) engine->getParameterValue (progressMessageName);
    // The bar rises at once and falls smoothly.
    shownProgress = shownProgress > p ? 0.25 * p + 0.75 * shownProgress : p;
    status = (int) engine->getParameterValue (progressMessageName + "_status");
    statusText = status == 1 ? "Insufficient volume!" : "";

    // Completion needs a reading above 1.5 and a paint that saw shownProgress above 1.0. With a
    // reading of 2.0, the first poll only repaints, that paint sets progressFinished, and the next
    // poll gets in here. The user thus sees the full bar before the dialog goes.
    if (p > 1.5 && progressFinished)
    {
        // Stopped first, so that no further poll can start the follow-up a second time while the
        // close is pending.
        stopTimer();
        if (inputProfiling)
        {
            if (engine->takeDescribeAfterProfiling())
                if (auto* editor = openEditor (engine))
                    new tmx_description_entry (editor->getContent(), editor);
        }
        else if (engine->takeBrowseAfterProfiling())
        {
            if (auto* editor = openEditor (engine))
                editor->say ("tmx_output_open_browser");
        }
        closeAsync ({});
        return;
    }
    repaint();
}

void profilingprogress::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // At a width of 500 the bar starts at 50 and is 400 wide, so a progress of 0.25 fills 100
    // pixels. Status 1 draws the fill at half strength behind its warning.
    const int x0 = (int) (0.1 * w), bw = (int) (0.8 * w);
    if (shownProgress > 1.0)
        progressFinished = true;
    const float alpha = status == 1 ? 0.5f : 1.0f;

    const auto barColour = findColour (juce::ProgressBar::foregroundColourId);
    g.setColour (findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (x0, 115, bw, 21);
    g.setColour (barColour.withMultipliedAlpha (alpha));
    g.fillRect (x0, 115, (int) (bw * juce::jlimit (0.0, 1.0, shownProgress)), 21);
    g.setColour (juce::Colours::black);
    g.drawRect (x0, 115, bw, 21, 1);

    g.setColour (getLookAndFeel().findColour (juce::ComboBox::textColourId));
    g.drawFittedText (instructionText, x0, 30, bw, 60, juce::Justification::centred, 5);

    // A single space counts as non-empty text, so a finished run shows neither the warning nor a
    // percentage. The flag is not cleared again, and each later paint replaces whatever status the
    // poll has set.
    if (progressFinished)
        statusText = " ";
    if (statusText.isNotEmpty())
    {
        g.setFont (g.getCurrentFont().boldened());
        g.drawFittedText (statusText, x0, 115, bw, 21, juce::Justification::centred, 1);
    }
    else
    {
        // Truncated, not rounded: 0.637 reads 63%. The limit matters because progress runs past
        // 1.0 at the end.
        const int percent = juce::jlimit (0, 100, (int) (100.0 * shownProgress));
        g.drawFittedText (juce::String (percent) + "%", x0, 115, bw, 21, juce::Justification::centred, 1);
    }
}

void profilingprogress::defaultButtonPressed()
{
    // No poll may complete the run after this point. The follow-up request is then taken from the
    // engine and its result dropped, so stopping opens neither the naming entry nor the browser.
    stopTimer();
    if (engine != nullptr)
    {
        if (inputProfiling)
            engine->takeDescribeAfterProfiling();
        else
            engine->takeBrowseAfterProfiling();
    }
    sayAndClose ("Done");
}
} // namespace tubeforge
