/*
 * Mixes several impulse recordings, each with its own gain and microphone distance, into one
 * response that a single convolver plays. Slots are resampled and measured when filled; the mutex
 * guards them together with the running rate and the length limit. A change to any of these is not
 * heard until buildSum has added the slots up and installSum has put the result into the
 * convolver. The convolver is not covered by the mutex but by the lock the caller hands to
 * sumSlots or holds around installSum.
 */
#include "circuits/effects/convolution/convolution_slots.h"

#include "circuits/digital/digitalcommon.h"
#include "framework/decibels.h"

#include <cmath>

namespace tubeforge
{
int irslotconvolver::offsetFor (float mikeInches, float runningRate) noexcept
{
    const float product = 2.54f * mikeInches * runningRate;
    const double samples = (double) product * 0.01 / 330.0;
    if (! std::isfinite (samples))
        return 0;
    // Ten seconds either way is far beyond any microphone distance; the sum is capped long before.
    const double bound = 10.0 * std::max (1.0f, runningRate);
    return (int) juce::jlimit (-bound, bound, samples);
}

// Decibels to linear gain: -6 dB gives exp(-0.693) = 0.50. Only the exact minus infinity value
// mutes outright, and a result too large for a float gives 0 as well.
float irslotconvolver::gainFor (float gainDb) noexcept
{
    if ((double) gainDb == minusInfinityDb)
        return 0.0f;
    const float g = std::exp (gainDb / 8.656f);
    return std::isfinite (g) ? g : 0.0f;
}

ir_slot irslotconvolver::makeSlot (const impulseAudio* recording, const impulseAudio* microphone, float runningRate,
                                   float mikeInches, float gainDb)
{
    ir_slot slot;
    slot.gain = gainFor (gainDb);
    slot.offset = offsetFor (mikeInches, runningRate);

    // Without a recording the slot keeps its gain and offset but holds no samples, and sumLocked
    // passes over it.
    if (recording == nullptr)
        return slot;
    auto r = resampleAudioBuffer (recording->left, (float) recording->sampleRate, runningRate, true);

    if (microphone != nullptr)
    {
        const auto m = resampleAudioBuffer (microphone->left, (float) microphone->sampleRate, runningRate, true);
        // Both recordings were brought to the running rate first; convolving them sample by sample
        // makes sense only at a common rate.
        slot.samples = convolveRecordings (r, m);
    }
    else
        slot.samples = std::move (r);

    const int n = (int) slot.samples.size();
    if (n > 0)
    {
        float peak = 0.0f;
        double squares = 0.0;
        for (float v : slot.samples)
        {
            peak = std::max (peak, std::abs (v));
            squares += (double) v * v;
        }
        const float rms = (float) std::sqrt (squares / n);
        // Unless the loader normalises the rate itself, the rate enters here: at 88200 the factor
        // is 2, so the slot is weighted half as much as one of equal RMS at 44100.
        const float factor = getImpulseLoader().normalizesRate() ? 1.0f : runningRate / 44100.0f;
        // A silent slot (RMS 0) keeps normalisation 1 rather than dividing by zero.
        if (peak > 0.0f && rms * factor > 0.0f && std::isfinite (rms * factor))
            slot.normalisation = 0.0017398191f / (rms * factor);
    }
    return slot;
}

void irslotconvolver::replaceSlots (std::array<ir_slot, numSlots>&& newSlots, float rate, float ms)
{
    // Declared outside the locked block, so the old samples are freed after the mutex is released.
    // Slots, rate and length limit change together, because samples and offsets fit only the rate
    // they were made for.
    std::array<ir_slot, numSlots> old;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        old.swap (slots);
        slots.swap (newSlots);
        runningRate = rate;
        maxLengthMs = juce::jlimit (0.0f, longestMs, std::isfinite (ms) ? ms : 0.0f);
    }
}

void irslotconvolver::loadSlot (const impulseAudio* recording, const impulseAudio* microphone, int slot,
                                float mikeInches, float gainDb)
{
    if (slot < 0 || slot >= numSlots)
        return;
    // The slow resampling runs before the mutex is taken. After the swap filled holds the old
    // slot, which is destroyed after the guard, so its memory is freed unlocked.
    auto filled = makeSlot (recording, microphone, getRunningRate(), mikeInches, gainDb);
    const std::lock_guard<std::mutex> guard (mutex);
    std::swap (slots[(size_t) slot], filled);
}

void irslotconvolver::clearSlot (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    ir_slot empty;
    const std::lock_guard<std::mutex> guard (mutex);
    std::swap (slots[(size_t) slot], empty);
}

