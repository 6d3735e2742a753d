#include "hosts/standalone/gigfile.h"

#include "hosts/standalone/gigprocessor.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// A gig file holds eight slot lines and seven numbers: anything this large is not one.
constexpr juce::int64 maxGigFileBytes = 1 << 20;
} // namespace

juce::File gigFolder()
{
    auto folder = juce::File (dataFolderPath()).getChildFile ("presets").getChildFile ("gigs");
    folder.createDirectory();
    return folder;
}

juce::File gigFileFor (const juce::File& chosen)
{
    return chosen.hasFileExtension ("xml") ? chosen : chosen.withFileExtension (chosen.getFileExtension() + ".xml");
}

juce::Result saveGigFile (jAudioProcessorGigEnabled& processor, const juce::File& target)
{
    const auto gig = processor.createGigXml();
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    return writeTextAtomically (target, gig->toString (format));
}

juce::Result loadGigFile (jAudioProcessorGigEnabled& processor, const juce::File& source)
{
    if (! source.existsAsFile())
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " does not exist.");
    if (source.getSize() > maxGigFileBytes)
        return juce::Result::fail ("The file " + source.getFullPathName() + " is not a gig file.");
    juce::String error;
    const auto root = parseXml (source.loadFileAsString(), &error);
    if (root == nullptr)
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " could not be read: "
                                   + (error.isNotEmpty() ? error : juce::String ("it is not valid XML")));
    processor.loadGig (*root);
    return juce::Result::ok();
}

juce::File livePresetFile()
{
    return juce::File (dataFolderPath()).getChildFile ("livepreset.dat");
}

juce::Result saveLivePreset (jAudioProcessorGigEnabled& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeFileAtomically (livePresetFile(), state);
}

bool restoreLivePreset (jAudioProcessorGigEnabled& processor)
{
    juce::MemoryBlock state;
    if (! livePresetFile().existsAsFile() || ! livePresetFile().loadFileAsData (state) || state.getSize() == 0)
        return false;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
} // namespace tubeforge
