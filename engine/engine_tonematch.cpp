// The engine's tone matching: the input unit before the chains and the output unit after them (capture, correction
// filter, equaliser), the captures and their completion, and the rebuild of a unit's correction filter.
//
// Analyses (a capture's chunks, a target file of a minute or more) run with the unit's lock alone: the chain lock is
// held only while a finished filter is swapped in, so the audio never stops for an analysis.

#include "engine/engine.h"
#include "platform/notifier.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// What a finished match says of its level: nothing within half a dB or without a measure.
juce::String matchLevelSentence (double db, bool input)
{
    if (! std::isfinite (db) || std::abs (db) < 0.5)
        return {};
    return juce::String ("The tone match plays what you recorded for it ") + juce::String (std::abs (db), 1) + " dB "
           + (db > 0.0 ? "louder" : "quieter") + " than it sounded without the match. Turn "
           + (input ? "INPUT on the input" : "OUTPUT on the output") + " mixer " + (db > 0.0 ? "down" : "up")
           + " by as much to keep your level.";
}
} // namespace

template <size_t bands>
void jcEngine::runMatchingStage (tonematch::frequencymatcher& unit, bool capturing,
                                 std::array<genfilter<float>, bands>& eq, stereobuffer& bus, int n)
{
    float* left = bus.left.data;
    float* right = bus.channels == 2 ? bus.right.data : nullptr;
    if (bus.channels < 1)
        return;
    if (capturing)
    {
        unit.hearBlock (left, right, n);
        unit.captureBlock (left, right, n);
        return;
    }
    if (! unit.processBlock (left, right, n))
        return;
    for (int k = 0; k < bus.channels && k < 2; ++k)
    {
        float* x = k == 0 ? left : right;
        for (int i = 0; i < n; ++i)
        {
            float s = eq[0].processFirstOrder (x[i], k);
            s = eq[1].processFirstOrder (s, k);
            s = eq[2].processBiquadDirect (s, k);
            s = eq[4].processFirstOrder (s, k);
            s = eq[5].processFirstOrder (s, k);
            if constexpr (bands > 6)
                s = eq[6].processBiquadDirect (s, k);
            x[i] = s;
        }
    }
}

void jcEngine::processInputMatching (stereobuffer& bus, int n)
{
    if (! m_bInputCaptureRunning)
    {
        for (int i = 0; i < n && bus.channels >= 1; ++i)
            bus.left.data[i] *= m_fPickupGain;
        if (bus.channels > 1)
            for (int i = 0; i < n; ++i)
                bus.right.data[i] *= m_fPickupGain;
    }
    runMatchingStage (*m_inputMatcher, m_bInputCaptureRunning, m_inputEqualiser, bus, n);
}

void jcEngine::processOutputMatching (stereobuffer& bus, int n)
{
    runMatchingStage (*m_outputMatcher, m_bOutputCaptureRunning, m_outputEqualiser, bus, n);
}

bool jcEngine::captureProfile (tonematch::frequencymatcher& unit, bool& flag, float amount, double sampleRate,
                               bool finish)
{
    if (sampleRate <= 0.0)
    {
        const juce::ScopedLock sl (m_chainLock);
        flag = false;
        return false;
    }
    if (! finish)
    {
        // The recording is made ready (its chunks allocated) before the audio thread sees the flag.
        unit.startSource (sampleRate);
        const juce::ScopedLock sl (m_chainLock);
        flag = true;
        return true;
    }
    if (! unit.hasSource())
        return true;
    {
        const juce::ScopedLock sl (m_chainLock);
        flag = false;
    }
    unit.buildFilter (amount, 0.0f, m_fSampleRate, &m_chainLock, true, true);
    unit.setEnabled (true);
    // A finished match is a change of the preset: loading another one over it asks first.
    markPresetModified (true, "toneMatched");
    // How the match moved the level of what was played for it is said, so that nobody looks for a fault.
    if (const auto text = matchLevelSentence (unit.levelChangeOnSourceDb(), &unit == m_inputMatcher.get());
        text.isNotEmpty())
        jNotifier::showAlert (text, jNotifier::programTitle);
    return true;
}

bool jcEngine::captureInputProfile (double sampleRate, bool finish, int describe)
{
    m_bDescribeAfterProfiling = describe == 1;
    return captureProfile (*m_inputMatcher, m_bInputCaptureRunning, m_fInputMatchAmount, sampleRate, finish);
}

bool jcEngine::captureOutputProfile (double sampleRate, bool finish)
{
    if (! finish && sampleRate > 0.0)
        m_bBrowseAfterProfiling = true;
    return captureProfile (*m_outputMatcher, m_bOutputCaptureRunning, m_fOutputMatchAmount, sampleRate, finish);
}

