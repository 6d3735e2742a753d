/*
 * Keeps the process-wide pointer through which circuits reach their impulse loader, and a fallback
 * object that fails every request. getImpulseLoader reads the pointer afresh on each call, so a
 * newly installed loader takes effect at the next lookup.
 */
#include "circuits/effects/convolution/impulseloader.h"

#include <atomic>

namespace tubeforge
{
namespace
{
// The loader before one is installed: no data folder, no file, no archive, nothing to tell.
class emptyLoader final : public impulseLoader
{
public:
    juce::File getDataFolder() const override { return {}; }
    juce::Result resolveStoredName (const juce::File&, const juce::String& storedName, juce::File& file) const override
    {
        file = juce::File();
        return juce::Result::fail ("Could not load file " + storedName + "\n\nPlease check file permissions or path.");
    }
    juce::String loadAudioFile (const juce::String& path, double, bool, int, bool, impulseAudio& out) override
    {
        out = {};
        return "Could not load file " + path + "\n\nPlease check file permissions or path.";
    }
    std::shared_ptr<impulseArchive> openArchive (const juce::String&) override { return nullptr; }
    bool normalizesRate() const override { return true; }
    void reportLoadFailure (const juce::String&) override {}
};

emptyLoader& emptyInstance()
{
    // Built on the first call, so a lookup made during static initialisation still gets a live
    // object.
    static emptyLoader loader;
    return loader;
}

std::atomic<impulseLoader*> installed { nullptr };
} // namespace

void setImpulseLoader (impulseLoader* loader)
{
    // Pairs with the acquire load in getImpulseLoader: a thread that sees the new pointer also
    // sees the loader's fully constructed state.
    installed.store (loader, std::memory_order_release);
}

impulseLoader& getImpulseLoader()
{
    auto* loader = installed.load (std::memory_order_acquire);
    return loader != nullptr ? *loader : emptyInstance();
}
} // namespace tubeforge
