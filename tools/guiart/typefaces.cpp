/*
 * Turns a face into a font of the wanted height: the face selects a file name, the file is loaded
 * into a typeface on first use, and later requests share that typeface at other heights.
 */
#include "tools/guiart/typefaces.h"

#include <map>
#include <stdexcept>

namespace tubeforge::guiart
{
namespace
{
const char* fileOf (face which)
{
    switch (which)
    {
        case face::sans: return "DejaVuSans.ttf";
        case face::sansBold: return "DejaVuSans-Bold.ttf";
        case face::condensedBold: return "DejaVuSansCondensed-Bold.ttf";
        case face::serifBold: return "DejaVuSerif-Bold.ttf";
    }
    // Reached just for a value outside the enum, so that the function returns a name on all paths.
    return "DejaVuSans.ttf";
}

juce::Typeface::Ptr load (face which)
{
    // Lives until the program ends and has no lock, so calls must not overlap between threads. A
    // face is stored after it has loaded, so a failed load is tried again on the next call.
    static std::map<face, juce::Typeface::Ptr> cache;
    if (auto found = cache.find (which); found != cache.end())
        return found->second;
    const juce::File file = juce::File ("/usr/share/fonts/truetype/dejavu").getChildFile (fileOf (which));
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw std::runtime_error ("missing font " + file.getFullPathName().toStdString()
                                  + " (Debian package fonts-dejavu-core / fonts-dejavu-extra)");
    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (typeface == nullptr)
        throw std::runtime_error ("unreadable font " + file.getFullPathName().toStdString());
    cache[which] = typeface;
    return typeface;
}
} // namespace

juce::Font fontOf (face which, float height)
{
    return juce::Font (load (which)).withHeight (height);
}
} // namespace tubeforge::guiart