void jcEngine::sayToEditor (const juce::String& message, const juce::var& value)
{
    // The dialog lives on the message thread; a capture started from elsewhere (automation) runs without it.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return;
    if (auto* editor = m_editor.load())
        editor->sayFromEngine (message, value);
}

bool jcEngine::takeDescribeAfterProfiling()
{
    const juce::ScopedLock sl (m_chainLock);
    if (! m_bDescribeAfterProfiling)
        return false;
    m_bDescribeAfterProfiling = false;
    m_bInputCaptureRunning = false;
    return true;
}

bool jcEngine::takeBrowseAfterProfiling()
{
    const juce::ScopedLock sl (m_chainLock);
    if (! m_bBrowseAfterProfiling)
        return false;
    m_bBrowseAfterProfiling = false;
    m_bOutputCaptureRunning = false;
    return true;
}

double jcEngine::captureProgress (tonematch::frequencymatcher& unit, bool& flag, float amount)
{
    if (m_fSampleRate == 0.0f)
        return 1.0;
    const double p = unit.getCaptureProgress();
    if (p < 1.0)
        return p;
    // The recording stops first, so that the analysis never races the audio thread for the unit.
    {
        const juce::ScopedLock sl (m_chainLock);
        flag = false;
    }
    unit.buildFilter (amount, 0.0f, m_fSampleRate, &m_chainLock, true, true);
    unit.setEnabled (true);
    markPresetModified (true, "toneMatched");
    return 2.0;
}

bool jcEngine::applyToneMatching (const juce::String& name, const juce::var& value, bool& stored)
{
    const double rate = m_fSampleRate;
    if (name.equalsIgnoreCase ("profileenable") || name.equalsIgnoreCase ("pickupprofileenable"))
        (name.equalsIgnoreCase ("profileenable") ? *m_outputMatcher : *m_inputMatcher).setEnabled ((int) value == 1);
    else if (name.equalsIgnoreCase ("profileamount") || name.equalsIgnoreCase ("pickupprofileamount"))
    {
        const bool output = name.equalsIgnoreCase ("profileamount");
        float& amount = output ? m_fOutputMatchAmount : m_fInputMatchAmount;
        bool capturing;
        {
            const juce::ScopedLock sl (m_chainLock);
            amount = (float) (double) value;
            capturing = output ? m_bOutputCaptureRunning : m_bInputCaptureRunning;
        }
        stored = false;
        // While the unit records, its source is still growing: the capture's completion builds with the new amount.
        if (! capturing)
            rebuildMatchingFilter (output ? *m_outputMatcher : *m_inputMatcher, amount);
    }
    else if (name.equalsIgnoreCase ("profilefilename") || name.equalsIgnoreCase ("pickupprofilefilename"))
    {
        stored = false;
        (name.equalsIgnoreCase ("profilefilename") ? *m_outputMatcher : *m_inputMatcher)
            .setTargetFromFile (rate, value.toString(), {});
    }
    else if (name.equalsIgnoreCase ("profilenow") || name.equalsIgnoreCase ("profilenowquick"))
    {
        stored = false;
        const bool quick = name.equalsIgnoreCase ("profilenowquick");
        if (captureOutputProfile (rate, quick) && ! quick)
            sayToEditor ("profilenow");
    }
    else if (name.equalsIgnoreCase ("pickupprofilenow"))
    {
        stored = false;
        if (captureInputProfile (rate, false, (int) value == 1 ? 1 : 0))
            sayToEditor ("pickupprofilenow");
    }
    else if (name.equalsIgnoreCase ("pickupprofilenowquick"))
    {
        stored = false;
        captureInputProfile (rate, true, 0);
    }
    else if (name.equalsIgnoreCase ("deactivate_tmx"))
    {
        stored = false;
        auto& unit = (int) value != 0 ? *m_outputMatcher : *m_inputMatcher;
        unit.setEnabled (false);
        unit.clearFilter();
        unit.clearTarget();
    }
    else if (name.equalsIgnoreCase ("user_profile_dropdown_save"))
    {
        stored = false;
        const auto text = value.toString();
        m_inputMatcher->saveSourceProfile (text.containsChar ('|') ? text.upToFirstOccurrenceOf ("|", false, false)
                                                                   : text);
    }
    else if (name.equalsIgnoreCase ("user_profile_dropdown_load"))
    {
        stored = false;
        m_inputMatcher->loadSourceProfile (value.toString(), true);
        rebuildMatchingFilter (*m_inputMatcher, m_fInputMatchAmount);
    }
    else
        return false;
    return true;
}

void jcEngine::rebuildMatchingFilter (tonematch::frequencymatcher& unit, float amount)
{
    unit.buildFilter (amount, 0.0f, m_fSampleRate, &m_chainLock, true, true);
}
} // namespace tubeforge
