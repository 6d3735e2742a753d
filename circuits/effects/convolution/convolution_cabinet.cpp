// convolution_circuit_ext: cabinet and microphone from their archives.

#include "circuits/effects/convolution/convolution_circuits.h"

#include "framework/decibels.h"

namespace tubeforge
{
namespace
{
// base's descendant at a stored relative path (leading slashes ignored). A name that leads out of base (through
// "..", or a link) is refused with a message and gives File(), as does a base that is File().
juce::File childOf (const juce::File& base, const juce::String& relative)
{
    // An empty base passes straight through, so nested calls such as childOf (childOf (data,
    // root), "cabs") carry one refusal to the end without a second message.
    if (base == juce::File())
        return {};
    juce::File result;
    if (const auto inside = getImpulseLoader().resolveStoredName (base, relative, result); inside.failed())
    {
        getImpulseLoader().reportLoadFailure (inside.getErrorMessage());
        return {};
    }
    return result;
}

// The factory data folder's cabinet and microphone, the defaults and the stand-ins for a name that is not there.
constexpr const char* factoryCabinetName = "8808 2x12 Combo";
constexpr const char* factoryMicrophoneName = "R121";

// openArchive tries this spelling after the path as given has failed to open. The replacements
// ignore case and run over the whole path, folders included. "Early 8808" becomes "8808
// Prototype", and each maker's name goes together with its trailing space, so no gap is left at
// the front of a file name.
juce::String legacyCabinetPath (juce::String path)
{
    path = path.replace (juce::String::fromUTF8 ("\xc3\xa4"), "a", true);
    for (auto maker : { "Neumann ", "Royer ", "Shure " })
        path = path.replace (maker, "", true);
    return path.replace ("80'S 8808", "8808 Prototype", true).replace ("Early 8808", "8808 Prototype", true);
}

// The microphone counterpart, also a second attempt: a name ending in "(Lowcut M)" is looked up
// again ending in "(M)", without its maker.
juce::String legacyMicrophonePath (juce::String path)
{
    for (auto maker : { "Neumann ", "Royer ", "Shure " })
        path = path.replace (maker, "", true);
    return path.replace ("(Lowcut M)", "(M)", true);
}

// The decoded first channel of an archive entry, or null when it is missing or cannot be read.
std::unique_ptr<impulseAudio> entryAudio (const impulseArchive& archive, const juce::String& name)
{
    // The caller owns the result. loadCabAndMike hands it to makeSlot as a raw pointer, null
    // included.
    auto audio = std::make_unique<impulseAudio>();
    if (! archive.readFirstChannel (name, *audio))
        return nullptr;
    return audio;
}
} // namespace

template <typename T>
convolution_circuit_ext<T>::convolution_circuit_ext (const juce::String& type, int suid, juce::ValueTree parameters,
                                                     jSimpleArchive* archive, II_module* module)
    : fx::fxCircuit<T> (type, suid, std::move (parameters), archive, module)
{
    slots.convolver.headLength = irslotconvolver::headLength;
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

template <typename T>
convolution_circuit_ext<T>::~convolution_circuit_ext() = default;

template <typename T>
void convolution_circuit_ext<T>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                                 juce::String& description, juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "IR convolution sample", "Convolution",
                     "A real time convolution engine, blah blah...", "140618");
}

template <typename T>
void convolution_circuit_ext<T>::declareParameters()
{
    this->declare ("threshold_ms", 15.0);
    this->declare ("cab_name", factoryCabinetName);
    this->declare ("mike_name", factoryMicrophoneName);
    this->declare ("cab_recording", 0);
    this->declare ("mike_gain_db", 0.0);
    this->declare ("mike_inches", 2.0);
    this->declare ("mike_offaxis", 0);
    // The folder below the data folder whose "cabs" and "mikes" subfolders hold the archives.
    this->declare ("cContentsRoot", "composite ir");
    // The two step parameters act as commands: a change moves cab_name or mike_name by that many
    // places in the sorted listing.
    this->declare ("iCabStep", 0);
    this->declare ("iMikeStep", 0);
    this->declare ("iDoEnableHorn", 1);
    this->declare ("fHornGainDb", -10.0);
    this->declare ("fPortAmount", 0.0);
}

