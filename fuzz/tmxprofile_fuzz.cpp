// libFuzzer target for the ".tmxprofile" reader: the input is a profile file read from a stream, then a second
// profile after it (the reader restores the stream on a foreign record). Nothing may crash, read out of bounds or
// allocate more than the file can hold.

#include "fuzz/fuzzsupport.h"
#include "tonematch/matching/tmxprofilefile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    juce::MemoryInputStream in (data, size, false);
    double rate = 0.0;
    std::vector<double> spectrum;
    for (int i = 0; i < 2; ++i)
        if (tonematch::readTmxProfile (in, rate, spectrum, false, "fuzz"))
            if (! (rate > 0.0) || spectrum.size() > tonematch::maxTmxSpectrumValues)
                __builtin_trap();
    return 0;
}
