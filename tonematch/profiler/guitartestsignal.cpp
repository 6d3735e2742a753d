// The profiler's guitar test signal.

#include "tonematch/profiler/guitartestsignal.h"

#include "platform/datafolder.h"
#include "storage/safefiles.h"
#include "tonematch/matching/frequencymatcher.h"
#include "tonematch/profiler/profilerfiles.h"

namespace tubeforge::tonematch
{
// Picks the signal the profiler plays and, when a guitar is chosen, makes the filtered variant.
// testSignalFile returns the stock file unless the choice passes its checks, and only then
// consults the cached render or calls renderGuitarTestSignal. The render treats the stock file as
// source and the guitar's profile as target, and runs the signal through the filter built between
// them.
juce::File stockTestSignal() { return profilerTemplate ("test.opus"); }

juce::File guitarProfileFile (const juce::String& name)
{
    // The extension is part of the tested string, so the check sees the exact file name used
    // below.
    if (! isSafePathId (name + ".tmxprofile"))
        return {};
    return dataFolderLocation::get().getChildFile ("profiles/input_options").getChildFile (name + ".tmxprofile");
}

juce::File testSignalFile (guitarChoice& choice, bool forceRender)
{
    const auto stock = stockTestSignal();
    if (! choice.usesProfile)
        return stock;
    if (choice.name.isEmpty() || choice.name.startsWith ("<"))
    {
        choice.name = {};
        return stock;
    }
    const auto profile = guitarProfileFile (choice.name);
    if (profile == juce::File() || ! profile.existsAsFile())
    {
        // This also switches usesProfile off, while the branch for an empty or "<" name clears the
        // name alone.
        choice = {};
        return stock;
    }
    const auto rendered = stock.getSiblingFile (stock.getFileName() + "." + choice.name + ".wav");
    // Only existence is checked, so a profile replaced under the same name takes effect through
    // forceRender.
    if (! rendered.existsAsFile() || forceRender)
        renderGuitarTestSignal (stock, rendered, profile);
    return rendered;
}

juce::Result renderGuitarTestSignal (const juce::File& testFile, const juce::File& outputFile,
                                     const juce::File& profileFile)
{
    auto signal = loadTemplate (testFile, guitarSignalRate, false);
    if (signal.empty())
        return juce::Result::fail ("Could not load file: " + testFile.getFullPathName());
    if (! profileFile.existsAsFile())
        return juce::Result::fail ("Could not load file: " + profileFile.getFullPathName());
    frequencymatcher rack ("tmx2_rack");
    auto profileOf = [] (const juce::File& f) {
        auto p = std::make_unique<frequencyprofile> ("tmx2_rack", guitarSignalRate);
        p->chunkGate = frequencyprofile::defaultChunkGate;
        p->filePath = f.getFullPathName();
        return p;
    };
    rack.source = profileOf (testFile);
    rack.target = profileOf (profileFile);
    rack.buildFilter (1.0f, 0.0f, guitarSignalRate, nullptr, false, true);
    if (rack.filter == nullptr || ! rack.filter->convolver.isLoaded())
        return juce::Result::fail ("Could not load file: " + profileFile.getFullPathName());
    auto& convolver = rack.filter->convolver;
    // One sample out for each one in: the variant keeps the stock signal's length.
    for (auto& v : signal)
        v = convolver.processSample (v, 0);
    return writeMonoWav (outputFile, signal, guitarSignalRate, 24);
}
} // namespace tubeforge::tonematch
