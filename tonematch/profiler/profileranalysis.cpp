// The profiler's prerecorded-route analysis and its worker.

#include "tonematch/profiler/profileranalysis.h"
#include "tonematch/matching/integratedloudness.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// Brings a modelled rig close to a recording in two stages: its gain controls are moved until the
// dynamics agree, then a filter takes up the remaining spectral difference. run prepares the
// target profile, renders the rig as it stands for the later level comparison, runs the gain loop
// unless refining, and measures the response last. The stages work on the same rig and matcher, so
// each builds on the control positions and profiles left by the one before. profilerJob runs this
// on its own thread, where progress, the step text and the finished flag can be read from outside.
bool atTop (double v) noexcept { return v >= 0.99; }
bool atBottom (double v) noexcept { return v < 0.01; }

// The test signal played at the test level, repeated until it lasts at least `seconds`.
clip looped (const clip& signal, float level, double rate, double seconds)
{
    clip out;
    // An empty signal adds nothing per round, so the loop below would never end.
    if (signal.empty())
        return out;
    // The signal plays at least once in full; one of 4 s stretched to 10 s plays two and a half
    // times.
    const size_t total = std::max (signal.size(), (size_t) (seconds * rate));
    out.reserve (total);
    while (out.size() < total)
        for (size_t i = 0; i < signal.size() && out.size() < total; ++i)
            out.push_back (signal[i] * level);
    return out;
}
} // namespace

gainAdjustment applyGainFactors (modelledRig& rig, const gainControls& c, double fp, double fs, double fm)
{
    const double old1 = rig.getControl (c.primary), old2 = rig.getControl (c.secondary), old3 = rig.getControl (c.master);
    // The lower limit matters because steps multiply: a control at 0 could never rise again. A
    // product that is not finite becomes 1.
    auto held = [] (double v) { return std::clamp (std::isfinite (v) ? v : 1.0, 0.005, 1.0); };
    const double new1 = held (fp * old1), new2 = held (fs * old2), new3 = held (fm * old3);
    gainAdjustment result;
    const double before = old1 * old2 * old3;
    // Computed from the held positions, so it can fall short of the request: 0.8, 0.5 and 0.5 with
    // factors 2, 1 and 2 become 1, 0.5 and 1, a ratio of 2.5 instead of 4.
    result.achievedRatio = before > 0.0 ? (new1 * new2 * new3) / before : 1.0;
    rig.setControl (c.primary, new1);
    rig.setControl (c.secondary, new2);
    rig.setControl (c.master, new3);
    // A secondary factor of about 1 means that control is not taking part, so its position must
    // not keep the limit from being reported.
    if (std::abs (fs - 1.0) < 0.001)
        result.limitReached = (atTop (new1) && atTop (new3)) || (atBottom (new1) && atBottom (new3));
    else
        result.limitReached = (atTop (new1) && atTop (new2) && atTop (new3))
                              || (atBottom (new1) && atBottom (new2) && atBottom (new3));
    return result;
}

gainAdjustment applyGainStep (modelledRig& rig, const gainControls& c, double gainStep)
{
    double p = c.primaryWeight, s = c.secondaryWeight, m = c.masterWeight, h = 0.0;
    const bool twoControls = c.channel == 0 || c.channel == 1, threeControls = c.channel == 2 || c.channel == 3;
    if (twoControls)
    {
        // Dividing by the sum of the weights makes the factors multiply to the whole step: weights
        // 1 and 1 with a step of 4 give i = 2, and each control is doubled. If the weights sum to
        // 0, equal shares are used.
        h = p + m;
        if (h == 0.0)
            h = 1.0, p = m = 0.5;
    }
    else if (threeControls)
    {
        h = p + s + m;
        if (h == 0.0)
            h = 1.5, p = s = m = 0.5;
    }
    // A step that is zero, negative or not finite gives 1, which leaves every factor at 1.
    const double i = h > 0.0 && gainStep > 0.0 && std::isfinite (gainStep) ? std::pow (gainStep, 1.0 / h) : 1.0;
    if (twoControls)
        return applyGainFactors (rig, c, std::pow (i, p), 1.0, std::pow (i, m));
    if (threeControls)
    {
        // With a positive sum of weights the product is the step itself, so the weights cancel
        // out: a step of 8 doubles each of the three controls.
        const double q = std::cbrt (std::pow (i, p) * std::pow (i, s) * std::pow (i, m));
        return applyGainFactors (rig, c, q, q, q);
    }
    return {};
}