template <typename T>
juce::var convolution_circuit_ext<T>::getParameter (const juce::String& path)
{
    // These four readings are results of the last load rather than stored parameters. They come
    // from atomics, so asking for them takes no lock.
    if (path.equalsIgnoreCase ("HAS_DIRECTIONAL_MIKE"))
        return directionalMicrophone.load() ? 1 : 0;
    if (path.equalsIgnoreCase ("iHornIsAvailable"))
        return hornAvailable.load() ? 1 : 0;
    if (path.equalsIgnoreCase ("iPortIsAvailable"))
        return portAvailable.load() ? 1 : 0;
    if (path.equalsIgnoreCase ("iHornIsEnabled"))
        return hornAvailable.load() && hornEnabled.load() ? 1 : 0;
    return jcCircuitCommon::getParameter (path);
}

template <typename T>
juce::String convolution_circuit_ext<T>::getMicrophoneSuffix()
{
    // The string is copied while the mutex is held, because a load on another thread may replace
    // it at the same time.
    const std::lock_guard<std::mutex> guard (stateMutex);
    return microphoneSuffix;
}

template <typename T>
double convolution_circuit_ext<T>::getRecordingDistance()
{
    const std::lock_guard<std::mutex> guard (stateMutex);
    return recordingDistance;
}

template <typename T>
juce::String convolution_circuit_ext<T>::getSpeakerImpedance()
{
    const std::lock_guard<std::mutex> guard (stateMutex);
    return speakerImpedance;
}

// Reads the parameter before taking stateMutex, and returns the local copy so that the caller
// needs no lock to use it.
template <typename T>
juce::String convolution_circuit_ext<T>::refreshContentsRoot()
{
    const auto root = convolution::trimSlashes (jcCircuitCommon::getParameter ("cContentsRoot").toString());
    const std::lock_guard<std::mutex> guard (stateMutex);
    contentsRoot = root;
    return root;
}

// With a step of 0.001 per sample the fade takes about 1000 samples, some 23 ms at 44.1 kHz.
// Without fadeIn the gain is 1 at once and processChain skips the fade.
template <typename T>
void convolution_circuit_ext<T>::resetOutputFade (bool fadeIn)
{
    const optionalScopedLock guard (this->lock());
    outputFadeGain = fadeIn ? T (0) : T (1);
    outputFadeStep = fadeIn ? T (0.001) : T (0);
}

template <typename T>
void convolution_circuit_ext<T>::prepare()
{
    const optionalScopedLock guard (this->lock());
    slots.convolver.reset();
    outputFadeGain = T (1);
    outputFadeStep = T (0);
}

template <typename T>
void convolution_circuit_ext<T>::clearSignalState()
{
    fx::fxCircuit<T>::clearSignalState();
    const optionalScopedLock guard (this->lock());
    // These are the four filters that processChain runs. A filter added to that chain needs a
    // reset here too, or its history would sound in the next signal.
    for (auto* f : { &proximityFilter, &recordingShelf, &postFilters[0], &postFilters[1] })
        f->reset();
}

template <typename T>
void convolution_circuit_ext<T>::rebuild()
{
    // False starts the output at full gain, without the fade that a parameter change brings.
    loadCabAndMike (false);
}

//======================================================================================================================
template <typename T>
typename convolution_circuit_ext<T>::proximitySettings
convolution_circuit_ext<T>::computeProximity (const juce::String& suffix, double distance)
{
    proximitySettings p;
    float inches = (float) jcCircuitCommon::getParameter ("mike_inches");
    // A NaN or infinite parameter counts as 0 inches, which keeps d finite.
    if (! std::isfinite (inches))
        inches = 0.0f;
    double d = (double) (inches * 2.54f);
    // On axis the distance stays as it is. A suffix that is neither on nor off axis, such as "
    // omni" or an empty one, gets a huge distance, which brings amount close to zero and preGain
    // close to 1.
    if (suffix.containsIgnoreCase ("onaxis"))
    {
    }
    else if (suffix.containsIgnoreCase ("offaxis"))
        d = (double) ((float) d * 1.4f);
    else
        d = 1000000.0;
    // The recording's own distance, in inches, is added to the parameter's. It is negative when
    // unknown and is then left out.
    if (distance > 0.0)
        d = 2.54 * distance + d;
    p.filter.setup ((float) this->sampleRate, "lp", 12.5, 0.0, 0.5, 0.0);
    // The floor of 0.1 keeps a zero or negative distance from dividing by zero or turning the
    // sign; amount therefore stays at or below 1620.
    p.amount = (T) (T (162) / (T) std::max (0.1, d));
    p.preGain = (T) (1.0 / ((double) p.amount * 0.015625 + 1.0));
    return p;
}

