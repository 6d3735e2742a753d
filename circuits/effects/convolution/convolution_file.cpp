// convolution_circuit: one impulse-response file with proximity effect and post filters.

#include "circuits/effects/convolution/convolution_circuits.h"

#include <cmath>


namespace tubeforge
{
namespace convolution
{
// Names that differ only in case are ordered by a second, case-sensitive comparison, so the order
// does not depend on how the folder was listed. Stepping with iItemStep relies on this to find the
// same neighbours each time.
juce::Array<juce::File> sortedFiles (const juce::File& folder, const juce::String& wildcard)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, wildcard);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        const int c = a.getFileName().compareIgnoreCase (b.getFileName());
        return c != 0 ? c < 0 : a.getFileName() < b.getFileName();
    });
    return files;
}

void reportLoadFailure (const juce::String& text)
{
    getImpulseLoader().reportLoadFailure (text);
}

// Gives the full path, or an empty string with the reason in refusal. Callers test the path for
// emptiness and pass the refusal on as their failure text.
juce::String dataFolderPathOf (const juce::String& storedName, juce::String& refusal)
{
    juce::File file;
    auto& loader = getImpulseLoader();
    const auto inside = loader.resolveStoredName (loader.getDataFolder(), storedName, file);
    refusal = inside.getErrorMessage();
    return inside.wasOk() ? file.getFullPathName() : juce::String();
}

// The factor that brings a response to targetEnergy, with the energy of a stereo pair averaged
// over its channels. A right channel that is empty or of another length is left out of the sum.
// Silence, a sum that is not finite or a missing sample rate gives 1, which leaves the level
// alone.
float energyGain (const impulseAudio& audio, double targetEnergy)
{
    const bool stereo = audio.right.size() == audio.left.size() && ! audio.right.empty();
    double energy = 0.0;
    for (float v : audio.left)
        energy += (double) v * v;
    for (float v : audio.right)
        energy += stereo ? (double) v * v : 0.0;
    energy /= stereo ? 2.0 : 1.0;
    if (! (energy > 0.0) || ! std::isfinite (energy) || ! (audio.sampleRate > 0.0))
        return 1.0f;
    // A response taken at a higher rate holds more samples of the same height: its energy grows with the rate, and
    // so would the level of what it plays. Measured at 44.1 kHz's worth, every rate plays alike.
    const double gain = std::sqrt (targetEnergy / (energy * 44100.0 / audio.sampleRate)) * 44100.0 / audio.sampleRate;
    return std::isfinite (gain) ? (float) gain : 1.0f;
}

// An empty recording returns false and leaves out untouched, so its valid flag keeps the value the
// caller gave it. The rate normalisation is the loader's global setting, read anew at each call.
bool prepareResponse (irConvolver::prepared& out, int headLength, const impulseAudio& audio, bool monoMix,
                      int blockSize, bool normalizeRms)
{
    if (audio.left.empty())
        return false;
    irConvolver::loadOptions options;
    options.sampleRate = audio.sampleRate;
    options.monoMix = monoMix;
    options.blockSize = blockSize;
    options.normalizeRms = normalizeRms;
    options.rateNormalization = getImpulseLoader().normalizesRate();
    // A right channel of another length cannot share the one sample count passed to prepare, so
    // the response is then treated as mono.
    const bool stereo = audio.right.size() == audio.left.size();
    return irConvolver::prepare (out, headLength, audio.left.data(), stereo ? audio.right.data() : nullptr,
                                 (int) audio.left.size(), options);
}
} // namespace convolution

template <typename T>
convolution_circuit<T>::convolution_circuit (const juce::String& type, int suid, juce::ValueTree parameters,
                                             jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (type, suid, std::move (parameters), archive, module)
{
    convolver.headLength = 256;
    // The filters start as type "none" at a nominal rate; rebuild and updateProximity design them
    // for the circuit's own rate.
    proximityLowPass.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
    for (auto& f : postFilters)
        f.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
    proximityShelf.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

template <typename T>
void convolution_circuit<T>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                             juce::String& description, juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "IR convolution sample cab", "Convolution",
                     "A real time convolution engine with some extra built in features for cab modeling.", "140618");
}

