#pragma once
// WAV and AIFF files as the program reads them: the chunks that describe and hold the samples, nothing else.
// JUCE's readers parse every metadata chunk they know while opening a file (broadcast and iXML/aXML texts through
// JUCE's own XML parser, cue lists, loop and instrument data, comments), none of which the program uses; a file
// from anywhere could make that parser recurse until the stack is gone or loop for ever. So the reader is given a
// view of the file that holds only its format chunk and its sample chunk (WAV: "fmt " and "data", RF64 read as a
// plain RIFF; AIFF/AIFC: "COMM" and "SSND"), the samples read in place from the file.

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge
{
// The most chunks a WAV or AIFF file may hold before its sample chunk is found; a file with more is refused.
constexpr int maxAudioFileChunks = 4096;

// The stream a format reader is given for source (positioned anywhere; its total length must be known): for a WAV
// or AIFF file a view of its format and sample chunks only, any other stream itself. Null, with the reason in
// error, for a WAV or AIFF file with more than maxAudioFileChunks chunks.
std::unique_ptr<juce::InputStream> soundChunksOnly (std::unique_ptr<juce::InputStream> source, juce::String& error);
} // namespace tubeforge
