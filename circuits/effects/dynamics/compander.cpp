// "compander": a gain computer that sets the gain of its audio from a control level.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/gainlaw.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// Multiplies "InAudio" by the gain the gain law gives for the level of "InControl"; no time constants.
template <typename T>
class compander : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified compander";
    static constexpr const char* description = "A simple compander.";
    static constexpr const char* version = "141218";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override
    {
        this->declare ("fThresholdDB", -80.0);
        this->declare ("fRatio", 2.0);
    }

    void prepare() override
    {
        // One dB setting fills both forms: the linear one for the per-sample comparison, the dB
        // one for the gain law.
        readThreshold (this->readDouble ("fThresholdDB"), thresholdDb, thresholdLinear);
        // The clamp keeps the reciprocal finite: a ratio of 2 gives 0.5, and 0 gives 100.
        inverseRatio = (T) (1.0 / clampValue (this->readDouble ("fRatio"), 0.01, 100.0));
        compansionDb.store (0.0, std::memory_order_relaxed);
        linked = this->readStereoLinked();
    }

    // Any change re-reads every parameter. The lock covers this because processing uses the same
    // fields, and it is released before refreshLinked gets the old and new link states.
    int parameterChanged (const juce::String&, const juce::var&) override
    {
        bool was, now;
        {
            optionalScopedLock lock (this->circuitLock);
            was = linked;
            prepare();
            now = linked;
        }
        this->refreshLinked (was, now);
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        // Answered from the atomic, so a reader needs no circuit lock while audio runs.
        if (path.equalsIgnoreCase ("fCurrentCompansionDb"))
            return compansionDb.load (std::memory_order_relaxed);
        return dynamicsCircuit<T>::getParameter (path);
    }

    processFunction getProcessFunction (bool mono) override
    {
        return this->linkedOrMonoProcessFunction (this->readStereoLinked(), mono);
    }

    void processMono() override
    {
        // Input 0 is the audio and input 1 the control, in the order of the pin list.
        T a = (T) this->in (0).left;
        a *= gainFor (std::abs ((T) this->in (1).left));
        this->writeBoth (0, (float) a);
    }

    // Linked: the louder channel's control level sets one gain for both channels of the audio.
    void processStereo() override
    {
        const auto x = this->in (0), control = this->in (1);
        // Control samples of 0.2 and -0.5 give a level of 0.5, and the shared gain keeps the
        // stereo image in place.
        const T g = gainFor (std::max (std::abs ((T) control.left), std::abs ((T) control.right)));
        this->out (0) = { (float) ((T) x.left * g), (float) ((T) x.right * g) };
    }

private:
    T gainFor (T k) noexcept
    {
        // At or below the threshold the audio passes at unity gain and the published value is left
        // alone; the negated test sends a NaN level the same way.
        if (! (k > thresholdLinear))
            return T (1);
        T g;
        // The law returns the linear factor to multiply by and delivers the dB figure through g,
        // which is published for getParameter.
        const T factor = lawGain (k, thresholdDb, inverseRatio, g);
        compansionDb.store ((double) g, std::memory_order_relaxed);
        return factor;
    }

    bool linked = false;
    T thresholdLinear = T (0);
    T thresholdDb = T (0);
    T inverseRatio = T (1);
    std::atomic<double> compansionDb { 0.0 };
    pinNames pins { *this, { "InAudio", "InControl" }, { "Out" } };
};
} // namespace

circuitRegistryEntry companderEntry() { return makeEntry<compander> ("compander"); }
} // namespace tubeforge::dynamics