template <typename T>
void convolution_circuit<T>::declareParameters()
{
    this->declare ("cFileName", defaultFileName);
    this->declare ("thresholdDB", -48.0);
    this->declare ("mike_inches", 2.0);
    this->declare ("mike_offaxis", 0);
    this->declare ("USE_PROXIMITY_EFFECT", 1);
    this->declare ("iItemStep", 0);
    // 1: the file is scaled to the energy of normalizedEnergy (the file's own level does not matter); 0: it plays at
    // its own level (with the global rate normalisation).
    this->declare ("iNormalizeEnergy", 0);
    // "iSpeakerCompensation" (not declared; a module's state sets it) absent or 1: a response recorded into a
    // resistive load gets the speaker's impedance at the power stage and the shelf that balances it; 0: the response
    // plays as it is (it holds its own speaker) and loads the power stage with none.
}

// The whole path is searched, so a folder name counts as much as the file name. The first match
// wins, which is why the open back 2x12 is tested before the plain one: "2x12 Open Back" gives the
// peak at 90 Hz, "2x12" alone the one at 126 Hz. A path that matches nothing gets the same curve
// as a plain 2x12.
template <typename T>
juce::String convolution_circuit<T>::impedanceFor (const juce::String& path)
{
    if (path.containsIgnoreCase ("1x12"))
        return "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0";
    if (path.containsIgnoreCase ("2x12") && path.containsIgnoreCase ("open back"))
        return "t=eq f=90 db=15.0 q=8.4, t=hs f=1600 q=0.5 db=6.0";
    if (path.containsIgnoreCase ("2x12"))
        return "t=eq f=126 db=16.0 q=7.4, t=hs f=1600 q=0.5 db=6.0";
    if (path.containsIgnoreCase ("4x12") || path.containsIgnoreCase ("8x12"))
        return "t=eq f=165 db=5.0 q=2.0, t=hs f=1600 q=0.5 db=6.0";
    return "t=eq f=126 db=16.0 q=7.4, t=hs f=1600 q=0.5 db=6.0";
}

// Works out the proximity effect into the caller's variables and touches no member, so callers can
// run it on copies without the lock. The distance is in centimetres, and an off-axis microphone
// counts as 1.4 times as far away. A closer microphone gives a larger amount and a smaller
// preGain, which holds back the overall level as the bass rises.
template <typename T>
void convolution_circuit<T>::designProximity (bool offAxis, genfilter<T>& shelf, genfilter<T>& lowPass, T& amount,
                                              T& preGain)
{
    if ((int) this->getParameterValue ("USE_PROXIMITY_EFFECT") == 0)
    {
        // With amount 0 the low-pass branch adds nothing in runChain, so lowPass may keep whatever
        // design it had.
        shelf.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
        amount = T (0);
        preGain = T (1);
        return;
    }
    const double rate = this->sampleRate;
    shelf.setup (rate, "ls", 12.0, -26.857700651810156, 0.5, 0.0);
    juce::String property;
    auto node = this->resolveParameterPath ("mike_inches", property);
    float inches = node.isValid() ? (float) node.getProperty (property) : 0.0f;
    // jlimit would let a NaN through, so it is replaced here; 0 then becomes the smallest
    // distance, 0.28 inches.
    if (! std::isfinite (inches))
        inches = 0.0f;
    float d = 2.54f * juce::jlimit (0.28f, 40.0f, inches);
    d = std::max (0.1f, d);
    if (offAxis)
        d = 1.4f * d;
    lowPass.setup (rate, "lp", 12.5, 0.0, 0.5, 0.0);
    // At 2 inches on axis d is 5.08, amount 216 / 12.7 = 17.0 and preGain 1 / 1.53 = 0.65. Off
    // axis d is 7.11, which gives 12.1 and 0.72.
    amount = (T) (216.0 / (2.5 * (double) d));
    preGain = (T) (1.0 / (0.03125 * (double) amount + 1.0));
}

// The light way to follow a change of distance: the response stays loaded, and isOffAxis still
// holds what the last published rebuild found in the path. The design is done on copies, so the
// lock is held only while they are copied in.
template <typename T>
void convolution_circuit<T>::updateProximity()
{
    genfilter<T> shelf = proximityShelf, lowPass = proximityLowPass;
    T amount, preGain;
    designProximity (isOffAxis, shelf, lowPass, amount, preGain);
    const optionalScopedLock guard (this->lock());
    copyFilterDesign (proximityShelf, shelf);
    copyFilterDesign (proximityLowPass, lowPass);
    proximityAmount = amount;
    proximityPreGain = preGain;
}

