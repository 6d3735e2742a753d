// The global parameter vocabulary: jcEngine::paramToCore and jcEngine::getParameterValue.

#include "engine/engine.h"
#include "engine/enginehost.h"
#include "framework/decibels.h"
#include "framework/numericvalue.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/statedefaults.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace tubeforge
{
namespace
{
// Null means that the name has no entry among the defaults; readSetting then goes on to its other
// sources.
const globalDefault* defaultIgnoringCase (const juce::String& name)
{
    for (auto& entry : globalDefaults())
        if (name.equalsIgnoreCase (entry.key))
            return &entry;
    return nullptr;
}

// The equaliser names match any name ending with them.
const char* equaliserName (const juce::String& name)
{
    static const char* names[] = { "IM_LOW", "IM_MID", "IM_HIGH", "IM_LPF", "OM_LOW", "OM_MID", "OM_HIGH" };
    // The table's own spelling is returned, not the caller's, so callers can compare the result
    // exactly: a name ending in "om_low" comes back as "OM_LOW". No entry is the ending of
    // another, so their order doesn't matter.
    for (auto* n : names)
        if (name.endsWithIgnoreCase (n))
            return n;
    return nullptr;
}

bool isOn (const juce::var& value)
{
    // Exactly 1 is on. Any other number, 2 included, is off, and so is text that doesn't read as
    // 1.
    return (int) value == 1;
}

float dbToLinear (const juce::var& value)
{
    return (float) decibelsToGain ((double) value);
}

juce::var readingDb (float x)
{
    // The logarithm has no finite value at 0, so silence reads as the lowest finite float. Above
    // that the factor is 8.656: 0.5 gives about -6 dB.
    if (x <= 0.0f)
        return -std::numeric_limits<float>::max();
    return (double) (std::log (x) * 4.328f * 2.0f);
}

// Chain and sub-chain of a sub-chain switch name, or false.
bool switchPosition (const juce::String& name, int& chain, int& sub)
{
    static const char* names[] = { "bEnableStompsA", "bEnableAmpsA", "bEnableEffectsA",
                                   "bEnableStompsB", "bEnableAmpsB", "bEnableEffectsB" };
    // The table is ordered by chain, then by sub-chain, so the index holds both: "bEnableEffectsB"
    // is index 5, which gives chain 1 and sub 2. Keep that order when editing it. Without a match,
    // chain and sub are left unset.
    for (int i = 0; i < 6; ++i)
        if (name.equalsIgnoreCase (names[i]))
        {
            chain = i / 3;
            sub = i % 3;
            return true;
        }
    return false;
}
// The numeric global settings and the range each is held to, so that no typing error, damaged state or automation
// value can drive the output to infinity or NaN. An unlimited range only asks for a finite number.
struct numericSetting
{
    const char* name;
    // Both limits are allowed values themselves.
    double low, high;
};
constexpr double maxGainDb = 40.0;   // the most any global gain or equaliser setting may add
constexpr double unlimited = std::numeric_limits<double>::infinity();
// Names are matched whole and without regard to case. A numeric setting that is neither listed
// here nor an equaliser name passes checkGlobalValue without a test for being finite or in range,
// so a new one needs its entry.
const numericSetting numericSettings[] = {
    { "inputadjustdb", minusInfinityDb, maxGainDb }, { "outputadjustdb", minusInfinityDb, maxGainDb },
    { "audition_gain", minusInfinityDb, maxGainDb }, { "compression_gain_db", -maxGainDb, maxGainDb },
    { "outputfilter_1_db", -maxGainDb, maxGainDb }, { "outputfilter_2_db", -maxGainDb, maxGainDb },
    { "outputfilter_3_db", -maxGainDb, maxGainDb }, { "outputfilter_4_db", -maxGainDb, maxGainDb },
    { "outputfilter_5_db", -maxGainDb, maxGainDb }, { "pickup_rms", 0.0, 10.0 },
    { "chain_mix", 0.0, 1.0 }, { "chain_a_pan", 0.0, 1.0 }, { "chain_b_pan", 0.0, 1.0 }, { "noisegate", 0.0, 1.0 },
    { "compression_threshold", 0.0, 1.0 }, { "compression_amount", 0.0, 1.0 }, { "profileamount", 0.0, 1.0 },
    { "pickupprofileamount", 0.0, 1.0 },
    { "monoize", -unlimited, unlimited }, { "chain_b_invert", -unlimited, unlimited },
    { "chain_a_delay_ms", -unlimited, unlimited }, { "chain_b_delay_ms", -unlimited, unlimited },
    { "outputfilter_enable", -unlimited, unlimited }, { "outputfilter_0_hz", -unlimited, unlimited },
    { "outputfilter_1_hz", -unlimited, unlimited }, { "outputfilter_2_hz", -unlimited, unlimited },
    { "outputfilter_3_hz", -unlimited, unlimited }, { "outputfilter_4_hz", -unlimited, unlimited },
    { "outputfilter_5_hz", -unlimited, unlimited }, { "outputfilter_6_hz", -unlimited, unlimited },
    { "compression_enable", -unlimited, unlimited }, { "compression_bass_hz", -unlimited, unlimited },
    { "compression_attack_ms", -unlimited, unlimited }, { "a_reference", -unlimited, unlimited },
    { "bEnableStompsA", -unlimited, unlimited }, { "bEnableAmpsA", -unlimited, unlimited },
    { "bEnableEffectsA", -unlimited, unlimited }, { "bEnableStompsB", -unlimited, unlimited },
    { "bEnableAmpsB", -unlimited, unlimited }, { "bEnableEffectsB", -unlimited, unlimited },
};

// The range of a numeric setting; null for the settings that take text, commands and names the engine doesn't know.
std::optional<std::pair<double, double>> numericRangeOf (const juce::String& name)
{
    for (auto& s : numericSettings)
        if (name.equalsIgnoreCase (s.name))
            return std::make_pair (s.low, s.high);
    // Equaliser names may carry a prefix, so they are matched by their ending after the table has
    // been tried. IM_LPF is a frequency, not a gain, and would be useless if held to 40.
    if (auto* eq = equaliserName (name))
        return std::strcmp (eq, "IM_LPF") == 0 ? std::make_pair (-unlimited, unlimited)
                                             : std::make_pair (-maxGainDb, maxGainDb);
    return std::nullopt;
}
} // namespace

// Three outcomes: a value that is no finite number, or a pickup level of 0 or less, is refused; a
// number out of range is limited; the rest passes. On refusal `accepted` still holds the value as
// given, so the caller must look at the result first.
juce::Result checkGlobalValue (const juce::String& name, const juce::var& value, juce::var& accepted)
{
    accepted = value;
    const auto range = numericRangeOf (name);
    // Text settings, commands and unknown names have no range and go through unchanged.
    if (! range)
        return juce::Result::ok();
    double number = 0.0;
    if (! finiteNumberOf (value, number))
        return juce::Result::fail ("The value \"" + value.toString() + "\" of " + name
                                   + " is not a finite number; the setting was left as it was.");
    // The pickup level divides the input: 0 would silence everything with nothing to show why.
    if (name.equalsIgnoreCase ("pickup_rms") && ! (number > 0.0))
        return juce::Result::fail ("The pickup level (pickup_rms) " + value.toString()
                                   + " would silence the input; the setting was left as it was.");
    const auto [low, high] = *range;
    // A chain_mix of 1.7 becomes 1.0. A number given as text becomes a real number even when it is
    // in range, while a number already in range keeps its type. paramToCore compares types as
    // well, so it notices the conversion.
    if (number < low || number > high)
        accepted = juce::jlimit (low, high, number);
    else if (value.isString())
        accepted = number;
    return juce::Result::ok();
}

juce::var jcEngine::treeValue (const juce::String& name, const juce::var& fallback)
{
    // Test and read happen under one lock, so the property can't be removed between them.
    const juce::ScopedLock sl (m_chainLock);
    const auto tree = getStateTree();
    return tree.hasProperty (name) ? tree.getProperty (name) : fallback;
}

// In m_iRoutingMode 1 is what "globalclean" sets and 2 is the global mute; 0 is neither. The mute
// toggle goes from any other mode to 2 and from 2 to 0, so leaving the mute doesn't bring mode 1
// back.
int jcEngine::getGlobalRoutingMode()
{
    const juce::ScopedLock sl (m_chainLock);
    return m_iRoutingMode;
}

void jcEngine::setGlobalRoutingMode (int mode)
{
    const juce::ScopedLock sl (m_chainLock);
    // The mode is set in the engine alone: nothing is written to the state tree, and the preset
    // isn't marked as modified.
    m_iRoutingMode = mode;
}

bool jcEngine::isRestorableGlobal (const juce::String& name) const
{
    // The tone-matching equaliser settings are stored with a preset as well.
    return equaliserName (name) != nullptr;
}

void jcEngine::resetGlobalParameter (const juce::String& name)
{
    {
        // The stored value has to go first, or the getParameterValue below could read it back
        // instead of the default.
        const juce::ScopedLock sl (m_chainLock);
        getStateTree().removeProperty (name, nullptr);
    }
    // The default is applied and recorded. Force can stay false because the property was just
    // removed; where the read itself stores a value, as for pickup_rms, that one is kept.
    paramToCore (name, getParameterValue (name), true, false);
}

bool jcEngine::setSubChainSwitch (int chain, int sub, const juce::var& value)
{
    // The chain lock is taken before the structure lock here, as in resetEngineValues and
    // readSetting. Taking them the other way round elsewhere could deadlock two threads.
    const juce::ScopedLock sl (m_chainLock);
    const bool s = isOn (value);
    bool changed;
    {
        // The structure lock covers the switch array, which readSetting reads under this lock
        // alone. It is released again before the lists are rebuilt.
        const juce::ScopedLock st (m_structureLock);
        changed = m_subChainSwitches[(size_t) (chain * 3 + sub)] != s;
        m_subChainSwitches[(size_t) (chain * 3 + sub)] = s;
    }
    // Setting a switch to the state it already has costs no rebuild.
    if (changed)
        rebuildProcessingLists();
    return true;
}

// Puts the engine's own values back without touching the state tree. The equaliser gains are reset
// as numbers only: the filters follow when setupEqualisers runs or a setting is applied. The
// processing lists aren't rebuilt here either, although every sub-chain switch is turned on.
void jcEngine::resetEngineValues()
{
    const juce::ScopedLock sl (m_chainLock);
    m_bTunerActive = false;
    buildTunerNotes();
    m_bGateEnabled = false;
    m_bOutputCaptureRunning = m_bInputCaptureRunning = false;
    m_fInputMatchAmount = m_fOutputMatchAmount = 1.0f;
    m_fAuditionGainDb = 0.0f;
    m_fAuditionGain = 1.0f;
    m_fOutEqLow = m_fOutEqMid = m_fOutEqHigh = m_fInEqLow = m_fInEqMid = m_fInEqHigh = 0.0f;
    m_fInEqLpfHz = 15000.0f;
    const juce::ScopedLock st (m_structureLock);
    for (auto& s : m_subChainSwitches)
        s = true;
}

void jcEngine::clearSignalState()
{
    const juce::ScopedLock sl (m_chainLock);
    // This goes through m_subChains and not the processing lists that setSubChainSwitch has
    // rebuilt, so it doesn't depend on what those lists hold.
    for (auto& list : m_subChains)
        for (auto* m : list)
            m->clearSignalState();
    // This takes the chain lock a second time on the same thread, which a JUCE CriticalSection
    // allows.
    clearPathState();
}

void jcEngine::clearPathState()
{
    const juce::ScopedLock sl (m_chainLock);
    m_fGatePrevious[0] = m_fGatePrevious[1] = 0.0f;
    // An envelope of 1 is a fully open gate, so the first sound after a clear isn't faded in from
    // the floor.
    m_dGateEnvelope[0] = m_dGateEnvelope[1] = 1.0;
    m_fLimitingAmount = 0.0f;
    m_fLimiterGain = 1.0f;
    m_fLimiterEnvelope = 0.0f;
    // The limiter keeps its own state; the fields above are copies that processLimiter takes from
    // it. Both are reset so that they agree until the next block.
    m_outputLimiter.reset();
    // The signal path's own filters, delays and compressor, as prepare leaves them.
    for (auto* bank : { &m_inputEqualiser, &m_outputFilterBank })
        for (auto& f : *bank)
            f.reset();
    for (auto& f : m_outputEqualiser)
        f.reset();
    m_gateDetector1.reset();
    m_gateDetector2.reset();
    for (auto* matcher : { m_outputMatcher.get(), m_inputMatcher.get() })
        if (matcher != nullptr)
        {
            // Either matcher may be absent, and one that exists may have no filter yet.
            if (matcher->filter != nullptr)
                matcher->filter->convolver.reset();
            matcher->forgetRecentInput();
        }
    const double rate = m_fSampleRate;
    // Without a sample rate the delays and the compressor can't be prepared, so they are left
    // alone. With one, they are prepared again from the current settings, so a clear doesn't lose
    // the user's values.
    if (rate > 0.0)
    {
        m_chainDelayA.prepare (rate, 50, (double) getParameterValue ("chain_a_delay_ms"));
        m_chainDelayB.prepare (rate, 50, (double) getParameterValue ("chain_b_delay_ms"));
        m_compressor.prepare ((float) rate, (int) getParameterValue ("compression_enable") == 1,
                              (float) (double) getParameterValue ("compression_threshold"),
                              (float) (double) getParameterValue ("compression_gain_db"),
                              (float) (double) getParameterValue ("compression_amount"),
                              (float) (double) getParameterValue ("compression_bass_hz"),
                              (float) (double) getParameterValue ("compression_attack_ms"));
    }
    m_inputGainRamp.jump();
    m_outputGainRamp.jump();
}

void jcEngine::presetApplied()
{
    // There may be no processor attached, in which case nobody is told.
    if (m_processor != nullptr)
        m_processor->rigChanged();
}

// Does for the two gain ramps what clearPathState does at its end, but leaves filters, delays and
// the gate's state as they are.
void jcEngine::settleLevels()
{
    const juce::ScopedLock sl (m_chainLock);
    m_inputGainRamp.jump();
    m_outputGainRamp.jump();
}

void jcEngine::resetSignalPathState()
{
    const juce::ScopedLock sl (m_chainLock);
    // A count of 0 means no level learning is running, so a learning pass under way ends here.
    m_iInputLearnSamples = m_iOutputLearnSamples = 0;
    m_fRawInputLevel = m_fInputLevel = m_fOutputLevel = 0.0f;
    m_fLimitingAmount = 0.0f;
    m_fLimiterGain = 1.0f;
    m_fLimiterEnvelope = 0.0f;
    m_outputLimiter.reset();
    m_iLastBlockSize = 0;
    // With a release of 0, the first block at or below the limiter's peak drops the meter straight
    // to 0 as long as no other release has been set. Unlike clearPathState, this method doesn't
    // reset the gate, the filters or the delays.
    m_fLimiterRelease = 0.0f;
}

// Applies a known name; false when the engine does not know it. `stored` is cleared for names that never stay in
// the state tree.
bool jcEngine::applySetting (const juce::String& name, const juce::var& value, bool& stored)
{
    // Settings are tried in this order: sub-chain switches, audition clips and tone matching, each
    // before this method takes the chain lock, then all the others under it. `stored` is only ever
    // cleared, so the caller has to pass it in as true.
    const double rate = m_fSampleRate;
    int chain, sub;
    if (switchPosition (name, chain, sub))
        return setSubChainSwitch (chain, sub, value);

    if (name.equalsIgnoreCase ("audition") || name.equalsIgnoreCase ("audition_absolute_path"))
    {
        stored = false;
        const auto clipName = value.toString();
        if (name.equalsIgnoreCase ("audition"))
        {
            // A clip named relative to the data folder stays inside it.
            const juce::File folder (dataFolderPath());
            // A name that leads out of the folder plays nothing but still counts as a known
            // setting, hence true. An empty name skips the test: it resolves to the folder itself,
            // which is no child of itself and would be refused.
            if (clipName.isNotEmpty() && ! folder.getChildFile (clipName).isAChildOf (folder))
                return true;
            audition (dataFolderPath() + "/", clipName);
        }
        else
            audition ({}, clipName);
        return true;
    }

    // The tone-matching commands take the chain lock themselves, only for what the audio path sees.
    if (applyToneMatching (name, value, stored))
        return true;

    // From here on the code changes values that the audio path uses, so the lock is held to the
    // end. Settings that call back into paramToCore take it again on the same thread.
    const juce::ScopedLock sl (m_chainLock);
    if (name.equalsIgnoreCase ("monoize"))
        m_bMonoize = isOn (value);
    else if (name.equalsIgnoreCase ("inputadjustdb"))
        m_inputGainRamp.setTarget (dbToLinear (value), (float) rate);
    else if (name.equalsIgnoreCase ("outputadjustdb"))
        m_outputGainRamp.setTarget (dbToLinear (value), (float) rate);
    else if (name.equalsIgnoreCase ("noisegate"))
        setNoiseGate ((double) value, rate);
    else if (name.equalsIgnoreCase ("pickup_rms"))
        m_fPickupGain = (float) ((double) value / 0.3535 * 0.5);
    else if (name.equalsIgnoreCase ("chain_mix"))
    {
        // The two levels add up to 1: a mix of 0.25 gives chain B 0.25 and chain A 0.75, and 0.5
        // gives each a half.
        m_fChainLevelB = (float) (double) value;
        m_fChainLevelA = 1.0f - m_fChainLevelB;
    }
    else if (name.equalsIgnoreCase ("chain_b_invert"))
        m_bChainBInvert = isOn (value);
    else if (name.equalsIgnoreCase ("chain_a_pan"))
    {
        // A linear pan law whose two gains add up to 2: the middle, 0.5, leaves both sides at 1,
        // while 0 gives left 2 and right 0. Chain B below follows the same law.
        m_fPanA = (float) (double) value;
        m_fPanGainAR = 2.0f * m_fPanA;
        m_fPanGainAL = 2.0f * (1.0f - m_fPanA);
    }
    else if (name.equalsIgnoreCase ("chain_b_pan"))
    {
        m_fPanB = (float) (double) value;
        m_fPanGainBR = 2.0f * m_fPanB;
        m_fPanGainBL = 2.0f * (1.0f - m_fPanB);
    }
    else if (name.equalsIgnoreCase ("chain_a_delay_ms"))
        m_chainDelayA.setDelayMs ((double) value);
    else if (name.equalsIgnoreCase ("chain_b_delay_ms"))
        m_chainDelayB.setDelayMs ((double) value);
    else if (name.equalsIgnoreCase ("outputfilter_enable"))
        m_bOutputFilterBankOn = isOn (value);
    else if (name.startsWithIgnoreCase ("outputfilter_") && name.endsWithIgnoreCase ("_hz"))
    {
        // The number is read from the text after the first underscore: "outputfilter_3_hz" leaves
        // "3_hz", which reads as 3. All seven filters, 0 to 6, have a frequency.
        const int k = name.fromFirstOccurrenceOf ("_", false, false).getIntValue();
        if (k < 0 || k > 6)
            return false;
        m_outputFilterBank[(size_t) k].setFrequency ((double) value);
    }
    else if (name.startsWithIgnoreCase ("outputfilter_") && name.endsWithIgnoreCase ("_db"))
    {
        const int k = name.fromFirstOccurrenceOf ("_", false, false).getIntValue();
        // Filters 0 and 6 are the high-pass and the low-pass and have no gain setting, so the
        // range is narrower than for the frequencies.
        if (k < 1 || k > 5)
            return false;
        m_outputFilterBank[(size_t) k].setGainDb ((double) value);
    }
    else if (name.equalsIgnoreCase ("outputfilter_reset"))
    {
        // The command itself isn't kept, but the twelve settings it resets (seven frequencies and
        // five gains) are each applied and recorded through paramToCore. outputfilter_enable stays
        // as it was.
        stored = false;
        for (int k = 0; k <= 6; ++k)
            resetGlobalParameter ("outputfilter_" + juce::String (k) + "_hz");
        for (int k = 1; k <= 5; ++k)
            resetGlobalParameter ("outputfilter_" + juce::String (k) + "_db");
    }
    else if (name.equalsIgnoreCase ("compression_enable"))
        m_compressor.setEnabled (isOn (value));
    else if (name.equalsIgnoreCase ("compression_threshold"))
        m_compressor.setThresholdLin01 ((float) (double) value);
    else if (name.equalsIgnoreCase ("compression_gain_db"))
        m_compressor.setGainDb ((float) (double) value);
    else if (name.equalsIgnoreCase ("compression_amount"))
        m_compressor.setAmountLin01 ((float) (double) value);
    else if (name.equalsIgnoreCase ("compression_bass_hz"))
        m_compressor.setBassHz ((float) (double) value);
    else if (name.equalsIgnoreCase ("compression_attack_ms"))
        m_compressor.setAttackMs ((float) (double) value);
    else if (auto* eq = equaliserName (name))
    {
        // equaliserName returns the table's spelling, so exact comparisons are enough, whatever
        // case or prefix the caller used.
        const juce::String e (eq);
        const float v = (float) (double) value;
        if (e == "OM_LOW")
        {
            // Each branch keeps the unscaled control value, which readSetting reports and
            // setupEqualisers starts from, and then gives the filters their shares. The shares
            // must equal those in setupEqualisers, or the sound would change at the next set-up.
            m_fOutEqLow = v;
            m_outputEqualiser[0].setGainDb (v);
            m_outputEqualiser[1].setGainDb (v * 0.33);
        }
        else if (e == "OM_MID")
        {
            m_fOutEqMid = v;
            m_outputEqualiser[2].setGainDb (v * 0.5);
        }
        else if (e == "OM_HIGH")
        {
            m_fOutEqHigh = v;
            m_outputEqualiser[4].setGainDb (v * 0.5);
            m_outputEqualiser[5].setGainDb (v * 0.5);
        }
        else if (e == "IM_LOW")
        {
            m_fInEqLow = v;
            m_inputEqualiser[0].setGainDb (v * 0.66);
            m_inputEqualiser[1].setGainDb (v * 0.33);
        }
        else if (e == "IM_MID")
        {
            m_fInEqMid = v;
            m_inputEqualiser[2].setGainDb (v * 0.5);
        }
        else if (e == "IM_HIGH")
        {
            m_fInEqHigh = v;
            m_inputEqualiser[4].setGainDb (v * 0.5);
            m_inputEqualiser[5].setGainDb (v * 0.5);
        }
        else
        {
            // IM_LPF is the one name left, and the one whose value is a frequency.
            m_fInEqLpfHz = v;
            m_inputEqualiser[6].setFrequency (v);
        }
    }
    else if (name.equalsIgnoreCase ("save_pickup_rms_default") || name.equalsIgnoreCase ("load_pickup_rms_default"))
    {
        // While a preset is loading or isComposing() is true, both commands do nothing, so a
        // preset that contains them can neither overwrite the user's default pickup level nor pull
        // it in.
        if (m_bPresetLoading || isComposing())
        {
            stored = false;
            return true;
        }
        if (name.equalsIgnoreCase ("save_pickup_rms_default"))
            saveSettingText ("default_pickup_rms", juce::String ((double) getStateTree().getProperty ("pickup_rms", 0.3535)));
        else
            paramToCore ("pickup_rms", loadSettingDouble ("default_pickup_rms", 0.3535), true, true);
    }
    else if (name.equalsIgnoreCase ("a_reference"))
    {
        // The reference is set before the notes are built again.
        m_dAReference = (double) value;
        buildTunerNotes();
        stored = false;
    }
    else if (name.equalsIgnoreCase ("tuner_standard"))
        m_tuningStandard = value.toString(), stored = false;
    else if (name.equalsIgnoreCase ("audition_gain"))
    {
        // The decibel value is kept for reading back, the linear one for use as a gain.
        m_fAuditionGainDb = (float) (double) value;
        m_fAuditionGain = dbToLinear (value);
        stored = false;
    }
    else if (name.equalsIgnoreCase ("input_learn") || name.equalsIgnoreCase ("output_learn"))
    {
        const bool input = name.equalsIgnoreCase ("input_learn");
        int& samples = input ? m_iInputLearnSamples : m_iOutputLearnSamples;
        float& peak = input ? m_fInputLearnPeak : m_fOutputLearnPeak;
        // The command works as a toggle: it starts a pass when none is running and ends one that
        // is. A pass lasts five seconds, 240000 samples at 48 kHz, and starts with a peak of 0.
        // Without a sample rate or a prepared processor none starts.
        if (rate > 0.0 && isProcessorPrepared() && samples <= 0)
        {
            samples = (int) (rate * 5.0);
            peak = 0.0f;
        }
        else
            samples = 0;
        stored = false;
    }
    else if (name.equalsIgnoreCase ("user_profile_dropdown_delete"))
    {
        stored = false;
        // Only a plain file name inside the user profile folder is ever deleted.
        const auto profile = value.toString();
        if (! isSafePathId (profile))
            return false;
        const auto file = juce::File (dataFolderPath()).getChildFile ("profiles/user_saves").getChildFile (profile + ".xml");
        // False covers both a missing file and a failed deletion; paramToCore hands this result on
        // to its caller.
        return file.existsAsFile() && file.deleteFile();
    }
    else if (name.equalsIgnoreCase ("global_streaming_routing"))
        m_iRoutingMode = (int) value, stored = false;
    else if (name.equalsIgnoreCase ("global_streaming_routing_mute_toggle"))
        m_iRoutingMode = m_iRoutingMode == 2 ? 0 : 2, stored = false;
    else if (name.equalsIgnoreCase ("globalclean"))
        m_iRoutingMode = isOn (value) ? 1 : 0, stored = false;
    else if (name.equalsIgnoreCase ("tuner_sound"))
    {
        // A command of the audition clips: not part of a preset.
        stored = false;
    }
    else
        return false;
    return true;
}

// The way in for a global setting: check the value, correct the tree where needed, apply the
// setting, then record it. `record` false applies without storing. `force` false keeps a value the
// tree already has, although the new one has been applied to the engine by then. False comes back
// for an empty name, a refused value or a failed profile deletion.
bool jcEngine::paramToCore (const juce::String& name, const juce::var& given, bool record, bool force)
{
    if (name.isEmpty())
        return false;
    juce::var value;
    const auto checked = checkGlobalValue (name, given, value);
    if (checked.failed() || ! value.equalsWithSameType (given))
    {
        // A loaded state puts its values into the tree before they come here: a refused one leaves it (reads give
        // the default again), a limited one is stored as limited.
        const juce::ScopedLock sl (m_chainLock);
        auto tree = getStateTree();
        // The tree is corrected only if it holds the very value given here. An earlier good value
        // under the same name survives a refused new one. Comparing as text lets a number match
        // the same number stored as a string.
        if (tree.hasProperty (name) && tree.getProperty (name).toString() == given.toString())
        {
            if (checked.failed())
                tree.removeProperty (name, nullptr);
            else if (value.toString() != given.toString())
                tree.setProperty (name, value, nullptr);
        }
    }
    if (checked.failed())
    {
        notifyUser (checked.getErrorMessage());
        return false;
    }
    wakeModules();
    bool stored = true;
    // For an unknown name `applied` is false, but that isn't reported: the name is still recorded
    // below, and getParameterValue can read it back from the tree.
    const bool applied = applySetting (name, value, stored);
    if (name.equalsIgnoreCase ("user_profile_dropdown_delete"))
    {
        const juce::ScopedLock sl (m_chainLock);
        // The command is taken out of the tree whether or not the file was deleted, so that it
        // isn't kept with the state and run again.
        getStateTree().removeProperty (name, nullptr);
        return applied;
    }

    // Recording runs under the chain lock: level learning records from the audio thread.
    const juce::ScopedLock sl (m_chainLock);
    auto tree = getStateTree();
    if (! stored)
    {
        // A loaded state may have brought the command along as a property; it is removed here so
        // that it doesn't stay in the tree.
        tree.removeProperty (name, nullptr);
        return true;
    }
    if (record)
    {
        // The engine already has the new value at this point; without `force` the tree's entry
        // wins, and the preset isn't marked as modified.
        if (! force && tree.hasProperty (name))
            return true;
        tree.setProperty (name, value, nullptr);
        markPresetModified (true, "paramToCore");
    }
    return true;
}

// Sources are asked in a fixed order and the first that knows the name answers. A name with a
// default is answered from the tree or that default, before the live values further down are
// looked at. False sends getParameterValue to the bare tree.
bool jcEngine::readSetting (const juce::String& name, juce::var& result)
{
    int chain, sub;
    if (switchPosition (name, chain, sub))
    {
        // The structure lock alone is enough here, so this read doesn't wait for the chain lock.
        const juce::ScopedLock sl (m_structureLock);
        result = m_subChainSwitches[(size_t) (chain * 3 + sub)] ? 1 : 0;
        return true;
    }
    if (name.equalsIgnoreCase ("pickup_rms"))
    {
        const juce::ScopedLock sl (m_chainLock);
        auto tree = getStateTree();
        // Reading can write here: with no pickup level in the tree, the user's default is stored
        // and the input gain set to match, so that what is reported is what is in use. The gain is
        // 0.5 at 0.3535 and 1 at 0.707.
        if (! tree.hasProperty ("pickup_rms"))
        {
            const double v = loadSettingDouble ("default_pickup_rms", 0.3535);
            tree.setProperty ("pickup_rms", v, nullptr);
            m_fPickupGain = (float) (v / 0.3535 * 0.5);
        }
        result = tree.getProperty ("pickup_rms", 0.3535);
        return true;
    }
    if (auto* entry = defaultIgnoringCase (name))
    {
        result = treeValue (name, defaultValueOf (*entry));
        return true;
    }
    // A capture's progress is read without the chain lock: the reading that finds it complete finishes it.
    if (name.equalsIgnoreCase ("profileprogress"))
    {
        result = captureProgress (*m_outputMatcher, m_bOutputCaptureRunning, m_fOutputMatchAmount);
        return true;
    }
    if (name.equalsIgnoreCase ("pickupprofileprogress"))
    {
        result = captureProgress (*m_inputMatcher, m_bInputCaptureRunning, m_fInputMatchAmount);
        return true;
    }
    // The rest reads live engine values, so the chain lock is held to the end. The structure and
    // CPU meter locks are taken inside it where needed.
    const juce::ScopedLock sl (m_chainLock);
    const bool prepared = isProcessorPrepared();
    // The tuner's frequency, cents and note are read only when it is active and the processor is
    // prepared; otherwise fixed resting values are given.
    const bool tunerOn = prepared && m_bTunerActive;
    auto is = [&name] (const char* n) { return name.equalsIgnoreCase (n); };
    if (auto* eq = equaliserName (name))
    {
        const juce::String e (eq);
        result = e == "OM_LOW" ? m_fOutEqLow : e == "OM_MID" ? m_fOutEqMid : e == "OM_HIGH" ? m_fOutEqHigh
               : e == "IM_LOW" ? m_fInEqLow : e == "IM_MID" ? m_fInEqMid : e == "IM_HIGH" ? m_fInEqHigh : m_fInEqLpfHz;
    }
    else if (is ("profileenable"))
        result = m_outputMatcher->isFilterActive() ? 1 : 0;
    else if (is ("pickupprofileenable"))
        result = m_inputMatcher->isFilterActive() ? 1 : 0;
    else if (is ("profileamount"))
        result = (double) m_fOutputMatchAmount;
    else if (is ("pickupprofileamount"))
        result = (double) m_fInputMatchAmount;
    else if (is ("a_reference"))
        result = m_dAReference;
    else if (is ("tuner_standard"))
        result = m_tuningStandard;
    else if (is ("audition_gain"))
        result = (double) m_fAuditionGainDb;
    else if (is ("audition"))
        result = m_auditionClip != nullptr ? 1 : 0;
    else if (is ("input_learn"))
        result = m_iInputLearnSamples > 0 ? 1 : 0;
    else if (is ("output_learn"))
        result = m_iOutputLearnSamples >= 1 ? 1 : 0;
    else if (is ("global_streaming_routing"))
        result = m_iRoutingMode;
    else if (is ("globalclean"))
        result = m_iRoutingMode == 1 ? 1 : 0;
    else if (is ("global_streaming_routing_mute"))
        result = m_iRoutingMode == 2 ? 1 : 0;
    else if (is ("global_streaming_routing_mute_notification"))
        result = m_iRoutingMode == 2 ? "Global mute is currently active." : "";
    else if (is ("iStompsA") || is ("iAmpsA") || is ("iEffectsA") || is ("iStompsB") || is ("iAmpsB") || is ("iEffectsB"))
    {
        const int c = name.endsWithIgnoreCase ("B") ? 1 : 0;
        const int s = name.containsIgnoreCase ("Stomps") ? 0 : name.containsIgnoreCase ("Amps") ? 1 : 2;
        // The structure lock keeps the list from changing while its length is taken.
        const juce::ScopedLock st (m_structureLock);
        result = (int) subChain (c, s).size();
    }
    else if (is ("chains_enabled"))
        result = ! m_processingLists[0].empty() && ! m_processingLists[1].empty() ? 1 : 0;
    else if (is ("cpuusage"))
    {
        const juce::ScopedLock cl (m_cpuMeterLock);
        // Reading empties the history: the floats are copied out as raw bytes before the clear, so
        // each reading gives the loads since the one before, and two readers would share them out
        // between them. The reserve makes room for 100 entries in advance.
        juce::MemoryBlock block (m_cpuLoadHistory.data(), m_cpuLoadHistory.size() * sizeof (float));
        m_cpuLoadHistory.clear();
        m_cpuLoadHistory.reserve (100);
        result = block;
    }
    else if (is ("auditionenabled"))
        result = prepared ? 1 : 0;
    else if (is ("dacdb"))
        result = readingDb (m_fRawInputLevel);
    else if (is ("daclevel"))
        result = (double) m_fRawInputLevel;
    else if (is ("inputdb"))
        result = m_fInputLevel != 0.0f && prepared ? readingDb (m_fInputLevel) : juce::var();
    else if (is ("inputlevel"))
        result = (double) m_fInputLevel;
    else if (is ("outputdb"))
        result = m_fOutputLevel != 0.0f && prepared ? readingDb (m_fOutputLevel) : juce::var();
    else if (is ("outputlevel"))
        result = (double) m_fOutputLevel;
    else if (is ("limitingamount"))
    {
        // The meter falls by multiplication and may never reach 0 exactly, so a tiny remainder is
        // set to 0 when it is read.
        if (std::abs (m_fLimitingAmount) < 1e-20f)
            m_fLimitingAmount = 0.0f;
        result = (double) m_fLimitingAmount;
    }
    else if (is ("compression_current_db"))
        result = (double) m_compressor.getCompressionDb();
    else if (is ("noisegate_opened_coeff"))
        result = m_bGateEnabled ? m_dGateEnvelope[0] : 1.0;
    else if (is ("noisegate_closed_coeff"))
        result = m_bGateEnabled ? 1.0 - m_dGateEnvelope[0] : 0.0;
    else if (is ("tuner_frequency"))
        result = tunerOn ? (double) m_tuner.getFrequency() : 1.0;
    else if (is ("tuner_cents"))
        result = tunerOn ? (double) m_tuner.getCents() : 0.0;
    else if (is ("tuner_note"))
        result = tunerOn ? m_tuner.getNotes()[(size_t) juce::jlimit (0, 97, m_tuner.getNoteIndex())].name : juce::String ("...");
    else if (is ("tuner_lock") || is ("tuner_cents_visibility"))
        result = m_bTunerActive ? m_tuner.getLock() : 0.0;
    else if (is ("profilenowquickenabled") || is ("pickupprofilenowquickenabled"))
        result = (is ("profilenowquickenabled") ? *m_outputMatcher : *m_inputMatcher).hasSource() ? 1 : 0;
    else if (is ("profilehasloadedprofiles") || is ("pickupprofilehasloadedprofiles"))
    {
        // The unit needs both its source and its target; either one alone gives 0.
        const auto& unit = is ("profilehasloadedprofiles") ? *m_outputMatcher : *m_inputMatcher;
        result = unit.hasSource() && unit.hasTarget() ? 1 : 0;
    }
    else if (is ("profileprogress_status") || is ("pickupprofileprogress_status"))
    {
        // The progress dialog's status: 1 while the capture hears too little to keep (it then shows "Insufficient
        // volume!"), else 0. The progress itself is the answer without "_status".
        const juce::ScopedLock sl (m_chainLock);
        result = (is ("profileprogress_status") ? *m_outputMatcher : *m_inputMatcher).isCaptureQuiet() ? 1 : 0;
    }
    else if (is ("profilefilename") || is ("pickupprofilefilename"))
        result = (is ("profilefilename") ? *m_outputMatcher : *m_inputMatcher).getTargetName();
    else if (is ("profilenow") || is ("profilenowquick") || is ("pickupprofilenow") || is ("pickupprofilenowquick")
             || is ("save_pickup_rms_default") || is ("load_pickup_rms_default"))
        result = 0;
    else
        return false;
    return true;
}

// An empty name gives an empty value. A name that readSetting doesn't know is looked up in the
// state tree, and if it isn't there either the result is empty too, so callers that convert it to
// a number get 0.
juce::var jcEngine::getParameterValue (const juce::String& name)
{
    if (name.isEmpty())
        return {};
    juce::var result;
    if (readSetting (name, result))
        return result;
    return treeValue (name, {});
}
} // namespace tubeforge