juce::String ordinal (int n)
{
    switch (n)
    {
        case 1: return "1st";
        case 2: return "2nd";
        case 3: return "3rd";
        default: return juce::String (n) + "th";
    }
}

juce::String gainPassText (int passCount, double achievedRatio)
{
    return "Tweaking amp dynamics (" + ordinal (passCount) + " pass)...\n\nThe gain is adjusted "
           + juce::String (toDb (achievedRatio), 1) + " dB";
}

profilerAnalysis::profilerAnalysis (clip rec, clip test, double rate, gainControls gains, float level)
    : recording (std::move (rec)), testLevel (level), testSignal (std::move (test)), sampleRate (rate), controls (std::move (gains))
{
    // With its peak normalised, the signal reaches the rig at a level set by testLevel, however
    // loud its file was.
    peakNormalise (testSignal);
}

void profilerAnalysis::useLiveClip (std::unique_ptr<frequencyprofile> target, std::unique_ptr<frequencyprofile> reference)
{
    liveTarget = std::move (target);
    liveReference = std::move (reference);
    // The flag is kept separately because run moves both profiles into the matcher, after which
    // liveTarget is null.
    hardwareRoute = true;
}

juce::String profilerAnalysis::getStep() const
{
    const juce::ScopedLock sl (stepLock);
    return step;
}

// Text and progress are published one after the other, so a reader may briefly see the new text
// with the old progress.
void profilerAnalysis::setStep (const juce::String& text, float at)
{
    {
        const juce::ScopedLock sl (stepLock);
        step = text;
    }
    progress.store (at);
}

juce::Result profilerAnalysis::run (modelledRig& rig)
{
    if (! (sampleRate > 0.0))
        return juce::Result::fail ("The target sample rate is unknown so the sequence can't start.");
    if (recording.empty())
        return juce::Result::fail ("Difficulties reading audio file. Not enough samples above threshold volume.");
    if (testSignal.empty())
        return juce::Result::fail ("The profiler's test signal could not be loaded.");
    // Created before the target is fed, since feedTarget installs its profile in this matcher.
    matcher = std::make_unique<frequencymatcher> ("amp_profiler");
    setStep ("Analysing the recording...", 0.0f);
    if (hardwareRoute)
    {
        const juce::ScopedLock sl (matcher->lock);
        matcher->target = std::move (liveTarget);
        matcher->reference = std::move (liveReference);
        if (matcher->target == nullptr)
            return juce::Result::fail ("Could not find required markers in the audio file. Can't continue.");
    }
    else if (! feedTarget())
        return juce::Result::fail (cancelled.load() ? "The analysis was cancelled."
                                                     : "Difficulties reading audio file. Not enough samples above "
                                                       "threshold volume.");
    // The rig as the player had it: what the result is compared with, so that a change of level is told.
    if (! rig.render (demoSignal(), demoBefore))
        demoBefore.clear();
    else if (playedBefore)
        playedBefore (demoBefore);
    if (! refining && ! measureDynamics (rig))
        return juce::Result::fail (cancelled.load() ? "The analysis was cancelled."
                                                     : "The modelled amplifier could not be rendered.");
    // Comes after the gain loop because the response depends on the control positions the loop
    // leaves.
    if (! recordResponse (rig))
        return juce::Result::fail (cancelled.load() ? "The analysis was cancelled."
                                                     : "The modelled amplifier could not be rendered.");
    setStep ("Done", 1.0f);
    return juce::Result::ok();
}