// File loading, preparation and filter design all work on local objects; the members change
// together in one locked step, and only if the ticket is admitted. Calls to the module and the
// failure message come after the lock is released.
template <typename T>
void convolution_circuit<T>::rebuild()
{
    if (! (this->sampleRate > 0.0))
        return; // loads once the module has set the rate
    const auto ticket = loads.take();
    juce::String refusal;
    const auto path = convolution::dataFolderPathOf (this->getParameterValue ("cFileName").toString(), refusal);

    // The path itself carries these two settings: "off axis" or "offaxis" lengthens the distance
    // in designProximity, and "[z]" selects the impedance curve from impedanceFor in place of the
    // neutral one.
    const bool offAxis = path.containsIgnoreCase ("off axis") || path.containsIgnoreCase ("offaxis");
    const bool curve = path.containsIgnoreCase ("[z]");
    const auto spec = impedanceFor (path);

    // Both channels of a stereo response are kept: a stereo rig plays each through its own, a mono one their mix.
    impulseAudio audio;
    const auto failure = path.isEmpty() ? refusal
                                        : getImpulseLoader().loadAudioFile (path, (float) this->sampleRate, false, -1,
                                                                            true, audio);
    irConvolver::prepared response;
    const bool stereoResponse = failure.isEmpty() && audio.right.size() == audio.left.size() && ! audio.right.empty();
    if (failure.isEmpty())
    {
        if ((int) this->getParameterValue ("iNormalizeEnergy") != 0)
        {
            // Loudness-matched: every file plays at the energy of a cabinet of the factory's, whatever its level.
            const float g = convolution::energyGain (audio, normalizedEnergy);
            for (auto* channel : { &audio.left, &audio.right })
                for (auto& v : *channel)
                    v *= g;
            irConvolver::loadOptions options;
            options.sampleRate = audio.sampleRate;
            options.blockSize = 1024;
            irConvolver::prepare (response, 256, audio.left.data(), stereoResponse ? audio.right.data() : nullptr,
                                  (int) audio.left.size(), options);
        }
        else
            convolution::prepareResponse (response, 256, audio, false, 1024, false);
    }
    // Has to be read before the next line empties the recording, which is no longer needed once
    // the response is prepared.
    const int responseSamples = (int) audio.left.size();
    audio = {};

    genfilter<T> shelf = proximityShelf, lowPass = proximityLowPass;
    T amount, preGain;
    designProximity (offAxis, shelf, lowPass, amount, preGain);
    const auto compensation = this->getParameterValue ("iSpeakerCompensation");
    // An absent property reads as void and counts as 1, so a state that never mentions it gets the
    // compensation.
    const bool compensate = compensation.isVoid() || (int) compensation != 0;
    genfilter<T> post[2] = { postFilters[0], postFilters[1] };
    applyPostFilterList (post, {}, this->sampleRate);
    // This shelf is the inverse of the +6 dB one at 1600 Hz that ends each impedanceFor curve. It
    // is left out for a "[z]" file and when compensation is off.
    if (! curve && compensate)
        applyFilterSpecToken (post[1], "t=hs f=1600 q=0.5 db=-6.0", this->sampleRate);

    {
        const optionalScopedLock guard (this->lock());
        if (loads.admit (ticket))
        {
            // A file that does not load leaves the response that played before (the failure is said below);
            // only a circuit that never had one passes its input through.
            if (response.valid)
            {
                // Set together with the response it was measured from, so a failed load keeps the
                // old length along with the old response.
                holdLength = responseSamples + 2048;
                convolver.install (response, true);
                stereo = stereoResponse;
            }
            else if (! convolver.isLoaded())
                convolver.clear();
            impedanceSpec = spec;
            usesImpedanceCurve = curve;
            isOffAxis = offAxis;
            copyFilterDesign (proximityShelf, shelf);
            copyFilterDesign (proximityLowPass, lowPass);
            proximityAmount = amount;
            proximityPreGain = preGain;
            copyFilterDesign (postFilters[0], post[0]);
            copyFilterDesign (postFilters[1], post[1]);
        }
    }
    // A stereo response is heard as stereo: its module plays both channels from here on (in a stereo rig).
    if (this->module != nullptr && failure.isEmpty() && stereoResponse)
        this->module->setChannelsInUse (2);
    // Three cases: compensation off gives an empty string, a "[z]" file gives its cabinet's curve,
    // and other files give the neutral impedance.
    if (this->module != nullptr)
        this->module->setMeta ("SpeakerImpedanceGen2", ! compensate ? juce::String() : curve ? spec : juce::String (neutralImpedance));
    convolution::reportLoadFailure (failure);
}