// Works in three stages: copy the state under stateMutex, design the filter with no lock, then
// copy the design in under the circuit lock. The two locks are never held together, and the audio
// thread waits for the copy alone.
template <typename T>
void convolution_circuit_ext<T>::updateProximity()
{
    juce::String suffix;
    double distance;
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        suffix = microphoneSuffix;
        distance = recordingDistance;
    }
    auto p = computeProximity (suffix, distance);
    const optionalScopedLock guard (this->lock());
    copyFilterDesign (proximityFilter, p.filter);
    proximityAmount = p.amount;
    proximityPreGain = p.preGain;
}

// Returns the cached archive when its path matches, else opens the file with no lock held. The
// result replaces the cache even when it is null, so a failed path is tried afresh on the next
// call. Callers share ownership, so an archive in use outlives its replacement in the cache.
template <typename T>
std::shared_ptr<impulseArchive> convolution_circuit_ext<T>::openArchive (std::shared_ptr<impulseArchive>& cached,
                                                                        const juce::String& path, bool cabinet)
{
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        if (cached != nullptr && cached->getPath() == path)
            return cached;
    }
    auto open = [] (const juce::String& p) { return getImpulseLoader().openArchive (p); };
    auto archive = open (path);
    if (archive == nullptr)
        archive = open (cabinet ? legacyCabinetPath (path) : legacyMicrophonePath (path));
    const std::lock_guard<std::mutex> guard (stateMutex);
    cached = archive;
    return archive;
}

template <typename T>
std::shared_ptr<impulseArchive> convolution_circuit_ext<T>::openOrFactory (std::shared_ptr<impulseArchive>& cached,
                                                                          const juce::File& folder,
                                                                          const juce::String& name, bool cabinet)
{
    // A refused name becomes an empty path, which then goes through the same not-found handling as
    // a missing file.
    const auto path = [&folder] (const juce::String& n) {
        const auto f = childOf (folder, n);
        return f == juce::File() ? juce::String() : f.getFullPathName();
    };
    auto archive = openArchive (cached, path (name), cabinet);
    if (archive != nullptr)
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        // Finding an archive forgets an earlier report of the same kind alone, so a found cabinet
        // does not clear a missing microphone. If the missing name is chosen again later, it is
        // reported again.
        if (reportedMissing.startsWith (cabinet ? "cabinet " : "microphone "))
            reportedMissing = {};
        return archive;
    }
    const juce::String factory = cabinet ? factoryCabinetName : factoryMicrophoneName;
    const auto what = (cabinet ? "cabinet " : "microphone ") + name;
    bool report;
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        // The decision is made under the mutex and the message shown after its release. The text
        // starts with the kind, which is what the startsWith test above relies on.
        report = reportedMissing != what;
        reportedMissing = what;
    }
    if (report)
        getImpulseLoader().reportLoadFailure (what + " not found (under " + folder.getFullPathName()
                                              + "): playing the factory " + (cabinet ? "cabinet " : "microphone ")
                                              + factory + " instead");
    // The factory archive itself is the one missing, so opening it again would be pointless; the
    // caller gets null and must cope with it.
    if (name.equalsIgnoreCase (factory))
        return nullptr;
    return openArchive (cached, path (factory), cabinet);
}