bool profilerAnalysis::feedTarget()
{
    auto target = std::make_unique<frequencyprofile> ("amp_profiler", sampleRate);
    target->recordSeconds = captureSeconds;
    target->chunkGate = fromDb (targetGateDb);
    target->filePath = {};
    const int length = (int) recording.size();
    const double wanted = std::max (1, (int) (captureSeconds * sampleRate));
    const double contentCheckAfter = 20.0 * sampleRate;
    for (int i = 0; i < length; ++i)
    {
        // The share of the capture length held so far: the finished chunks plus the one being
        // filled.
        const double filled = (target->writePosition + (double) target->chunkSize * (double) target->chunks.size()) / wanted;
        target->addSample (recording[(size_t) i]);
        // Gives up early on a recording with almost no content: past 20 s, less than 1% of the
        // capture must be held, which is 4800 samples at 48 kHz. A recording of 20 s or less is
        // never turned away here.
        if (i + 1 < length && i + 1 > contentCheckAfter && filled < 0.01)
            return false;
        // Cancelling is polled and progress stored once every 65536 samples, to keep both out of
        // the work per sample.
        if ((i & 65535) == 0)
        {
            if (cancelled.load())
                return false;
            progress.store (0.2f * (float) i / (float) length);
        }
    }
    // The profile is filled privately; the lock covers only the moment it is handed over.
    const juce::ScopedLock sl (matcher->lock);
    matcher->target = std::move (target);
    return true;
}

bool profilerAnalysis::measureDynamics (modelledRig& rig)
{
    bool limitReached = false;
    // The pass limit of the prerecorded pass ends its loop; the hardware pass has none, and eight passes bound a rig
    // that never settles.
    for (int guard = 0; guard < 8 && ! cancelled.load(); ++guard)
    {
        // The first pass announces itself; every later one names the adjustment that led to it.
        setStep (passTexts.empty() ? juce::String ("Applying amp dynamics...") : passTexts.back(),
                 0.2f + 0.1f * (float) guard);
        clip software;
        clip input (testSignal);
        // The level is applied to a copy, as testSignal is needed unscaled by the later renders.
        for (auto& v : input)
            v *= testLevel;
        if (! rig.render (input, software))
            return false;
        const double r = hardwareRoute ? dynamicsPassHardware (dynamics, recording, software, sampleRate, "Hardware")
                                       : dynamicsPassPrerecorded (dynamics, recording, software, sampleRate,
                                                                  controls.channel, "Prerecording");
        gainSteps.push_back (r);
        // limitReached stems from the previous pass's adjustment, so the rig is still rendered and
        // measured once at the limit before the loop ends.
        if (r == 1.0 || std::abs (toDb (r)) < convergedDb || limitReached)
            return true;
        const auto adjustment = applyGainStep (rig, controls, r);
        // Accumulates what the controls achieved, while gainSteps holds what was asked for.
        totalGainRatio *= adjustment.achievedRatio;
        limitReached = adjustment.limitReached;
        // The count starts at 1, so the first adjustment announces the 2nd pass. The dynamics
        // state gets the new count before that pass runs.
        ++passCount;
        dynamics.passCount = passCount;
        passTexts.push_back (gainPassText (passCount, adjustment.achievedRatio));
    }
    // Using up all eight passes counts as success; only a cancel fails here.
    return ! cancelled.load();
}

