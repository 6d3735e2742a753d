// libFuzzer target for the audio-file gate: the input is a file's bytes handed to the gate as a stream; what the
// gate accepts is read in full through its sample check (at most two seconds at 48 kHz, as the gate bounds it).
// Nothing may crash, read out of bounds or allocate beyond what the gate allowed.

#include "fuzz/fuzzsupport.h"
#include "storage/audiofilegate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    checkedAudio audio;
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    if (openCheckedAudio (std::move (stream), "fuzz input", 96000, false, audio).wasOk())
    {
        const int channels = (int) std::min (2u, audio.reader->numChannels);
        juce::AudioBuffer<float> samples (channels, (int) audio.frames);
        (void) readCheckedSamples (*audio.reader, samples.getArrayOfWritePointers(), channels, 0, (int) audio.frames,
                                   "fuzz input");
    }
    return 0;
}
