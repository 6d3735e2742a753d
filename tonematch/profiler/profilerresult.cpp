// What a finished profiler analysis leaves: its unit swapped in, the A/B clip, and the words on what the module now
// follows and how its level moved (measured against what the module played before, and on the hardware route
// against the amplifier's recording).
#include "tonematch/profiler/tmx_profiler.h"

#include "tonematch/matching/integratedloudness.h"
#include "tonematch/profiler/profilerfiles.h"

namespace tubeforge::tonematch
{
template <typename T>
juce::String tmx_profiler<T>::levelSentence (double db)
{
    if (std::abs (db) < 0.5)
        return "Next to your amplifier's recording it plays at the same level.";
    return "Next to your amplifier's recording it plays " + juce::String (std::abs (db), 1) + " dB "
           + (db > 0.0 ? "louder." : "quieter.");
}

template <typename T>
juce::String tmx_profiler<T>::changeSentence (double db)
{
    if (std::abs (db) < 0.5)
        return "It plays at the level the module had before.";
    return "It plays " + juce::String (std::abs (db), 1) + " dB " + (db > 0.0 ? "louder" : "quieter")
           + " than the module did before: turn the module's output " + (db > 0.0 ? "down" : "up")
           + " by as much to keep your level.";
}

template <typename T>
std::function<void (clip&)> tmx_profiler<T>::whatPlaysNow()
{
    const double rate = this->sampleRate > 0.0 ? this->sampleRate : 48000.0;
    std::vector<float> response;
    double responseRate = rate;
    {
        const juce::ScopedLock sl (matcher->lock);
        if (matcher->isFilterActive() && matcher->filter != nullptr && ! matcher->filter->impulse.empty())
        {
            response = matcher->filter->impulse;
            responseRate = matcher->filter->sampleRate > 0.0 ? matcher->filter->sampleRate : rate;
        }
    }
    return [response = std::move (response), responseRate, rate] (clip& samples) {
        irConvolver convolver;
        convolver.headLength = 256;
        bool loaded = false;
        if (! response.empty())
        {
            irConvolver::loadOptions options;
            options.sampleRate = responseRate;
            options.monoMix = true;
            options.blockSize = 256;
            options.normalizeRms = false;
            loaded = convolver.setImpulse (response.data(), nullptr, (int) response.size(), options, true);
        }
        else
        {
            irConvolver::prepared cabinet;
            loaded = prepareGenericCabinet (cabinet, rate);
            if (loaded)
                convolver.install (cabinet, true);
        }
        if (loaded)
            for (auto& v : samples)
                v = convolver.processSample (v, 0);
    };
}

template <typename T>
juce::Result tmx_profiler<T>::finishAnalysis (const juce::File& demoFolder)
{
    resultText = {};
    if (job == nullptr)
        return juce::Result::fail ("No profiling analysis runs.");
    auto* done = job->result();
    if (done == nullptr)
        return juce::Result::fail ("The analysis runs.");
    auto outcome = job->outcome();
    if (outcome.wasOk())
    {
        auto fresh = std::move (done->matcher);
        {
            // The audio path sees either unit whole: the swap is all that happens under the chain lock.
            optionalScopedLock l (this->lock());
            std::swap (matcher, fresh);
            mode = 1;
        }
        // How the module's level changed, as the analysis measured it: the demo as the module played it before (the
        // amplifier through the response it followed then, or through the generic cabinet) against the demo through
        // the new response, which keeps that loudness as far as it can.
        const auto changeDb = done->levelChangeDb;
        // The A/B clip: the original recording, then the modelled amplifier through its new response.
        const double rate = this->sampleRate;
        auto excerpt = demoExcerpt (importedRecording, rate);
        const bool live = done->isHardwareRoute();
        const auto first = loadTemplate (profilerTemplate (live ? "say_source_amp.opus" : "say_original_recording.opus"),
                                         rate, false);
        const auto modelled = loadTemplate (profilerTemplate ("say_modeled_amp.opus"), rate, false);
        const auto ab = buildDemoClip (first, live ? hardwareDemo : excerpt, live, modelled, done->softwareDemo, rate);
        // What the player is told when no A/B question follows: what the module follows now and, where both play
        // the same demo, how loud the model is next to the recording.
        resultText = "Profiling done: this module now follows \""
                     + analysedName + "\".";
        if (! done->demoBefore.empty())
            resultText << " " << changeSentence (changeDb);
        // Next to the amplifier: the model playing what the amplifier played, against the amplifier's recording of
        // it as the file holds it.
        const double modelledDb = integratedLoudness (done->modelOnAmplifierInput, rate);
        if (live && modelledDb > silentLoudness && recordedDemoLoudness > silentLoudness)
            resultText << " " << levelSentence (modelledDb - recordedDemoLoudness);
        const auto target = demoFolder.getChildFile (demoClipName (done->passCount));
        outcome = writeMonoWav (target, ab, rate, 16);
        if (outcome.wasOk())
            demoClip = target;
    }
    // A failed analysis leaves the amplifier's controls as the player set them.
    if (outcome.failed() && restoreControls != nullptr)
        restoreControls->store (true);
    job.reset();
    return outcome;
}

#define TF_RESULT_MEMBERS(T)                                                                                             \
    template juce::String tmx_profiler<T>::levelSentence (double);                                                     \
    template juce::String tmx_profiler<T>::changeSentence (double);                                                    \
    template std::function<void (clip&)> tmx_profiler<T>::whatPlaysNow();                                             \
    template juce::Result tmx_profiler<T>::finishAnalysis (const juce::File&);
TF_RESULT_MEMBERS (float)
TF_RESULT_MEMBERS (double)
#undef TF_RESULT_MEMBERS
} // namespace tubeforge::tonematch