bool profilerAnalysis::recordResponse (modelledRig& rig)
{
    setStep ("Analysing the modelled amplifier's response...", 0.6f);
    clip response;
    // The test signal is repeated to fill the profile's whole capture length, even when it is
    // shorter than that.
    if (! rig.render (looped (testSignal, testLevel, sampleRate, captureSeconds), response) || cancelled.load())
        return false;
    auto source = std::make_unique<frequencyprofile> ("amp_profiler", sampleRate);
    source->recordSeconds = captureSeconds;
    source->chunkGate = fromDb (sourceGateDb);
    for (float v : response)
        source->addSample (v);
    {
        const juce::ScopedLock sl (matcher->lock);
        matcher->source = std::move (source);
    }
    setStep ("Building the matching filter...", 0.75f);
    matcher->buildFilter (1.0f, 0.0f, sampleRate, nullptr, false, false);
    matcher->setEnabled (true);
    if (cancelled.load())
        return false;

    setStep ("Recording the modelled amplifier for the A/B clip...", 0.85f);
    if (! rig.render (demoSignal(), softwareDemo))
        return false;
    if (matcher->filter != nullptr && matcher->filter->convolver.isLoaded())
    {
        auto& convolver = matcher->filter->convolver;
        for (auto& v : softwareDemo)
            v = convolver.processSample (v, 0);
        // Clears the demo's tail, so that it does not sound into whatever the convolver plays
        // next.
        convolver.reset();
    }
    // Needs the filtered demo from above, and must come before the amplifier input is played: that
    // clip gets the level correction through the scaled filter alone.
    keepLevel();
    if (! amplifierInput.empty())
    {
        if (! rig.render (amplifierInput, modelOnAmplifierInput))
            return false;
        if (matcher->filter != nullptr && matcher->filter->convolver.isLoaded())
        {
            auto& convolver = matcher->filter->convolver;
            convolver.reset();
            for (auto& v : modelOnAmplifierInput)
                v = convolver.processSample (v, 0);
            convolver.reset();
        }
    }
    return true;
}

void profilerAnalysis::keepLevel()
{
    levelChangeDb = 0.0;
    responseGainDb = 0.0;
    if (demoBefore.empty() || softwareDemo.empty())
        return;
    const double before = integratedLoudness (demoBefore, sampleRate);
    const double after = integratedLoudness (softwareDemo, sampleRate);
    // A silent clip gives no usable loudness difference, so the response keeps its gain and both
    // results stay 0.
    if (before <= silentLoudness || after <= silentLoudness)
        return;
    // A linear response scaled plays the demo scaled alike: the demo is not rendered again.
    responseGainDb = std::clamp (before - after, -keptLevelRangeDb, keptLevelRangeDb);
    // From -30 back to -18 is 12 dB, a gain of about 3.98. From -48 it would be 30 dB, held to 24,
    // and levelChangeDb would then report about -6.
    const auto gain = (float) std::pow (10.0, responseGainDb / 20.0);
    if (matcher->filter != nullptr)
        matcher->filter->scaleResponse (gain);
    // The demo was rendered before the filter was scaled, so it needs the same gain applied
    // directly.
    for (auto& v : softwareDemo)
        v *= gain;
    levelChangeDb = integratedLoudness (softwareDemo, sampleRate) - before;
}

clip profilerAnalysis::demoSignal() const
{
    clip demo (testSignal);
    // Trimming precedes the test level, so the threshold meets the normalised signal and the cut
    // does not depend on testLevel.
    trimToThreshold (demo, clipTrimThreshold, (int) (sampleRate / 5), (int) (sampleRate / 5));
    for (auto& v : demo)
        v *= testLevel;
    return demo;
}

profilerJob::profilerJob (std::unique_ptr<profilerAnalysis> a, std::unique_ptr<modelledRig> r)
    : analysis (std::move (a)), rig (std::move (r))
{
    // Started in the body, when every member the thread uses exists. finished is stored after
    // status, so whoever sees it set can read the complete status.
    worker = std::thread ([this] {
        status = analysis->run (*rig);
        finished.store (true);
    });
}

profilerJob::~profilerJob()
{
    // Read before the cancel and the join: a job that only completes while being waited for is not
    // committed.
    const bool succeeded = isFinished() && status.wasOk();
    analysis->cancel();
    wait();
    // The worker has ended by now, so the rig is no longer in use by the analysis.
    if (succeeded && rig != nullptr)
        rig->commit();
}

void profilerJob::wait()
{
    // The check allows repeated calls, such as an explicit wait followed by the destructor's.
    if (worker.joinable())
        worker.join();
}

// While the job runs, status is left alone, because the worker may be writing it.
juce::Result profilerJob::outcome() const { return isFinished() ? status : juce::Result::fail ("The analysis runs."); }
} // namespace tubeforge::tonematch
