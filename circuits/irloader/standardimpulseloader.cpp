/*
 * Connects the convolution circuits' loader interface to the program's files, archives, options
 * and alerts. Requests for single files are forwarded to the free functions of the same name,
 * while openArchive wraps an archive in an object that its users share. One loader object serves
 * the whole process.
 */
#include "circuits/irloader/standardimpulseloader.h"

#include "circuits/irloader/impulsefiles.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/options.h"

namespace tubeforge
{
namespace
{
// The title of load-failure alerts.
constexpr const char* loadFailureTitle = "Notification message";

// Owns its archive and uses it unchecked, so it must be built from a non-null pointer; openArchive
// tests for that first.
class packedImpulseArchive final : public impulseArchive
{
public:
    explicit packedImpulseArchive (std::unique_ptr<jSimpleArchive> a) : archive (std::move (a)) {}

    juce::String getPath() const override { return archive->getPath(); }
    bool contains (const juce::String& entry) const override { return archive->contains (entry); }
    std::unique_ptr<juce::XmlElement> readXml (const juce::String& entry) const override { return archive->readXml (entry); }
    bool readFirstChannel (const juce::String& entry, impulseAudio& out) const override
    {
        // Only the left channel and the rate are filled below, so this reset also keeps an earlier
        // right channel from surviving.
        out = {};
        if (entry.isEmpty() || ! archive->contains (entry))
            return false;
        return tubeforge::readFirstChannel (archive->createInputStream (entry), out.left, out.sampleRate);
    }

private:
    std::unique_ptr<jSimpleArchive> archive;
};

// The tubeforge:: prefix in the forwarding calls is needed: without it the member's own name would
// hide the free function.
class standardImpulseLoader final : public impulseLoader
{
public:
    juce::File getDataFolder() const override { return dataFolderLocation::get(); }

    juce::Result resolveStoredName (const juce::File& base, const juce::String& storedName,
                                    juce::File& file) const override
    {
        return tubeforge::resolveStoredName (base, storedName, file);
    }

    juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int maxLengthMs,
                                bool filterAfterResampling, impulseAudio& out) override
    {
        return tubeforge::loadAudioFile (path, targetRate, monoMix, maxLengthMs, filterAfterResampling, out);
    }

    std::shared_ptr<impulseArchive> openArchive (const juce::String& path) override
    {
        std::unique_ptr<jSimpleArchive> a (openSimpleArchive (path));
        // A damaged packed archive has been reported by the archive reader; it counts as missing.
        if (a == nullptr || ! a->isValid())
            return nullptr;
        // Ownership moves into a shared object, so the archive stays open until its last holder
        // lets go.
        return std::make_shared<packedImpulseArchive> (std::move (a));
    }

    bool normalizesRate() const override { return getIRnormalization(); }

    void reportLoadFailure (const juce::String& text) override
    {
        // loadAudioFile returns an empty text on success, so its result can be passed on here
        // without raising an alert.
        if (text.isNotEmpty())
            jNotifier::showAlert (text, loadFailureTitle);
    }
};
} // namespace

void installStandardImpulseLoader()
{
    // Being a function static, the loader is built on the first call and outlives it, which keeps
    // the registered pointer valid.
    static standardImpulseLoader loader;
    setImpulseLoader (&loader);
}
} // namespace tubeforge
