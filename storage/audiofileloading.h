#pragma once
// Audio files as float samples at a requested rate, from disk or from inside a packed archive (an archive entry is
// addressed as the archive file's path, a separator and the entry name), and the user messages of tone matching.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge
{
class jSimpleArchive;

// Where a message goes: `editor` stands for a parent in the editor (the message is queued for it from any thread);
// without one it is shown only when the caller is the message thread.
void showNotificationMessage (bool editor, const juce::String& text, const juce::String& title);

// One file lookup: the stream and the archive it may come from.
struct audioFileSource
{
    juce::String fileName;
    std::unique_ptr<jSimpleArchive> archive;
    std::unique_ptr<juce::InputStream> stream;
    // Why a file that exists was not opened (a FIFO, a device, too large), else empty.
    juce::String refusal;

    ~audioFileSource();
    // path + suffix (when suffix is not empty), then path, as files; then, when path's parent is a file, the entries
    // named like path's last component (+ suffix, then without) in the archive that file (or file + ".sa") holds.
    bool open (const juce::String& path, const juce::String& suffix = {});
};

// The hard limits of a load: files longer than this many frames are cut (about 46 minutes at 48 kHz); the file
// itself passes the audio-file gate (rate, channels, header against size) before anything is allocated. The rate
// loaded to must lie in the target range.
constexpr juce::int64 maxLoadedFrames = 1LL << 27;
constexpr double minTargetRate = 1000.0;
constexpr double maxTargetRate = 768000.0;

// Loads path into left (and right for a two-channel file without monoMix), resampled to sampleRate; maxMs above 0
// limits the length. Returns the samples per channel, 0 on every failure (with the messages of the table: a missing
// file only with reportMissing).
int loadAudioFile (const juce::String& path, std::vector<float>& left, std::vector<float>& right, double sampleRate,
                   bool monoMix, int maxMs, bool editor, bool reportMissing, bool antiAlias);
} // namespace tubeforge