// Gathers everything in locals first: archives, slots, filters and readings. The readings are then
// published under stateMutex, and the filters and the summed response go in together under the
// circuit lock, so the audio thread never runs a new response with old proximity settings.
template <typename T>
void convolution_circuit_ext<T>::loadCabAndMike (bool reload)
{
    if (! (this->sampleRate > 0.0))
        return; // loads once the module has set the rate
    // Taken before any parameter is read and checked at the install, so that a slow load with
    // older settings can be turned away once a later one is in.
    const auto ticket = loads.take();
    const float rate = (float) this->sampleRate;
    const auto root = refreshContentsRoot();
    const auto base = childOf (getImpulseLoader().getDataFolder(), root);
    const auto cabinet = openOrFactory (cabinetArchive, childOf (base, "cabs"),
                                        jcCircuitCommon::getParameter ("cab_name").toString(), true);
    const auto microphone = openOrFactory (microphoneArchive, childOf (base, "mikes"),
                                           jcCircuitCommon::getParameter ("mike_name").toString(), false);

    // Slot 0 is the cabinet recording, slot 1 the horn and slot 2 the port; parameterChanged uses
    // the same numbers. A slot without a source stays empty.
    std::array<ir_slot, irslotconvolver::numSlots> filled;
    // Suffix, horn and port start from the previous load and keep those values if an archive is
    // missing. Distance and impedance start out unknown.
    juce::String suffix = getMicrophoneSuffix(), impedance;
    double distance = -1.0;
    bool horn = hornAvailable.load(), hornOn = hornEnabled.load(), port = portAvailable.load();
    bool setShelf = false, setPost = false;
    genfilter<T> shelf, post[2];

    if (cabinet != nullptr && microphone != nullptr)
    {
        if (auto meta = microphone->readXml ("meta.xml"))
        {
            const auto type = meta->getStringAttribute ("type");
            const int offAxis = this->readInt ("mike_offaxis");
            // The suffix begins with a space because it is also appended to the recording number
            // to form an entry name. A type other than these two leaves the earlier suffix.
            if (type.equalsIgnoreCase ("omni"))
                suffix = " omni";
            else if (type.equalsIgnoreCase ("directional"))
                suffix = offAxis == 0 ? " onaxis" : " offaxis";
        }
        horn = cabinet->contains ("horn.opus");
        hornOn = horn && (int) jcCircuitCommon::getParameter ("iDoEnableHorn") == 1;

        const int recording = (int) jcCircuitCommon::getParameter ("cab_recording");
        juce::String entry;
        // The first match wins, and names with the suffix come before plain ones. Recording 3 on
        // axis tries "3 onaxis.wav", "3 onaxis.ogg" and "3 onaxis.opus", then "3.wav", "3.ogg" and
        // "3.opus". If none exists, entry stays empty.
        for (const auto& candidate : { juce::String (recording) + suffix, juce::String (recording) })
            for (auto extension : { ".wav", ".ogg", ".opus" })
                if (entry.isEmpty() && cabinet->contains (candidate + extension))
                    entry = candidate + extension;

        const float inches = (float) jcCircuitCommon::getParameter ("mike_inches");
        // Decoded once and shared by all three slots. The cabinet audio in each makeSlot call is a
        // temporary that dies with the statement, so makeSlot must not keep its pointers.
        const auto microphoneAudio = entryAudio (*microphone, "mike.wav");
        filled[0] = irslotconvolver::makeSlot (entryAudio (*cabinet, entry).get(), microphoneAudio.get(), rate, inches,
                                               (float) jcCircuitCommon::getParameter ("mike_gain_db"));
        if (hornOn)
            filled[1] = irslotconvolver::makeSlot (entryAudio (*cabinet, "horn.opus").get(), microphoneAudio.get(), rate,
                                                   inches, (float) this->readDouble ("fHornGainDb"));
        port = cabinet->contains ("port.opus");
        // The port's slot is filled even at amount 0, so a later change of fPortAmount needs a new
        // gain and sum but no reload. The horn differs: switched off, it is not decoded, and
        // iDoEnableHorn goes through a full load.
        if (port)
        {
            const double amount = this->readDouble ("fPortAmount");
            // fPortAmount is a linear factor while makeSlot takes decibels. Zero and negative
            // amounts have no logarithm and get -192 dB, a factor of about 2.5e-10.
            const double portDb = amount > 0.0 ? gainToDecibels (amount) : -192.0;
            filled[2] = irslotconvolver::makeSlot (entryAudio (*cabinet, "port.opus").get(), microphoneAudio.get(), rate,
                                                   inches, (float) portDb);
        }

        shelf.resetToNone (false);
        // Set even when the cabinet has no meta.xml, so the previous cabinet's shelf is replaced
        // by none. The post filters are replaced only when that file can be read.
        setShelf = true;
        if (auto meta = cabinet->readXml ("meta.xml"))
        {
            impedance = meta->getStringAttribute (hornOn ? "SpeakerImpedanceGen2_horn" : "SpeakerImpedanceGen2");
            applyPostFilterList (post, meta->getStringAttribute ("postfilters"), this->sampleRate);
            setPost = true;
            for (auto* element : meta->getChildWithTagNameIterator ("recording"))
            {
                if (element->getIntAttribute ("number", -1) != recording)
                    continue;
                if (element->hasAttribute ("pos"))
                {
                    const auto pos = element->getStringAttribute ("pos", "50, 50");
                    // getDoubleValue reads the leading number, and y is what follows the last
                    // space, so the text must keep a space between the two. For "62, 41" x is 62
                    // and y is 41, which lies 15 from the centre at 50, 50.
                    const double x = pos.getDoubleValue();
                    const double y = pos.fromLastOccurrenceOf (" ", false, false).getDoubleValue();
                    const double r = std::sqrt ((x - 50.0) * (x - 50.0) + (y - 50.0) * (y - 50.0));
                    distance = interpolateTable (microphonePositionTable, 5, r);
                    if (element->hasAttribute ("distance"))
                        distance += element->getDoubleAttribute ("distance", 0.0);
                }
                // Without a "pos" the distance is still -1 here; off axis it becomes -1.41, which
                // still counts as unknown and gives no shelf. Any suffix that is neither on nor
                // off axis gets the huge distance, and so a shelf of almost 0 dB.
                if (suffix.containsIgnoreCase ("offaxis"))
                    distance *= 1.41;
                else if (! suffix.containsIgnoreCase ("onaxis"))
                    distance = 1000000.0;
                // Cuts the bass more the closer the recording was made, using the same 162 and
                // 2.54 as computeProximity, which then adds bass for the whole distance. A
                // distance of 6 gives 162 / 15.24 + 1, about 11.6, and so a cut of about 21.3 dB.
                if (distance > 0.0)
                    shelf.setLowShelf (this->sampleRate, 12.0, -gainToDecibels (162.0 / (distance * 2.54) + 1.0), 0.5);
                else
                    shelf.resetToNone (false);
                break;
            }
        }
    }

    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        microphoneSuffix = suffix;
        recordingDistance = distance;
        speakerImpedance = impedance;
    }
    directionalMicrophone = suffix.containsIgnoreCase ("onaxis") || suffix.containsIgnoreCase ("offaxis");
    hornAvailable = horn;
    hornEnabled = hornOn;
    portAvailable = port;

    auto proximity = computeProximity (suffix, distance);
    // filled is moved from here and must not be used afterwards. The sum is built before the lock
    // is taken, so the old response plays on meanwhile.
    slots.replaceSlots (std::move (filled), rate, 500.0f);
    auto sum = slots.buildSum();
    {
        const optionalScopedLock guard (this->lock());
        if (loads.admit (ticket))
        {
            // The fade starts under the same lock that installs the sum, so the first sample of
            // the new response already has the reduced gain.
            outputFadeGain = reload ? T (0) : T (1);
            outputFadeStep = reload ? T (0.001) : T (0);
            if (setShelf)
                copyFilterDesign (recordingShelf, shelf);
            if (setPost)
                for (int i = 0; i < 2; ++i)
                    copyFilterDesign (postFilters[i], post[i]);
            copyFilterDesign (proximityFilter, proximity.filter);
            proximityAmount = proximity.amount;
            proximityPreGain = proximity.preGain;
            slots.installSum (sum, true);
        }
    }
    if (this->module != nullptr)
        this->module->setMeta ("SpeakerImpedanceGen2", impedance);
    // getProcessFunction chooses by whether a response is loaded and whether the first post filter
    // is in use, and a load can change both.
    this->refreshSteps();
}

