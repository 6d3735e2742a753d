#pragma once
// impulseLoader: where the convolution circuits get their impulse responses. The circuits take finished audio only;
// finding files in the data folder, opening cabinet and microphone archives, decoding audio formats, the
// "bIRnormalization" option and telling the user about a failed load belong to a loader of a layer above this library
// (circuits/irloader), installed once per process before the first circuit loads. Until then the loader finds nothing.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge
{
// Decoded samples of an impulse-response file.
struct impulseAudio
{
    std::vector<float> left, right; // right is empty for one channel or a mono mix
    double sampleRate = 0.0;
};

// An opened archive of recordings (a cabinet or a microphone).
class impulseArchive
{
public:
    virtual ~impulseArchive() = default;

    virtual juce::String getPath() const = 0;
    virtual bool contains (const juce::String& entry) const = 0;
    // An XML entry parsed as the archive reader parses untrusted text; null when missing or not XML.
    virtual std::unique_ptr<juce::XmlElement> readXml (const juce::String& entry) const = 0;
    // The first channel of an entry, at most convolution::maxRecordingSeconds; false when the entry is missing or
    // cannot be decoded.
    virtual bool readFirstChannel (const juce::String& entry, impulseAudio& out) const = 0;
};

class impulseLoader
{
public:
    virtual ~impulseLoader() = default;

    // The folder that impulse-response names, cabinets and microphones are relative to.
    virtual juce::File getDataFolder() const = 0;
    // base's descendant at a name stored in a preset; refused, with the text to show the user, when the name leads
    // out of base (through "..", or a link) or base is File().
    virtual juce::Result resolveStoredName (const juce::File& base, const juce::String& storedName,
                                            juce::File& file) const = 0;
    // An impulse-response file: the file at path or, when it is absent, the entry of that name in the archive of its
    // folder; decoded, cut to maxLengthMs (0 or less: whole, at most maxRecordingSeconds), mixed to mono when asked,
    // and resampled to targetRate (with filterAfterResampling, raising the rate also low-passes near 20 kHz).
    // Returns an empty text on success, else the text to show the user: "Could not load file <path>\n\nPlease check
    // file permissions or path.", "Unknown file format <path>" or "Read error: <path>".
    virtual juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int maxLengthMs,
                                        bool filterAfterResampling, impulseAudio& out) = 0;
    // A cabinet or microphone archive; null when it is missing or damaged.
    virtual std::shared_ptr<impulseArchive> openArchive (const juce::String& path) = 0;
    // "bIRnormalization": responses are normalised for the running rate.
    virtual bool normalizesRate() const = 0;
    // Shows a load failure (nothing for an empty text); called with no lock of the load held.
    virtual void reportLoadFailure (const juce::String& text) = 0;
};

// Installs the process-wide loader (not owned; it must outlive every circuit). Null goes back to the loader that
// finds nothing.
void setImpulseLoader (impulseLoader* loader);
impulseLoader& getImpulseLoader();
} // namespace tubeforge
