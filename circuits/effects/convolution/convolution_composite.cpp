// composite_convolution: an impulse-response file convolved at 1/K of the circuit's rate.

#include "circuits/effects/convolution/convolution_circuits.h"


namespace tubeforge
{
template <typename T>
composite_convolution<T>::composite_convolution (const juce::String& type, int suid, juce::ValueTree parameters,
                                                 jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (type, suid, std::move (parameters), archive, module)
{
    // Holds only until the first rebuild that publishes, which sets the head length to the chunk
    // size or to 0.
    convolver.headLength = 256;
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

template <typename T>
void composite_convolution<T>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                               juce::String& description, juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "FIR FFT IR convolution engine delay", "Convolution",
                     "A composite FIR and FFT convolution engine. The signal will be resampled to approximately "
                     "match a specified sample rate. The FFT size may be adjusted to the resampling.",
                     "140618");
}

template <typename T>
void composite_convolution<T>::declareParameters()
{
    // With these defaults a 96 kHz circuit convolves at 48 kHz, and its chunk of 256 becomes 128.
    this->declare ("iTargetMaxSampleRate", 44100);
    this->declare ("iAllowRadixChange", 1);
    this->declare ("iUsesHead", 0);
    this->declare ("iConvolutionChunkSize", 256);
    this->declare ("iNormalizeAgainstRMS", 1);
}

// The factor K is fs / target rounded down and held to 1 to 6. Rounding down keeps the reduced
// rate at or above the target whenever fs is: for a target of 44100, 48000 gives 1, 96000 gives 2
// (from 2.18) and 192000 gives 4 (from 4.35). A target of 0 or less, or a rate that is not
// positive and finite, gives 1, which means no resampling.
template <typename T>
int composite_convolution<T>::factorFor (double fs, int target) noexcept
{
    if (target <= 0 || ! (fs > 0.0) || ! std::isfinite (fs))
        return 1;
    const double q = std::floor (fs / target);
    return (int) std::min (6.0, std::max (1.0, q));
}

// Loads and prepares the response without holding the lock, then publishes it in one locked step
// with the settings it was made for. K and the rate the file is loaded at both come from the
// sample rate, so nothing happens until that is known.
template <typename T>
void composite_convolution<T>::rebuild()
{
    if (! (this->sampleRate > 0.0))
        return;
    // Taken before the parameters are read, so the ticket is no newer than the settings it stands
    // for; admit decides below whether this load may still publish.
    const auto ticket = loads.take();
    const int target = this->readInt ("iTargetMaxSampleRate");
    const bool allow = this->readInt ("iAllowRadixChange") == 1;
    const bool head = this->readInt ("iUsesHead") == 1;
    const bool normalize = this->readInt ("iNormalizeAgainstRMS") == 1;
    // A chunk below 1 or beyond what a partition can sensibly be is limited, so the tail always has a block.
    int block = convolution::nextPowerOfTwo (juce::jlimit (1, maxChunk, this->readInt ("iConvolutionChunkSize")));
    const int k = factorFor (this->sampleRate, target);
    // The chunk counts reduced-rate samples, so it shrinks as K grows: 256 becomes 128 for K = 2
    // or 3 and 64 for K = 4 to 6. The lower limit of 1 catches small chunks, such as 2 / 4 = 0.
    if (allow)
        block = std::max (1, k >= 4 ? block / 4 : (k >= 2 ? block / 2 : block));
    const int headLength = head ? block : 0;

    const auto name = this->getParameterValue ("cFileName").toString();
    juce::String failure;
    irConvolver::prepared response;
    if (name.isNotEmpty())
    {
        impulseAudio audio;
        const auto path = convolution::dataFolderPathOf (name, failure);
        // The convolver receives one sample in K, so the response must be at sampleRate / K; at
        // the full rate it would play K times too slowly.
        failure = path.isEmpty() ? failure
                                 : getImpulseLoader().loadAudioFile (path, (float) (this->sampleRate / k), false, -1,
                                                                     true, audio);
        if (failure.isEmpty())
            convolution::prepareResponse (response, headLength, audio, false, block, normalize);
    }

    {
        const optionalScopedLock guard (this->lock());
        if (loads.admit (ticket))
        {
            convolver.headLength = headLength;
            // Without a valid response, be it a failed load or an empty file name, the old one is
            // dropped and impulseLoaded turns false, so getProcessFunction picks the pass-through
            // step.
            if (response.valid)
                convolver.install (response, true);
            else
                convolver.clear();
            impulseLoaded = convolver.isLoaded();
            factor = k;
            allowRadixChange = allow;
            usesHead = head;
            chunk = block;
            // Has to follow the assignments above, because getProcessFunction chooses by
            // impulseLoaded, factor and usesHead.
            this->refreshSteps();
        }
    }
    convolution::reportLoadFailure (failure);
}

template <typename T>
void composite_convolution<T>::prepare()
{
    const optionalScopedLock guard (this->lock());
    convolver.reset();
    std::apply ([] (auto&... r) { (r.reset(), ...); }, leftResamplers);
    std::apply ([] (auto&... r) { (r.reset(), ...); }, rightResamplers);
}

template <typename T>
int composite_convolution<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    if (name.containsIgnoreCase ("<meta>"))
        return digital::forwardMetaNotification (*this, name, value);
    if (name == "cFileName" || name == "iTargetMaxSampleRate" || name == "iConvolutionChunkSize"
        || name == "iUsesHead" || name == "iNormalizeAgainstRMS")
    {
        // The order matters: rebuild may change K, and prepare then silences the resamplers so
        // that no ramp or half-filled group from earlier input is heard.
        rebuild();
        prepare();
    }
    return 0;
}