template <typename T>
juce::String convolution_circuit_ext<T>::stepArchiveName (const juce::String& nameParameter,
                                                         const juce::String& subfolder, int step)
{
    const auto current = this->getParameterValue (nameParameter).toString();
    const auto folder = childOf (childOf (getImpulseLoader().getDataFolder(), refreshContentsRoot()), subfolder);
    const auto files = convolution::sortedFiles (folder, "*.sa");
    for (int i = 0; i < files.size(); ++i)
        if (files[i].getFileNameWithoutExtension().equalsIgnoreCase (current))
        {
            // Clamps at both ends instead of wrapping: with five files, step 4 from index 3 gives
            // index 4. The sum is made in 64 bits so that a very large step cannot overflow. The
            // list has at least one entry here, so the range is valid.
            const auto j = (int) juce::jlimit<juce::int64> (0, files.size() - 1, (juce::int64) i + step);
            // Cuts at the last dot, so dots inside an archive's own name survive.
            return files[j].getRelativePathFrom (folder).upToLastOccurrenceOf (".", false, false);
        }
    return {};
}

//======================================================================================================================
template <typename T>
int convolution_circuit_ext<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    if (name.containsIgnoreCase ("<meta>"))
        return digital::forwardMetaNotification (*this, name, value);
    const bool cabStep = name.equalsIgnoreCase ("iCabStep");
    if (cabStep || name.equalsIgnoreCase ("iMikeStep"))
    {
        const auto result = cabStep ? stepArchiveName ("cab_name", "/cabs", (int) value)
                                    : stepArchiveName ("mike_name", "/mikes", (int) value);
        // An empty result means the current name is not in the folder; the parameters and the
        // sound then stay as they are.
        if (result.isNotEmpty())
        {
            this->storeParameter (cabStep ? "cab_name" : "mike_name", result, true);
            // Recording numbers belong to one cabinet, so a new cabinet starts at its recording 0.
            // A direct change of cab_name does the same further down.
            if (cabStep)
                this->storeParameter ("cab_recording", 0, true);
            loadCabAndMike (true);
        }
        return 0;
    }
    if (name == "mike_inches")
    {
        updateProximity();
        return 0;
    }
    // Sums again only when setSlotGain reports true. sumSlots is handed the lock instead of being
    // called under it.
    auto regain = [this] (int slot, float gain) {
        if (slots.setSlotGain (slot, gain))
            slots.sumSlots (false, this->lock());
    };
    if (name == "mike_gain_db")
    {
        resetOutputFade (true);
        regain (0, irslotconvolver::gainFor ((float) value));
        return 0;
    }
    if (name == "fHornGainDb")
    {
        regain (1, irslotconvolver::gainFor ((float) value));
        return 0;
    }
    if (name == "fPortAmount")
    {
        // Already a linear factor, so it skips the gainFor conversion that the two decibel
        // parameters need.
        regain (2, (float) value);
        return 0;
    }
    if (name == "threshold_ms")
    {
        slots.setMaxLengthMs ((float) value);
        slots.sumSlots (true, this->lock());
        return 0;
    }
    if (name == "cab_name")
        this->storeParameter ("cab_recording", 0, true);
    loadCabAndMike (true);
    return 0;
}

