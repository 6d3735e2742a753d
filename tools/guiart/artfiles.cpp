/*
 * Encodes pictures, filmstrips and text in memory and puts them into one folder. The public write
 * methods all end in writeBlock, which touches the disk and keeps the list of names. Errors are
 * thrown as std::runtime_error, and since encoding comes first, a failed encode leaves an existing
 * file as it was.
 */
#include "tools/guiart/artfiles.h"

#include <stdexcept>

namespace tubeforge::guiart
{
juce::Image newImage (int width, int height)
{
    // Sizes below 1 are raised to 1, so the image is valid even for a zero width or height.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                        juce::SoftwareImageType());
}

artFolder::artFolder (juce::File f) : folder (std::move (f))
{
    // A second try, when another build step made one of its parents at the same moment.
    if (! folder.createDirectory() && ! folder.createDirectory())
        throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());
}

void artFolder::writeBlock (const juce::String& name, const juce::MemoryBlock& data)
{
    auto file = folder.getChildFile (name);
    // Only rewrite what changed, so an unchanged picture keeps its time stamp.
    juce::MemoryBlock existing;
    if (! (file.existsAsFile() && file.loadFileAsData (existing) && existing == data))
        if (! file.replaceWithData (data.getData(), data.getSize()))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    // The name is listed even when the file was already up to date, so the list covers the whole
    // output and not just the changes.
    written.add (name);
}

void artFolder::writePng (const juce::String& name, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        throw std::runtime_error ("cannot encode " + name.toStdString());
    writeBlock (name, out.getMemoryBlock());
}

void artFolder::writeJpeg (const juce::String& name, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    // JPEG stores no alpha, hence the conversion to RGB.
    if (! jpeg.writeImageToStream (image.convertedToFormat (juce::Image::RGB), out))
        throw std::runtime_error ("cannot encode " + name.toStdString());
    writeBlock (name, out.getMemoryBlock());
}

void artFolder::writeFilmstrip (const juce::String& name, const juce::Array<juce::Image>& frames,
                                const juce::Array<juce::Image>& reflectionMaps)
{
    // The header gives count, width and height one byte each, which is where the limit of 255
    // comes from.
    if (frames.isEmpty() || frames.size() > 255)
        throw std::runtime_error ("bad frame count for " + name.toStdString());
    if (! reflectionMaps.isEmpty() && reflectionMaps.size() != frames.size())
        throw std::runtime_error ("one reflection map per frame for " + name.toStdString());
    const int w = frames[0].getWidth(), h = frames[0].getHeight();
    if (w < 1 || w > 255 || h < 1 || h > 255)
        throw std::runtime_error ("bad frame size for " + name.toStdString());
    juce::Array<juce::Image> rows (frames);
    // With maps the strip has twice the rows but the count byte still holds the frames alone: 60
    // frames of 48 x 48 with maps make a picture 48 x 5760 and a count of 60.
    rows.addArray (reflectionMaps);
    auto strip = newImage (w, h * rows.size());
    {
        juce::Graphics g (strip);
        for (int i = 0; i < rows.size(); ++i)
        {
            // rows holds the maps too, so this one check covers their size as well.
            if (rows[i].getWidth() != w || rows[i].getHeight() != h)
                throw std::runtime_error ("frames of different sizes in " + name.toStdString());
            g.drawImageAt (rows[i], 0, i * h);
        }
    }
    juce::MemoryOutputStream out;
    out.writeByte ((char) w);
    out.writeByte ((char) h);
    out.writeByte ((char) frames.size());
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (strip, out))
        throw std::runtime_error ("cannot encode " + name.toStdString());
    writeBlock (name, out.getMemoryBlock());
}

void artFolder::writeText (const juce::String& name, const juce::String& text)
{
    // The block holds the UTF-8 bytes without the terminating zero.
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    writeBlock (name, block);
}
} // namespace tubeforge::guiart