template <typename T>
void convolution_circuit<T>::prepare()
{
    const optionalScopedLock guard (this->lock());
    convolver.reset();
}

template <typename T>
int convolution_circuit<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    if (name.containsIgnoreCase ("<meta>"))
        return digital::forwardMetaNotification (*this, name, value);
    if (name.equalsIgnoreCase ("iItemStep"))
    {
        const int step = (int) value;
        const auto dataFolder = getImpulseLoader().getDataFolder();
        // The stored name is taken relative to the data folder; leading slashes are removed first,
        // since getChildFile treats a name that starts with one as an absolute path on some
        // platforms.
        const auto current = dataFolder.getChildFile (
            convolution::trimLeadingSlashes (this->getParameterValue ("cFileName").toString()));
        const auto files = convolution::sortedFiles (current.getParentDirectory(), "*.*");
        for (int i = 0; i < files.size(); ++i)
            if (files[i].getFileName().equalsIgnoreCase (current.getFileName()))
            {
                // Steps past either end stop at the first or last file: with 5 files, i = 3 and a
                // step of 4, 7 becomes 4. The sum is made in 64 bits because a large step could
                // overflow an int.
                const auto j = (int) juce::jlimit<juce::int64> (0, files.size() - 1, (juce::int64) i + step);
                const auto next = files[j].getRelativePathFrom (dataFolder);
                if (next.isNotEmpty())
                {
                    this->storeParameter ("cFileName", next, true);
                    rebuild();
                }
                break;
            }
        return 0;
    }
    // These two only shape the proximity filters, so the file is not loaded again. Names not
    // handled above or here go through the full rebuild.
    if (name == "mike_inches" || name == "USE_PROXIMITY_EFFECT")
    {
        updateProximity();
        return 0;
    }
    rebuild();
    return 0;
}

// One sample through the whole chain for one channel: response, shelf and gain, then the
// low-passed signal added on top, then the two post filters in series. At 2 inches on axis this
// adds 17 times the low-pass output to the signal. Each stage keeps its history by channel, so a
// channel must be run once per sample and in order.
template <typename T>
T convolution_circuit<T>::runChain (float x, int channel) noexcept
{
    const float r = convolver.processSample (x, channel);
    const T s = proximityShelf.processFirstOrder ((T) r, channel);
    const T t = proximityPreGain * s;
    const T l = proximityLowPass.processFirstOrder (t, channel);
    const T u = t + proximityAmount * l;
    return postFilters[1].processBiquadDirect (postFilters[0].processBiquadDirect (u, channel), channel);
}

template <typename T>
void convolution_circuit<T>::processMono()
{
    const float x = this->in (0).left;
    track (std::abs (x));
    // A mono output of a stereo response is the mean of both sides fed with the same input. With a
    // mono response channel 1 is not run at all, which saves half the work.
    if (stereo)
        this->writeBoth ((float) (T (0.5) * (runChain (x, 0) + runChain (x, 1))));
    else
        this->writeBoth ((float) runChain (x, 0));
}

template <typename T>
void convolution_circuit<T>::processStereo()
{
    const auto input = this->in (0);
    track (std::max (std::abs (input.left), std::abs (input.right)));
    const float l = (float) runChain (input.left, 0);
    const float r = (float) runChain (input.right, 1);
    this->out (0) = { l, r };
}

// The member templates are defined in this .cpp, so other files can link only against the types
// instantiated here.
template class convolution_circuit<float>;
template class convolution_circuit<double>;
} // namespace tubeforge
