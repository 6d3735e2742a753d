/*
 * Saves and loads gigs as XML, and the live preset as the processor's state bytes. Both loaders
 * check the whole file before they hand it to the processor, so a refused file leaves the
 * processor as it was. Restoring the live preset also decides whether it may be written later: a
 * damaged file that could not be renamed sets a flag, which saving checks. The restore therefore
 * has to come before any save.
 */
#include "hosts/standalone/gigfile.h"

#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/gigvalues.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/staterecord.h"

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
    // "set.xml" and "SET.XML" stay as they are, "set" becomes "set.xml" and "set.v2" becomes
    // "set.v2.xml". The old extension is put back in front because withFileExtension would replace
    // it.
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
    // Tested apart from the read, so that a missing file is not reported as one that is no gig
    // file.
    if (! source.exists())
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " does not exist.");
    juce::String text, error;
    if (auto read = readRegularTextFile (source, maxGigFileBytes, text); read.failed())
        return juce::Result::fail (read.getErrorMessage() + " It is not a gig file.");
    const auto root = parseXml (text, &error);
    if (root == nullptr)
        return juce::Result::fail ("The gig file " + source.getFullPathName() + " could not be read: "
                                   + (error.isNotEmpty() ? error : juce::String ("it is not valid XML")));
    // One value out of range refuses the whole gig; nothing is loaded in part. The message lists
    // each problem on a line of its own.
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

namespace
{
// Set when a damaged live preset could not be moved aside: the file is then never written over.
bool livePresetHeld = false;

// Moves a live preset that can't be read aside under a name of its own beside it, tells the user, and gives false:
// the program starts with the factory default and the file stays for the user to look into.
bool keepDamagedLivePresetAside (const juce::File& file, const juce::String& why)
{
    // The time is written with dashes because some file systems refuse colons in names. Should the
    // name be taken already, a numbered one is used, so an earlier damaged preset keeps its file.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
    const auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (damaged " + stamp + ")"
                                            + file.getFileExtension())
                           .getNonexistentSibling (false);
    const auto moved = renameOver (file, aside);
    // On POSIX systems a rename is sure to survive a power cut once its folder has been synced.
    if (moved.wasOk())
        syncFolder (file.getParentDirectory());
    livePresetHeld = moved.failed();
    jNotifier::showAlert ("The live preset " + file.getFullPathName() + " could not be read (" + why + "). "
                              + (moved.wasOk() ? "It was kept as " + aside.getFileName()
                                               : "It could not be moved aside (" + moved.getErrorMessage()
                                                     + ") and is left as it is")
                              + ", and the program starts with the factory default preset.",
                          jNotifier::programTitle);
    // The fixed result lets restoreLivePreset return this call directly at each of its failures.
    return false;
}
} // namespace

juce::String livePresetHeldBack()
{
    // Serves as test and message in one: callers write when the text is empty and otherwise report
    // it.
    return livePresetHeld ? "The live preset " + livePresetFile().getFullPathName()
                                + " is damaged and was kept as it is: it is not written over."
                          : juce::String();
}

juce::Result saveLivePreset (jAudioProcessorGigEnabled& processor)
{
    // The program's exit writes the preset through writeAtExit and not through here, so it asks
    // livePresetHeldBack itself. A new way of writing the file needs the same check.
    if (livePresetHeld)
        return juce::Result::fail (livePresetHeldBack());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeFileAtomically (livePresetFile(), state);
}


bool restoreLivePreset (jAudioProcessorGigEnabled& processor)
{
    const auto file = livePresetFile();
    juce::MemoryBlock state;
    // A symbolic link whose target is gone does not "exist", yet it is no first start: it goes on
    // to the read, where a failure is told to the user. A plain missing file gives false without a
    // message.
    if (! file.exists() && ! file.isSymbolicLink())
        return false;
    if (const auto read = readRegularFile (file, maxStateFileBytes, state); read.failed())
        return keepDamagedLivePresetAside (file, read.getErrorMessage().trimCharactersAtEnd ("."));
    // An empty file reads without error, so it is caught here and gets a reason of its own.
    if (state.getSize() == 0)
        return keepDamagedLivePresetAside (file, "it is empty");
    // A trial parse: setStateInformation returns nothing, so damage has to be found before the
    // call.
    if (const auto parsed = parseStateStream (state.getData(), state.getSize()); ! parsed.ok())
        return keepDamagedLivePresetAside (file, parsed.error == stateStreamError::badMagic
                                                     ? "it is no preset of this version"
                                                     : "it is damaged");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}
} // namespace tubeforge