//======================================================================================================================
template <typename T>
template <bool stereoInput, bool postFiltered>
void convolution_circuit_ext<T>::processChain (void* object) noexcept
{
    // Must undo the casts in getProcessFunction exactly. A void pointer made from another base
    // could hold a different address.
    auto& c = *static_cast<convolution_circuit_ext*> (static_cast<II_circuit*> (object));
    const auto input = c.in (0);
    const float x = stereoInput ? (input.left + input.right) * 0.5f : input.left;
    const float conv = c.slots.convolver.processSample (x, 0);
    const T shelved = c.recordingShelf.processFirstOrder ((T) conv, 0);
    const T pre = shelved * c.proximityPreGain;
    const T prox = c.proximityFilter.processFirstOrder (pre, 0);
    // The step is added before the gain is used, so a fade begins at 0.001 rather than 0. The min
    // stops it at exactly 1, after which this branch is skipped.
    if (c.outputFadeGain < T (1))
        c.outputFadeGain = std::min (T (1), c.outputFadeGain + c.outputFadeStep);
    T y = (pre + prox * c.proximityAmount) * c.outputFadeGain;
    if constexpr (postFiltered)
        y = c.postFilters[0].processFirstOrder (c.postFilters[1].processFirstOrder (y, 0), 0);
    c.writeBoth ((float) y);
}

template <typename T>
processFunction convolution_circuit_ext<T>::getProcessFunction (bool mono)
{
    if (! slots.convolver.isLoaded())
        return { static_cast<void*> (static_cast<jcCircuitCommon*> (this)), &passThroughStep };
    // The first post filter's type decides for both, so a design in the second one alone would not
    // be heard.
    const bool post = ! postFilters[0].type.equalsIgnoreCase ("none");
    using fn = void (*) (void*);
    // One of four instantiations is chosen here, so the per-sample code need not test for stereo
    // or post filters.
    const fn f = mono ? (post ? &processChain<false, true> : &processChain<false, false>)
                      : (post ? &processChain<true, true> : &processChain<true, false>);
    return { static_cast<void*> (static_cast<II_circuit*> (this)), f };
}

// The member templates are defined in this source and the header declares both types extern, so
// another T needs a line in each place.
template class convolution_circuit_ext<float>;
template class convolution_circuit_ext<double>;
} // namespace tubeforge
