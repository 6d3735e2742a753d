#pragma once
// The three convolution circuits:
// - convolution_circuit: one impulse-response file (cFileName), a microphone proximity effect, two post filters, and
//   the cabinet's speaker-impedance text derived from the file's path;
// - convolution_circuit_ext: a cabinet and a microphone from their archives, summed through the slot set, with the
//   recording's shelf, the proximity effect, the cabinet's post filters and a fade-in after every reload;
// - composite_convolution: an impulse-response file convolved at 1/K of the circuit's rate (K = 1 to 6).
//
// Loading never blocks the audio thread: reading, decoding, resampling, the microphone convolution and the FFT
// set-up run on the thread that asks for the load, outside the chain lock; the chain lock (every circuit's lock) is
// taken only to swap the finished response and the filters in. Until then the old response keeps playing. Load
// failures are told to the user after every lock of the load is released.

#include "circuits/effects/convolution/convolution_resample.h"
#include "circuits/effects/convolution/convolution_slots.h"
#include "circuits/effects/convolution/convolution_support.h"
#include "circuits/effects/fx/fxcircuit.h"
#include "circuits/effects/convolution/irconvolver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <tuple>

namespace tubeforge
{
class jSimpleArchive;

namespace convolution
{
// Ordinary files of a folder matching the wildcard (not recursive), sorted by name ignoring case (then exactly), so
// that stepping does not depend on the order in which the file system lists them.
juce::Array<juce::File> sortedFiles (const juce::File& folder, const juce::String& wildcard);
// Shows a load failure (nothing for an empty text); call it with no lock of the load held.
void reportLoadFailure (const juce::String& text);
// The full path of a file a stored parameter names below the data folder; "" with the reason in refusal when the
// name leads out of it.
juce::String dataFolderPathOf (const juce::String& storedName, juce::String& refusal);
// Prepares loaded samples for a convolver with the global rate normalisation; false without samples.
bool prepareResponse (irConvolver::prepared& out, int headLength, const impulseAudio& audio, bool monoMix,
                      int blockSize, bool normalizeRms);
// The gain that gives a response (both channels' mean) the energy targetEnergy has at 44.1 kHz, scaled for its rate
// as the rate normalisation scales; 1 for a silent response.
float energyGain (const impulseAudio& audio, double targetEnergy);
} // namespace convolution

//======================================================================================================================
template <typename T>
class convolution_circuit : public fx::fxCircuit<T>
{
public:
    static constexpr const char* typeName = "convolution_circuit";
    static constexpr const char* defaultFileName = "impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg";
    static constexpr const char* neutralImpedance = "t=eq f=75 db=0.0 q=0.7, t=hs f=1600 q=0.5 db=6.0";

    convolution_circuit (const juce::String& type, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                         II_module* module);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    void declareParameters() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    // Its rebuild takes the response through the impulse loader and prepares it.
    bool hasPassesOfItsOwn() override { return true; }
    void prepare() override;
    void processMono() override;
    void processStereo() override;
    // The response still rings out the last sound that came in (a long response, a room's, rings for seconds).
    bool holdsSound() override { return held > 0; }

    void updateProximity();

    // The speaker-impedance text for a full path (first matching cabinet type).
    static juce::String impedanceFor (const juce::String& fullPath);

    irConvolver convolver;
    genfilter<T> proximityLowPass, proximityShelf;
    T proximityAmount = T (0), proximityPreGain = T (1);
    genfilter<T> postFilters[2];
    juce::String impedanceSpec;
    bool usesImpedanceCurve = false;
    std::atomic<bool> isOffAxis { false }; // read by proximity updates on other threads
    // Samples the installed response rings for (with its filters), and how many of them are still to come.
    int holdLength = 0;
    int held = 0;
    // The installed response has two channels of its own.
    bool stereo = false;
    // The energy a normalised response has at 44.1 kHz: the factory cabinets' loudness (a DI through the Korvane
    // 8808 into the IR Cabinet's default file plays as loud as into the Cabinet at its defaults).
    static constexpr double normalizedEnergy = 0.275;

private:
    T runChain (float x, int channel) noexcept;
    void track (float magnitude) noexcept
    {
        if (magnitude > II_circuit::silenceLevel)
            held = holdLength;
        else if (held > 0)
            --held;
    }
    // The proximity settings for the current parameters and isOffAxis, designed into the given filters.
    void designProximity (bool offAxis, genfilter<T>& shelf, genfilter<T>& lowPass, T& amount, T& preGain);

    installOrder loads;
};

//======================================================================================================================
template <typename T>
class convolution_circuit_ext : public fx::fxCircuit<T>
{
public:
    static constexpr const char* typeName = "convolution_circuit_ext";