// Takes a linear gain, not decibels. False means that nothing changed, so no new sum is needed.
bool irslotconvolver::setSlotGain (int slot, float gain)
{
    if (slot < 0 || slot >= numSlots)
        return false;
    const std::lock_guard<std::mutex> guard (mutex);
    if (slots[(size_t) slot].gain == gain)
        return false;
    slots[(size_t) slot].gain = gain;
    return true;
}

float irslotconvolver::getSlotGain (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return 0.0f;
    const std::lock_guard<std::mutex> guard (mutex);
    return slots[(size_t) slot].gain;
}

int irslotconvolver::getSlotLength (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return 0;
    const std::lock_guard<std::mutex> guard (mutex);
    return (int) slots[(size_t) slot].samples.size();
}

void irslotconvolver::setMaxLengthMs (float ms)
{
    const std::lock_guard<std::mutex> guard (mutex);
    maxLengthMs = juce::jlimit (0.0f, longestMs, std::isfinite (ms) ? ms : 0.0f);
}

float irslotconvolver::getMaxLengthMs()
{
    const std::lock_guard<std::mutex> guard (mutex);
    return maxLengthMs;
}

float irslotconvolver::getRunningRate()
{
    const std::lock_guard<std::mutex> guard (mutex);
    return runningRate;
}

// Stored slots are not resampled: after a change of rate they have to be filled again, or replaced
// through replaceSlots.
void irslotconvolver::setRunningRate (float rate)
{
    const std::lock_guard<std::mutex> guard (mutex);
    runningRate = rate;
}

// The caller must hold the mutex. The sum ends with the last slot or at the length limit,
// whichever comes first: 1000 samples at offset 44 end at 1044, while a limit of 10 ms at 48000
// cuts them to 480.
std::vector<float> irslotconvolver::sumLocked() const
{
    const auto cap = (juce::int64) ((double) runningRate * 0.001 * (double) maxLengthMs);
    juce::int64 end = 0;
    // Only slots that hold samples count: an empty slot's offset alone would make a silent response.
    for (const auto& s : slots)
        if (! s.samples.empty())
            end = std::max (end, (juce::int64) s.samples.size() + s.offset);
    const auto length = (size_t) std::max<juce::int64> (0, std::min (cap, end));

    std::vector<float> sum (length, 0.0f);
    for (const auto& s : slots)
    {
        if (s.samples.empty())
            continue;
        const juce::int64 offset = std::max (0, s.offset);
        // Negative when the slot starts beyond the limit; the loop then does not run.
        const juce::int64 count = std::min ((juce::int64) length - offset, (juce::int64) s.samples.size());
        const float weight = s.gain * s.normalisation;
        for (juce::int64 j = 0; j < count; ++j)
            sum[(size_t) (offset + j)] += weight * s.samples[(size_t) j];
    }
    return sum;
}

std::vector<float> irslotconvolver::sumSamples()
{
    const std::lock_guard<std::mutex> guard (mutex);
    return sumLocked();
}

irslotconvolver::summed irslotconvolver::buildSum()
{
    summed result;
    std::vector<float> sum;
    float rate = 0.0f;
    {
        const std::lock_guard<std::mutex> guard (mutex);
        sum = sumLocked();
        rate = runningRate;
        // Taken under the same mutex as the copy of the slots, so a later ticket cannot belong to
        // an older sum. The costly prepare then runs unlocked.
        result.ticket = order.take();
    }
    if (sum.empty())
        return result;
    irConvolver::loadOptions options;
    options.sampleRate = rate;
    options.monoMix = true;
    options.blockSize = tailBlock;
    options.normalizeRms = false;
    options.rateNormalization = getImpulseLoader().normalizesRate();
    result.empty = ! irConvolver::prepare (result.response, headLength, sum.data(), nullptr, (int) sum.size(), options);
    return result;
}

// Takes no lock itself, so the caller must keep the convolver from being used meanwhile. A refused
// ticket returns false and leaves the convolver as it was.
bool irslotconvolver::installSum (summed& sum, bool reallocate)
{
    if (! order.admit (sum.ticket))
        return false;
    if (sum.empty)
        convolver.clear();
    else
        convolver.install (sum.response, reallocate);
    return true;
}

bool irslotconvolver::sumSlots (bool reallocate, juce::CriticalSection* lock)
{
    auto sum = buildSum();
    const optionalScopedLock guard (lock);
    installSum (sum, reallocate);
    // Tells whether the convolver holds a response now, not whether this sum was the one admitted.
    return convolver.isLoaded();
}
} // namespace tubeforge