// The convolver runs only when a group of K samples is complete, but step runs for each sample.
// With K = 4, a previous result of 0 and a new one of 3, this call and the next three feed 0, 1, 2
// and 3 to the low-pass.
template <typename T>
template <int K>
float composite_convolution<T>::channelStep (float x, int channel) noexcept
{
    auto& r = resampler<K> (channel);
    T average;
    if (r.accumulate (x, average))
        r.rampTo (convolver.processSample ((float) average, channel));
    return r.step();
}

template <typename T>
template <int K, bool stereo, bool head>
void composite_convolution<T>::processReduced (void* object) noexcept
{
    // With no head the convolver's FIR is empty and its tail alone runs; one code path serves both.
    auto& c = *static_cast<composite_convolution*> (static_cast<II_circuit*> (object));
    const auto input = c.in (0);
    float l, r;
    if constexpr (K == 1)
    {
        l = c.convolver.processSample (input.left, 0);
        r = stereo ? c.convolver.processSample (input.right, 1) : l;
    }
    else
    {
        l = c.template channelStep<K> (input.left, 0);
        r = stereo ? c.template channelStep<K> (input.right, 1) : l;
    }
    c.out (0) = { l, r };
}

template <typename T>
processFunction composite_convolution<T>::getProcessFunction (bool mono)
{
    if (! impulseLoaded)
        return { static_cast<void*> (static_cast<jcCircuitCommon*> (this)), &passThroughStep };
    using fn = void (*) (void*);
    static constexpr fn table[6][4] = {
        { &processReduced<1, false, true>, &processReduced<1, false, false>, &processReduced<1, true, true>, &processReduced<1, true, false> },
        { &processReduced<2, false, true>, &processReduced<2, false, false>, &processReduced<2, true, true>, &processReduced<2, true, false> },
        { &processReduced<3, false, true>, &processReduced<3, false, false>, &processReduced<3, true, true>, &processReduced<3, true, false> },
        { &processReduced<4, false, true>, &processReduced<4, false, false>, &processReduced<4, true, true>, &processReduced<4, true, false> },
        { &processReduced<5, false, true>, &processReduced<5, false, false>, &processReduced<5, true, true>, &processReduced<5, true, false> },
        { &processReduced<6, false, true>, &processReduced<6, false, false>, &processReduced<6, true, true>, &processReduced<6, true, false> },
    };
    if (factor < 1 || factor > 6)
        return { static_cast<void*> (static_cast<jcCircuitCommon*> (this)), &passThroughStep };
    // Rows are K - 1; columns are mono with head, mono without, stereo with head, stereo without.
    // Factor 2 in stereo without a head reads table[1][3], which is processReduced<2, true,
    // false>.
    return { static_cast<void*> (static_cast<II_circuit*> (this)),
             table[factor - 1][(mono ? 0 : 2) + (usesHead ? 0 : 1)] };
}

template class composite_convolution<float>;
template class composite_convolution<double>;
} // namespace tubeforge