    convolution_circuit_ext (const juce::String& type, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                             II_module* module);
    ~convolution_circuit_ext() override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    void declareParameters() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    // Its rebuild takes the response through the impulse loader and prepares it.
    bool hasPassesOfItsOwn() override { return true; }
    void prepare() override;
    // Also the proximity and post filters' histories.
    void clearSignalState() override;
    processFunction getProcessFunction (bool mono) override;
    juce::var getParameter (const juce::String& path) override;

    // Loads cabinet and microphone from their archives and installs the summed response; reload fades the output in.
    void loadCabAndMike (bool reload);
    void updateProximity();
    void resetOutputFade (bool fadeIn);
    // The archive name step places away from the current one in the sorted "*.sa" listing of the archive folder;
    // empty when the current one is not listed.
    juce::String stepArchiveName (const juce::String& nameParameter, const juce::String& subfolder, int step);

    // Readings for tests and the panel.
    juce::String getMicrophoneSuffix();
    double getRecordingDistance();
    juce::String getSpeakerImpedance();

    irslotconvolver slots;
    genfilter<T> proximityFilter, recordingShelf;
    T proximityAmount = T (0), proximityPreGain = T (1);
    genfilter<T> postFilters[2];
    T outputFadeGain = T (1), outputFadeStep = T (0); // audio thread; written under the circuit lock

private:
    template <bool stereoInput, bool postFiltered>
    static void processChain (void* circuit) noexcept;

    struct proximitySettings
    {
        genfilter<T> filter;
        T amount = T (0), preGain = T (1);
    };
    proximitySettings computeProximity (const juce::String& suffix, double distance);
    std::shared_ptr<impulseArchive> openArchive (std::shared_ptr<impulseArchive>& cached, const juce::String& path,
                                                 bool cabinet);
    // The archive of the name under the folder; a name that is not there is reported ("cabinet NAME not found")
    // and gives the factory one, so that an unknown name never leaves the amplifier unfiltered.
    std::shared_ptr<impulseArchive> openOrFactory (std::shared_ptr<impulseArchive>& cached, const juce::File& folder,
                                                   const juce::String& name, bool cabinet);
    juce::String refreshContentsRoot();

    std::mutex stateMutex; // guards the members below (never held while taking the circuit lock)
    std::shared_ptr<impulseArchive> cabinetArchive, microphoneArchive;
    juce::String microphoneSuffix, speakerImpedance, contentsRoot;
    juce::String reportedMissing; // the last missing name reported, so that a reload does not report it again
    double recordingDistance = -1.0;

    std::atomic<bool> hornAvailable { false }, portAvailable { false }, hornEnabled { false };
    std::atomic<bool> directionalMicrophone { false };
    installOrder loads;
};

//======================================================================================================================
template <typename T>
class composite_convolution : public fx::fxCircuit<T>
{
public:
    static constexpr const char* typeName = "composite_convolution";
    // iConvolutionChunkSize is limited to 1 .. maxChunk before it is rounded up to a power of two.
    static constexpr int maxChunk = 16384;

    composite_convolution (const juce::String& type, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                           II_module* module);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    void declareParameters() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    // Its rebuild takes the response through the impulse loader and prepares it.
    bool hasPassesOfItsOwn() override { return true; }
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;

    // The factor for a rate and a target (1 .. 6).
    static int factorFor (double sampleRate, int target) noexcept;

    irConvolver convolver;
    int factor = 1;
    bool impulseLoaded = false;
    bool allowRadixChange = true;
    bool usesHead = false;
    int chunk = 256; // the tail's block at the reduced rate, after the last rebuild

    template <int K>
    resamplefilter<T, K>& resampler (int channel) noexcept
    {
        return channel == 0 ? std::get<K - 2> (leftResamplers) : std::get<K - 2> (rightResamplers);
    }

private:
    template <int K, bool stereo, bool head>
    static void processReduced (void* circuit) noexcept;
    template <int K>
    float channelStep (float x, int channel) noexcept;

    using resamplerSet = std::tuple<resamplefilter<T, 2>, resamplefilter<T, 3>, resamplefilter<T, 4>,
                                    resamplefilter<T, 5>, resamplefilter<T, 6>>;
    resamplerSet leftResamplers, rightResamplers;
    installOrder loads;
};

// Registers the three circuits in this order: convolution_circuit, convolution_circuit_ext, composite_convolution.
void registerConvolutionCircuits (circuitRegistry& registry);

extern template class convolution_circuit<float>;
extern template class convolution_circuit<double>;
extern template class convolution_circuit_ext<float>;
extern template class convolution_circuit_ext<double>;
extern template class composite_convolution<float>;
extern template class composite_convolution<double>;
} // namespace tubeforge
