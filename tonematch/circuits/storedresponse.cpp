// The measured response of a tone-matching circuit in the module's state.

#include "tonematch/circuits/storedresponse.h"

#include <cmath>
#include <cstring>

namespace tubeforge::tonematch
{
// The unit's lock is not taken here; the flag, the filter and its convolver are read as they
// stand.
bool hasStoredResponse (const frequencymatcher& unit) noexcept
{
    return unit.enabled.load() && unit.filter != nullptr && unit.filter->convolver.isLoaded();
}

double saveStoredResponse (frequencymatcher& unit, juce::MemoryBlock& out)
{
    if (! hasStoredResponse (unit))
    {
        out.setSize (0);
        return 0.0;
    }
    // The lock stays held while the samples are copied, because ir refers straight into the filter
    // and the unit's own methods replace that filter under this lock.
    const juce::ScopedLock sl (unit.lock);
    const auto& f = *unit.filter;
    // A filter running at 44100 that was made from a 96000 response hands out the 96000 samples,
    // which spares a later load a second resampling.
    const auto& ir = f.fullRate > f.sampleRate && ! f.fullRateImpulse.empty() ? f.fullRateImpulse : f.impulse;
    out.setSize (ir.size() * 4);
    auto* bytes = static_cast<char*> (out.getData());
    for (size_t i = 0; i < ir.size(); ++i)
    {
        // The swap works on the bits as an integer: 1.0f is 0x3F800000 and is stored as the bytes
        // 00 00 80 3F on either kind of host.
        juce::uint32 bits;
        std::memcpy (&bits, &ir[i], 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (bytes + i * 4, &bits, 4);
    }
    return std::max (f.sampleRate, f.fullRate);
}

void keepStoredResponse (juce::MemoryBlock& block, double& rate, const void* data, size_t size,
                         const juce::var& storedRate)
{
    // Null data empties the block, which makes a later installStoredResponse do nothing.
    block.replaceAll (data, data != nullptr ? size : 0);
    const double r = storedRate.isVoid() ? 0.0 : static_cast<double> (storedRate);
    rate = std::isfinite (r) && r > 0.0 ? r : 0.0;
}

void installStoredResponse (frequencymatcher& unit, const juce::MemoryBlock& raw, double rate,
                            const juce::String& targetLabel, const juce::String& section)
{
    // A trailing partial sample is dropped: 10 bytes give 2 samples.
    const size_t n = raw.getSize() / 4;
    if (n == 0 || ! std::isfinite (rate) || ! (rate > 0.0))
        return;
    juce::MemoryBlock samples (n * sizeof (float));
    auto* out = static_cast<float*> (samples.getData());
    const auto* in = static_cast<const char*> (raw.getData());
    for (size_t i = 0; i < n; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, in + i * 4, 4);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (&out[i], &bits, 4);
    }
    unit.restoreFilterFromState (samples, rate, true, targetLabel, section);
}
} // namespace tubeforge::tonematch
