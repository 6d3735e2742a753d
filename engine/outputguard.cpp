/*
 * Scans each block in place, replaces unusable samples and adds what it found to atomic totals. A
 * timer on the message thread polls those totals twice a second and shows them as one alert, so
 * processing never builds text or waits for a display.
 */
#include "engine/outputguard.h"

#include "platform/notifier.h"

#include <cmath>

namespace tubeforge
{
// Shows the report on the message thread, where the program has one.
class outputGuard::reporter : public juce::Timer
{
public:
    explicit reporter (outputGuard& g) : guard (g) { startTimer (500); }
    ~reporter() override { stopTimer(); }
    void timerCallback() override
    {
        const auto text = guard.takeReport();
        if (text.isNotEmpty())
        {
            // The report is given only once, so further polling would find nothing.
            stopTimer();
            jNotifier::showAlert (text, jNotifier::programTitle);
        }
    }

private:
    outputGuard& guard;
};

outputGuard::outputGuard (const char* mendedWhat, const char* cause) : opening (mendedWhat), ending (cause)
{
    // Without a message manager no timer is made; the counts still run and takeReport() can be
    // called directly.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        notifier = std::make_unique<reporter> (*this);
}

// Defined here because the unique_ptr needs the complete reporter type to delete it.
outputGuard::~outputGuard() = default;

void outputGuard::process (float* const* channels, int numChannels, int numSamples, float above) noexcept
{
    juce::int64 bad = 0, loud = 0;
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = x[i];
            // Tested first: a NaN compares false with any limit and would slip past the level
            // check.
            if (! std::isfinite (v))
            {
                x[i] = 0.0f;
                ++bad;
            }
            else if (std::abs (v) > above)
            {
                peak = std::max (peak, std::abs (v));
                // Keeps the sign but drops to the ceiling, not to the limit: with a limit of twice
                // the ceiling, 1.5 times passes unchanged and -3 times becomes -1 times.
                x[i] = std::copysign (ceiling, v);
                ++loud;
            }
        }
    }
    if (bad > 0)
        nonFinite += bad;
    if (loud > 0)
    {
        clamped += loud;
        if (peak > worst.load())
            worst = peak;
    }
}

juce::String outputGuard::takeReport()
{
    const auto bad = nonFinite.load(), loud = clamped.load();
    // The flag is exchanged only once something was counted, so an empty poll doesn't use up the
    // single report.
    if ((bad == 0 && loud == 0) || reported.exchange (true))
        return {};
    juce::String text = opening;
    if (bad > 0)
        text << " " << juce::String (bad) << " samples were not numbers (NaN or infinite) and were silenced;";
    if (loud > 0)
        text << " " << juce::String (loud) << " samples above +24 dBFS (peak "
             << juce::String (20.0 * std::log10 ((double) worst.load()), 1) << " dBFS"
             << ") were limited to +24 dBFS;";
    // Drops the semicolon that ends whichever clause came last.
    return text.dropLastCharacters (1) + ". " + ending;
}
} // namespace tubeforge
