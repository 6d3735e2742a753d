// "opto_compression_circuit": the optical cell of an opto compressor.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/optocompressor.h"
#include "circuits/spice/tables/pottaper.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// A resistor or pot value as stored in a parameter: E24 series (code 2), mantissa index, power of ten, no
// deviation, the pot taper kind in byte 4.
juce::int64 packedE24 (int index, int power, int taper)
{
    return (juce::int64) 2 | ((juce::int64) index << 8) | ((juce::int64) power << 16) | ((juce::int64) taper << 32);
}

// The optical cell of an opto compressor: a control lights an LDR, whose resistance attenuates "InAudio" (with a
// make-up gain) to "OutAudio"; "OutControl" is the audio scaled by the cell (through the limit curve in limit mode)
// and by a "reduce" pot.
template <typename T>
class opto_compression_circuit : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "opto LDR EL light";
    static constexpr const char* description = "The optical circuit in an opto compressor.";
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override
    {
        const auto pot = packedE24 (0, 5, 7); // 100 kOhm, taper kind 7
        this->declare ("R1", packedE24 (20, 4, 0));
        this->declare ("R2", packedE24 (0, 3, 0));
        this->declare ("R3", packedE24 (16, 3, 0));
        this->declare ("RPOT_REDUCE_LEFT", pot);
        this->declare ("RPOT_GAIN_LEFT", pot);
        this->declare ("RPOT_REDUCE_RIGHT", pot);
        this->declare ("RPOT_GAIN_RIGHT", pot);
        this->declare ("iIsCompressor_left", 1);
        this->declare ("iIsCompressor_right", 1);
        // The pots start at mid rotation.
        for (auto* position : { "POSITION_RPOT_REDUCE_LEFT", "POSITION_RPOT_GAIN_LEFT", "POSITION_RPOT_REDUCE_RIGHT",
                                "POSITION_RPOT_GAIN_RIGHT" })
            this->declare (position, 0.5);
    }

    void prepare() override
    {
        const double fs = this->sampleRate;
        table.build (fs, 1.0, T (4700), true);
        detector.setup (fs, "lp", 1000.0, 0.0, 0.5, 0.0);
        lightFactor = T (1);
        riseSpeed = T (3);
        ldr[0] = ldr[1] = T (1.0e7);
        readModes();
        readReduce();
        readGainTargets();
        smoother.setup (fs, "lp", 10.0, 0.0, 0.5, 0.0);
        for (int ch = 0; ch < 2; ++ch)
            smoother.inputHistory[1][ch] = smoother.outputHistory[1][ch] = gainTarget[ch];
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "POSITION_RPOT_REDUCE"))
            readReduce();
        else if (nameMatches (name, "POSITION_RPOT_GAIN"))
            readGainTargets(); // the smoother glides to the new targets
        else if (nameMatches (name, "iIsCompressor"))
            readModes();
        return 0;
    }

    void processMono() override
    {
        const auto r = step (this->in (0).left, this->in (1).left, 0);
        this->writeBoth (0, r.audio);
        this->writeBoth (1, r.control);
    }

    void processStereo() override
    {
        const auto audio = this->in (0);
        const auto control = this->in (1);
        const auto l = step (audio.left, control.left, 0);
        const auto r = step (audio.right, control.right, 1);
        this->out (0) = { l.audio, r.audio };
        this->out (1) = { l.control, r.control };
    }

private:
    struct result
    {
        float audio, control;
    };

    result step (float audio, float control, int ch) noexcept
    {
        const T a = (T) audio;
        const T env = firstOrderStep (detector, std::abs ((T) control), ch);
        const T light = std::min (T (0.99), (T) ((double) (lightFactor * env) * ldrLightScale));
        const auto v = table.lookup (ldr[ch]);
        ldr[ch] = riseSpeed * v.rise + (T) ((double) (T (1) - light) * (double) ldr[ch]);
        const T cell = limitMode[ch] ? v.series : v.audio;
        const T g = firstOrderStep (smoother, gainTarget[ch], ch);
        return { (float) (v.audio * a * g), (float) (cell * reduce[ch] * a) };
    }

    // The taper kind carried by a pot parameter's raw stored value (0 when it is not a 64-bit integer).
    std::uint32_t taperOf (const char* pot)
    {
        juce::String leaf;
        const auto node = this->resolveParameterPath (pot, leaf);
        const auto raw = node.isValid() ? node.getProperty (leaf) : juce::var();
        return raw.isInt64() ? taperKindOfPackedResistor ((std::int64_t) (juce::int64) raw) : 0u;
    }

    T potFraction (std::uint32_t taper, const char* position)
    {
        return (T) potTaperFraction (taper, this->readDouble (position));
    }

    void readModes()
    {
        limitMode[0] = this->readInt ("iIsCompressor_left") == 0;
        limitMode[1] = this->readInt ("iIsCompressor_right") == 0;
    }

    // Both channels use the left pot's taper.
    void readReduce()
    {
        const auto taper = taperOf ("RPOT_REDUCE_LEFT");
        reduce[0] = potFraction (taper, "POSITION_RPOT_REDUCE_LEFT");
        reduce[1] = potFraction (taper, "POSITION_RPOT_REDUCE_RIGHT");
    }

    // Make-up gain (1 + 50 v) / 51: from about -34 dB to unity.
    void readGainTargets()
    {
        const auto taper = taperOf ("RPOT_GAIN_LEFT");
        gainTarget[0] = (T (1) + T (50) * potFraction (taper, "POSITION_RPOT_GAIN_LEFT")) / T (51);
        gainTarget[1] = (T (1) + T (50) * potFraction (taper, "POSITION_RPOT_GAIN_RIGHT")) / T (51);
    }

    ldrTable<T> table;
    genfilter<T> detector;
    genfilter<T> smoother;
    T ldr[2] { T (1.0e7), T (1.0e7) };
    T lightFactor = T (1);
    T riseSpeed = T (3);
    T reduce[2] {};
    T gainTarget[2] { T (1), T (1) };
    bool limitMode[2] {};
    pinNames pins { *this, { "InAudio", "InControl" }, { "OutAudio", "OutControl" } };
};
} // namespace

circuitRegistryEntry optoCellEntry() { return makeEntry<opto_compression_circuit> ("opto_compression_circuit"); }
} // namespace tubeforge::dynamics
