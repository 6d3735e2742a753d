#include "hosts/standalone/gigfile.h"

#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/gigvalues.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/filegate.h"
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
    if (! source.exists())
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " does not exist.");
    juce::String text, error;
    if (auto read = readRegularTextFile (source, maxGigFileBytes, text); read.failed())
        return juce::Result::fail (read.getErrorMessage() + " It is not a gig file.");
    const auto root = parseXml (text, &error);
    if (root == nullptr)
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " could not be read: "
                                   + (error.isNotEmpty() ? error : juce::String ("it is not valid XML")));
    if (const auto problems = checkGigValues (*root); ! problems.isEmpty())
        return juce::Result::fail ("The gig file " + source.getFullPathName()
                                   + " was not loaded: its equaliser values are out of range.\n"
                                   + problems.joinIntoString ("\n"));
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
    if (! livePresetFile().exists())
        return false;
    if (const auto read = readRegularFile (livePresetFile(), maxStateFileBytes, state); read.failed() || state.getSize() == 0)
    {
        if (read.failed())
            jNotifier::showAlert (read.getErrorMessage(), jNotifier::programTitle);
        return false;
    }
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
} // namespace tubeforge
