/*
 * Reads and writes an analysed spectrum with its sample rate as two length-prefixed records, first
 * a value tree and then the float32 values. The reader goes through the stream in order and checks
 * each claimed size before it allocates or reads that block. Its outputs are cleared on entry and
 * filled only after the last value has passed, so a failed read leaves rate 0 and no values. The
 * writer builds the same layout in memory.
 */
#include "tonematch/matching/tmxprofilefile.h"

#include "storage/options.h"
#include "storage/statetreecheck.h"
#include "storage/audiofileloading.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
const char* const outdatedText = ", was originally created using an outdated method. Although it will still function "
                                 "perfectly, it's recomended that you recreate this profile using the same input to "
                                 "achieve a higher level of clarity.\n\nThis message can be turned off in the Options UI.";

// Assembles the bytes by shifts, so the result does not depend on the host's byte order: 85 44 26
// 59 gives 0x59264485. A short read leaves value as it was.
bool readWord (juce::InputStream& in, juce::uint32& value)
{
    juce::uint8 b[4];
    if (in.read (b, 4) != 4)
        return false;
    value = (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24);
    return true;
}
} // namespace

bool readTmxProfile (juce::InputStream& in, double& sampleRate, std::vector<double>& spectrum, bool notice,
                     const juce::String& path)
{
    sampleRate = 0.0;
    spectrum.clear();
    const auto start = in.getPosition();
    juce::uint32 magic = 0, n = 0;
    if (! readWord (in, magic) || magic != tmxHeaderMagic || ! readWord (in, n))
    {
        in.setPosition (start);
        return false;
    }
    // The limit also keeps n small enough for the int casts of the read below.
    if (n == 0 || n > maxTmxTreeBytes)
        return false;
    juce::MemoryBlock treeBytes (n, true);
    if (in.read (treeBytes.getData(), (int) n) != (int) n)
        return false;
    // The tree block is outside input: its counts are checked before JUCE's reader trusts them.
    const auto tree = readCheckedValueTree (treeBytes.getData(), n);
    if (! tree.isValid())
        return false;
    const auto second = in.getPosition();
    juce::uint32 m = 0;
    if (! readWord (in, magic) || magic != tmxSpectrumMagic || ! readWord (in, m))
    {
        // Goes back to the start of the second record only; the tree before it stays consumed.
        in.setPosition (second);
        return false;
    }
    // An m of 0 passes and yields an empty spectrum with a true result, so success shows in the
    // return value, not in the size.
    const juce::uint32 count = m / 4;
    if (m % 4 != 0 || count > maxTmxSpectrumValues)
        return false;
    juce::MemoryBlock values ((size_t) count * 4, true);
    if (count > 0 && in.read (values.getData(), (int) count * 4) != (int) count * 4)
        return false;
    // A tree without this property converts to 0 and is refused by the next check.
    const auto rate = static_cast<double> (tree.getProperty ("samplerate"));
    if (! std::isfinite (rate) || rate <= 0.0 || rate > 1.0e6)
        return false;
    std::vector<double> read (count);
    const auto* bytes = static_cast<const juce::uint8*> (values.getData());
    for (juce::uint32 i = 0; i < count; ++i)
    {
        const juce::uint32 w = (juce::uint32) bytes[4 * i] | ((juce::uint32) bytes[4 * i + 1] << 8)
                               | ((juce::uint32) bytes[4 * i + 2] << 16) | ((juce::uint32) bytes[4 * i + 3] << 24);
        float f;
        std::memcpy (&f, &w, 4);
        if (! std::isfinite (f) || f < 0.0f)
            return false;
        read[i] = f;
    }
    sampleRate = rate;
    spectrum = std::move (read);
    const auto method = tree.getProperty ("creationmethod");
    // Only an integer property counts: a missing one or a text "1" is treated as the outdated
    // method. The profile loads either way.
    const bool current = (method.isInt() || method.isInt64()) && static_cast<juce::int64> (method) >= 1;
    if (! current && notice && ! getIgnoreOldTmxProfiles() && ! path.contains (".sa"))
        showNotificationMessage (true, "The TMX profile being loaded, " + path + outdatedText, "TMX profile load");
    return true;
}

juce::MemoryBlock writeTmxProfile (double sampleRate, const std::vector<double>& spectrum)
{
    juce::ValueTree tree ("tmxprofile");
    tree.setProperty ("samplerate", sampleRate, nullptr);
    tree.setProperty ("creationmethod", 1, nullptr);
    // The tree is serialised on its own first because its byte count has to precede it.
    juce::MemoryOutputStream treeBytes;
    tree.writeToStream (treeBytes);
    juce::MemoryOutputStream out;
    out.writeInt ((int) tmxHeaderMagic);
    out.writeInt ((int) treeBytes.getDataSize());
    out.write (treeBytes.getData(), treeBytes.getDataSize());
    out.writeInt ((int) tmxSpectrumMagic);
    out.writeInt ((int) (spectrum.size() * 4));
    for (const double v : spectrum)
        out.writeFloat (static_cast<float> (v));
    return out.getMemoryBlock();
}
} // namespace tubeforge::tonematch
