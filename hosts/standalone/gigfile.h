#pragma once
// Gig files ("<data folder>/presets/gigs/NAME.xml") and the live preset ("<data folder>/livepreset.dat") of the
// stand-alone program. Both are written through a temporary file renamed over the target, so a failed write keeps the
// old file; a gig file that is not well-formed XML is refused with a message and changes nothing.

#include <juce_core/juce_core.h>

namespace tubeforge
{
class jAudioProcessorGigEnabled;

// The folder of gig files (created when missing).
juce::File gigFolder();
// The file a gig is saved to when the user names `chosen`: with ".xml" appended unless it ends so already. The
// overwrite question is asked for this name.
juce::File gigFileFor (const juce::File& chosen);

juce::Result saveGigFile (jAudioProcessorGigEnabled& processor, const juce::File& target);
juce::Result loadGigFile (jAudioProcessorGigEnabled& processor, const juce::File& source);

// The main engine's state, as the program keeps it between runs. A live preset that can't be read is moved aside
// (renamed "livepreset (damaged <date and time>).dat", never written over) and the user is told; restoreLivePreset
// then gives false, and the program starts with the factory default.
juce::File livePresetFile();
juce::Result saveLivePreset (jAudioProcessorGigEnabled& processor);
// Why the live preset is not written (a damaged one that could not be moved aside), empty when it may be.
juce::String livePresetHeldBack();
bool restoreLivePreset (jAudioProcessorGigEnabled& processor);
} // namespace tubeforge
