// tubeforge-cli image-pdf IN.jpg OUT.pdf: wraps a JPEG picture into a one-page PDF of the picture's size (the JPEG
// bytes as they are, decoded by the viewer), so that the user guide's typesetter can place the GUI's pictures.
#include "storage/safefiles.h"
#include "tools/cli/cli.h"

#include <juce_graphics/juce_graphics.h>

#include <ostream>

namespace tubeforge::cli
{
namespace
{
// Loads the picture into memory, decodes it to learn its size and to prove it valid, then builds
// the whole PDF in a memory stream before the target is written. JPEG input keeps its own bytes,
// while a PNG is flattened and re-encoded, replacing the buffer that gets embedded. Byte positions
// noted as each object is written feed the cross-reference table at the end. Wrong usage returns
// 2, a failed read, decode or write returns 1.
int runImagePdf (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2)
    {
        err << "usage: tubeforge-cli image-pdf IN.jpg OUT.pdf\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (args[0]), target = cwd.getChildFile (args[1]);
    juce::MemoryBlock jpeg;
    juce::JPEGImageFormat format;
    if (! source.loadFileAsData (jpeg))
    {
        err << "image-pdf: cannot read " << source.getFullPathName() << "\n";
        return 1;
    }
    juce::MemoryInputStream stream (jpeg, false);
    const bool understood = format.canUnderstand (stream);
    // The format check consumes bytes from the stream, so decoding has to start again from the
    // beginning.
    stream.setPosition (0);
    auto image = understood ? format.decodeImage (stream) : juce::Image();
    if (! understood)
    {
        // A PNG (a pedal's enclosure, with its rounded corners) is laid on white and carried as a JPEG.
        juce::PNGImageFormat png;
        juce::MemoryInputStream pngStream (jpeg, false);
        if (png.canUnderstand (pngStream))
        {
            pngStream.setPosition (0);
            if (const auto picture = png.decodeImage (pngStream); picture.isValid())
            {
                // JPEG has no alpha channel, so transparent areas need an opaque background before
                // encoding.
                image = juce::Image (juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
                juce::Graphics g (image);
                g.fillAll (juce::Colours::white);
                g.drawImageAt (picture, 0, 0);
                juce::MemoryOutputStream encoded;
                format.setQuality (0.92f);
                // A failed encode clears the image, so the validity check below rejects it and the
                // partial bytes are never embedded.
                if (! format.writeImageToStream (image, encoded))
                    image = {};
                jpeg = encoded.getMemoryBlock();
            }
        }
    }
    if (! image.isValid())
    {
        err << "image-pdf: " << source.getFullPathName() << " is no JPEG or PNG picture\n";
        return 1;
    }
    const int w = image.getWidth(), h = image.getHeight();
    juce::MemoryOutputStream pdf;
    juce::Array<juce::int64> offsets;
    // Numbers objects by call order: the offset is added first, so the first call writes "1 0
    // obj". The references such as "2 0 R" are fixed text, so reordering the calls below would
    // break them.
    auto object = [&] (const juce::String& head, const void* streamData = nullptr, size_t streamSize = 0) {
        offsets.add (pdf.getPosition());
        pdf << juce::String (offsets.size()) << " 0 obj\n" << head;
        if (streamData != nullptr)
        {
            pdf << "\nstream\n";
            pdf.write (streamData, streamSize);
            pdf << "\nendstream";
        }
        pdf << "\nendobj\n";
    };
    // An image fills a unit square, so the matrix scales it to w by h points, one point per pixel,
    // matching the MediaBox.
    const auto content = "q " + juce::String (w) + " 0 0 " + juce::String (h) + " 0 0 cm /Im1 Do Q";
    pdf << "%PDF-1.4\n";
    object ("<< /Type /Catalog /Pages 2 0 R >>");
    object ("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + juce::String (w) + " " + juce::String (h)
            + "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>");
    object ("<< /Type /XObject /Subtype /Image /Width " + juce::String (w) + " /Height " + juce::String (h)
                + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " + juce::String (jpeg.getSize()) + " >>",
            jpeg.getData(), jpeg.getSize());
    // The content is plain ASCII, so its character count equals its byte count.
    object ("<< /Length " + juce::String (content.length()) + " >>", content.toRawUTF8(), (size_t) content.length());
    const auto xref = pdf.getPosition();
    // The table counts the free entry 0 too, so five objects give "0 6".
    pdf << "xref\n0 " << juce::String (offsets.size() + 1) << "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the padding and the space before the newline; the
    // first object, after the 9-byte header, gives 0000000009.
    for (auto offset : offsets)
        pdf << juce::String (offset).paddedLeft ('0', 10) << " 00000 n \n";
    pdf << "trailer\n<< /Size " << juce::String (offsets.size() + 1) << " /Root 1 0 R >>\nstartxref\n"
        << juce::String (xref) << "\n%%EOF\n";
    if (auto r = writeFileAtomically (target, pdf.getMemoryBlock()); r.failed())
    {
        err << "image-pdf: " << r.getErrorMessage() << "\n";
        return 1;
    }
    out << "wrote " << w << " x " << h << " picture into " << target.getFullPathName() << "\n";
    return 0;
}

const registrar imagePdfCommand ({ "image-pdf", "IN.jpg OUT.pdf: a JPEG (or PNG) picture as a one-page PDF (for the user guide)",
                                   runImagePdf });
} // namespace
} // namespace tubeforge::cli
