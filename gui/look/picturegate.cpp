#include "gui/look/picturegate.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace tubeforge
{
namespace
{
enum class pictureKind
{
    none,
    png,
    jpeg,
    gif
};

pictureKind kindOf (const juce::uint8* b, size_t size)
{
    if (size >= 8 && std::memcmp (b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pictureKind::png;
    if (size >= 2 && b[0] == 0xff && b[1] == 0xd8)
        return pictureKind::jpeg;
    if (size >= 6 && (std::memcmp (b, "GIF87a", 6) == 0 || std::memcmp (b, "GIF89a", 6) == 0))
        return pictureKind::gif;
    return pictureKind::none;
}

juce::uint32 bigEndian32 (const juce::uint8* b) { return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3]; }
int bigEndian16 (const juce::uint8* b) { return (b[0] << 8) | b[1]; }
int littleEndian16 (const juce::uint8* b) { return b[0] | (b[1] << 8); }

// The first chunk of a PNG file is its header chunk (the decoder refuses any other order).
bool pngSize (const juce::uint8* b, size_t size, int& width, int& height)
{
    if (size < 24 || std::memcmp (b + 12, "IHDR", 4) != 0)
        return false;
    const auto w = bigEndian32 (b + 16), h = bigEndian32 (b + 20);
    if (w > (juce::uint32) std::numeric_limits<int>::max() || h > (juce::uint32) std::numeric_limits<int>::max())
        return false;
    width = (int) w;
    height = (int) h;
    return true;
}

// The size is in the first start-of-frame segment before the first scan; the decoder reads the same one.
bool jpegSize (const juce::uint8* b, size_t size, int& width, int& height)
{
    size_t at = 2;
    while (at < size)
    {
        if (b[at] != 0xff)
            return false;
        while (at < size && b[at] == 0xff)
            ++at; // fill bytes
        if (at >= size)
            return false;
        const int marker = b[at++];
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // segments without a length
        if (marker == 0xd9 || marker == 0xda || at + 2 > size)
            return false; // the end or a scan before any frame header
        const int length = bigEndian16 (b + at);
        if (length < 2)
            return false;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
        {
            if (length < 7 || at + 7 > size)
                return false;
            height = bigEndian16 (b + at + 3);
            width = bigEndian16 (b + at + 5);
            return true;
        }
        at += (size_t) length;
    }
    return false;
}

// The scans of a JPEG file: its start-of-scan markers. Inside a scan's coded data every 0xff byte is followed by a
// zero or a restart marker, so a 0xff 0xda anywhere starts a scan (or lies inside a segment's data: counted all
// the same, never fewer than the decoder runs).
int jpegScans (const juce::uint8* b, size_t size)
{
    int scans = 0;
    for (size_t at = 0; at + 1 < size; ++at)
        if (b[at] == 0xff && b[at + 1] == 0xda)
            ++scans;
    return scans;
}

// Steps over one GIF data block at `at` (its length byte and its bytes) and gives its length; -1 when the file ends
// first.
int skipGifBlock (const juce::uint8* b, size_t size, size_t& at)
{
    if (at >= size)
        return -1;
    const int n = b[at++];
    if (at + (size_t) n > size)
        return -1;
    at += (size_t) n;
    return n;
}

// The decoder allocates the size of the first image descriptor it meets; the scan walks the file as it does.
bool gifSize (const juce::uint8* b, size_t size, int& width, int& height)
{
    if (size < 13 || littleEndian16 (b + 6) == 0 || littleEndian16 (b + 8) == 0)
        return false;
    size_t at = 13;
    if ((b[10] & 0x80) != 0)
        at += 3 * (size_t) (2 << (b[10] & 7));
    auto block = [&] { return skipGifBlock (b, size, at); };
    while (at < size)
    {
        const auto c = b[at++];
        if (c == ';')
            return false;
        if (c == '!')
        {
            if (at >= size)
                return false;
            const auto type = b[at++];
            if (type == 0xf9 && block() < 0)
                continue;
            int n = 0;
            do
                n = block();
            while (n > 0);
            if (n < 0)
                return false;
            continue;
        }
        if (c != ',')
            continue;
        if (at + 9 > size)
            return false;
        width = littleEndian16 (b + at + 4);
        height = littleEndian16 (b + at + 6);
        return true;
    }
    return false;
}

// PNG pictures are decoded here rather than by JUCE: its error handler for the system's libpng returns instead of
// jumping back, so libpng then jumps into a frame that is gone, and any broken chunk (a wrong checksum, a cut-short
// stream) crashes the program. Here an error ends the decoding with an invalid image.
struct pngSource
{
    const juce::uint8* data;
    size_t size;
    size_t at;
};

void readPngBytes (png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<pngSource*> (png_get_io_ptr (png));
    if (length > source->size - source->at)
        png_error (png, "the picture ends early");
    std::memcpy (out, source->data + source->at, length);
    source->at += length;
}

void pngFailed (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void pngWarning (png_structp, png_const_charp) {}

juce::Image decodePng (const juce::uint8* data, size_t size, int width, int height)
{
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return {};
    }
    pngSource source { data, size, 0 };
    // Everything the jump may skip lives outside this frame's locals that change after setjmp.
    std::vector<juce::uint8> pixels ((size_t) width * (size_t) height * 4);
    std::vector<png_bytep> rows ((size_t) height);
    for (int y = 0; y < height; ++y)
        rows[(size_t) y] = pixels.data() + (size_t) y * (size_t) width * 4;
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return {};
    }
    png_set_read_fn (png, &source, readPngBytes);
    png_set_user_limits (png, (png_uint_32) maxPictureSide, (png_uint_32) maxPictureSide);
    png_read_info (png, info);
    if ((int) png_get_image_width (png, info) != width || (int) png_get_image_height (png, info) != height)
        png_error (png, "the size differs from the header's");
    const int colourType = png_get_color_type (png, info);
    const int depth = png_get_bit_depth (png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb (png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8 (png);
    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha (png);
    if (depth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);
    if (png_get_rowbytes (png, info) != (size_t) width * 4)
        png_error (png, "unexpected row size");
    png_read_image (png, rows.data());
    png_read_end (png, nullptr);
    png_destroy_read_struct (&png, &info, nullptr);

    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* in = rows[(size_t) y];
        for (int x = 0; x < width; ++x, in += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y));
            pixel->setARGB (in[3], in[0], in[1], in[2]);
            pixel->premultiply();
        }
    }
    return image;
}

// JPEG pictures too: JUCE's error handler for the system's libjpeg returns, and libjpeg goes on with a broken state
// (a cut-short or garbled file ends in a division by zero).
struct jpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<jpegErrors*> (info->err)->jump, 1);
}

void jpegMessage (j_common_ptr) {}

juce::Image decodeJpeg (const juce::uint8* data, size_t size, int width, int height)
{
    jpeg_decompress_struct info {};
    jpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegMessage;
    std::vector<juce::uint8> pixels ((size_t) width * (size_t) height * 3);
    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, const_cast<unsigned char*> (data), (unsigned long) size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK || (int) info.image_width != width
        || (int) info.image_height != height
        || (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);
    if ((int) info.output_width != width || (int) info.output_height != height || info.output_components != 3)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels.data() + (size_t) info.output_scanline * (size_t) width * 3;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            break;
    }
    const bool complete = info.output_scanline == info.output_height;
    if (complete)
        jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    if (! complete)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* in = pixels.data() + (size_t) y * (size_t) width * 3;
        for (int x = 0; x < width; ++x, in += 3)
            reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y))->setARGB (0xff, in[0], in[1], in[2]);
    }
    return image;
}

// GIF pictures as well: JUCE's decoder takes any code of the compressed stream as a colour index, reading far past
// its 256 colours. This one reads the first image the way that decoder finds it and keeps every index in range.
juce::Image decodeGif (const juce::uint8* b, size_t size, int width, int height)
{
    if (size < 13)
        return {};
    juce::PixelARGB palette[256];
    for (auto& colour : palette)
        colour.setARGB (0xff, 0, 0, 0);
    auto readPalette = [&] (size_t& at, int flags)
    {
        if ((flags & 0x80) == 0)
            return true;
        const int count = 2 << (flags & 7);
        if (at + 3 * (size_t) count > size)
            return false;
        for (int i = 0; i < count; ++i, at += 3)
            palette[i].setARGB (0xff, b[at], b[at + 1], b[at + 2]);
        return true;
    };
    size_t at = 13;
    if (! readPalette (at, b[10]))
        return {};
    int transparent = -1;
    auto block = [&] { return skipGifBlock (b, size, at); };
    for (;;)
    {
        if (at >= size || b[at] == ';')
            return {};
        const auto c = b[at++];
        if (c == '!')
        {
            if (at >= size)
                return {};
            const auto type = b[at++];
            if (type == 0xf9)
            {
                const size_t start = at + 1;
                const int n = block();
                if (n < 0)
                    continue;
                if (n >= 4 && (b[start] & 1) != 0)
                    transparent = b[start + 3];
            }
            int n = 0;
            do
                n = block();
            while (n > 0);
            if (n < 0)
                return {};
            continue;
        }
        if (c == ',')
            break;
    }
    if (at + 9 > size || littleEndian16 (b + at + 4) != width || littleEndian16 (b + at + 6) != height)
        return {};
    const int flags = b[at + 8];
    const bool interlaced = (flags & 0x40) != 0;
    at += 9;
    if (! readPalette (at, flags) || at >= size)
        return {};
    const int minimum = b[at++];
    if (minimum < 1 || minimum > 8)
        return {};
    // The compressed stream: the data blocks joined.
    std::vector<juce::uint8> stream;
    for (;;)
    {
        if (at >= size)
            break;
        const int n = b[at++];
        if (n == 0 || at + (size_t) n > size)
            break;
        stream.insert (stream.end(), b + at, b + at + n);
        at += (size_t) n;
    }
    // LZW: codes read least significant bit first, the dictionary as prefix and suffix tables.
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<juce::uint16> prefix (4096), suffix (4096);
    std::vector<juce::uint8> stack (4097);
    std::vector<juce::uint8> indices ((size_t) width * (size_t) height, 0);
    size_t written = 0, bit = 0;
    int codeSize = minimum + 1, next = end + 1, previous = -1, first = 0;
    while (written < indices.size() && bit + (size_t) codeSize <= stream.size() * 8)
    {
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((stream[bit >> 3] >> (bit & 7)) & 1) << i;
        if (code == clear)
        {
            codeSize = minimum + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end)
            break;
        if (previous < 0)
        {
            if (code >= clear)
                break;
            indices[written++] = (juce::uint8) code;
            previous = first = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096))
            break;
        const int incoming = code;
        size_t depth = 0;
        if (code == next)
        {
            stack[depth++] = (juce::uint8) first;
            code = previous;
        }
        while (code > end && depth < stack.size() - 1)
        {
            stack[depth++] = (juce::uint8) suffix[(size_t) code];
            code = prefix[(size_t) code];
        }
        if (code >= clear)
            break;
        first = code;
        stack[depth++] = (juce::uint8) code;
        while (depth > 0 && written < indices.size())
            indices[written++] = stack[--depth];
        if (next < 4096)
        {
            prefix[(size_t) next] = (juce::uint16) previous;
            suffix[(size_t) next] = (juce::uint8) first;
            ++next;
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = incoming;
    }
    if (written == 0)
        return {};
    if (transparent >= 0)
        palette[transparent].setARGB (0, 0, 0, 0);
    juce::Image image (transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    // The rows of an interlaced picture come in four passes.
    std::vector<int> rows;
    rows.reserve ((size_t) height);
    if (interlaced)
    {
        for (int y = 0; y < height; y += 8) rows.push_back (y);
        for (int y = 4; y < height; y += 8) rows.push_back (y);
        for (int y = 2; y < height; y += 4) rows.push_back (y);
        for (int y = 1; y < height; y += 2) rows.push_back (y);
    }
    else
        for (int y = 0; y < height; ++y)
            rows.push_back (y);
    // Row by row: a picture of the largest size the gate lets through is filled in one pass over its lines.
    for (int r = 0; r < height; ++r)
    {
        auto* line = bitmap.getLinePointer (rows[(size_t) r]);
        const auto* index = indices.data() + (size_t) r * (size_t) width;
        for (int x = 0; x < width; ++x, line += bitmap.pixelStride)
        {
            const auto& colour = palette[index[x]];
            if (transparent >= 0)
                reinterpret_cast<juce::PixelARGB*> (line)->set (colour);
            else
                reinterpret_cast<juce::PixelRGB*> (line)->set (colour);
        }
    }
    return image;
}

juce::String sizeText (int width, int height)
{
    return juce::String (width) + " x " + juce::String (height) + " pixels";
}
} // namespace

bool pictureHeaderSize (const void* data, size_t size, int& width, int& height)
{
    width = height = 0;
    const auto* b = static_cast<const juce::uint8*> (data);
    if (b == nullptr)
        return false;
    switch (kindOf (b, size))
    {
        case pictureKind::png: return pngSize (b, size, width, height);
        case pictureKind::jpeg: return jpegSize (b, size, width, height);
        case pictureKind::gif: return gifSize (b, size, width, height);
        case pictureKind::none: break;
    }
    return false;
}

juce::Image decodePicture (const void* data, size_t size, juce::String* problem)
{
    auto refuse = [problem] (const juce::String& why)
    {
        if (problem != nullptr)
            *problem = why;
        return juce::Image();
    };
    if (problem != nullptr)
        problem->clear();
    if (data == nullptr || size == 0)
        return refuse ("there is no picture");
    if (size > maxPictureBytes)
        return refuse ("the file is larger than " + juce::String ((int) (maxPictureBytes >> 20)) + " MB");
    const auto* b = static_cast<const juce::uint8*> (data);
    const auto kind = kindOf (b, size);
    if (kind == pictureKind::none)
        return refuse ("it is no PNG, JPEG or GIF picture");
    int width = 0, height = 0;
    if (! pictureHeaderSize (data, size, width, height))
        return refuse ("its header is broken");
    if (width <= 0 || height <= 0)
        return refuse ("its header states no size");
    if (width > maxPictureSide || height > maxPictureSide || (juce::int64) width * height > maxPicturePixels)
        return refuse ("it is " + sizeText (width, height) + ", more than a picture may have");
    if (kind == pictureKind::jpeg)
        if (const int scans = jpegScans (b, size); scans > maxPictureScans)
            return refuse ("it is decoded in " + juce::String (scans) + " scans, more than the "
                           + juce::String (maxPictureScans) + " a picture may have");
    juce::Image image;
    if (kind == pictureKind::png)
        image = decodePng (b, size, width, height);
    else if (kind == pictureKind::jpeg)
        image = decodeJpeg (b, size, width, height);
    else
        image = decodeGif (b, size, width, height);
    if (! image.isValid())
        return refuse ("it could not be decoded");
    // The decoder may make more of a picture than its header said: only the stated size counts.
    if (image.getWidth() != width || image.getHeight() != height)
        return refuse ("its pictures do not match its header");
    return image;
}

juce::Image decodePicture (juce::InputStream& stream, juce::String* problem)
{
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxPictureBytes + 1);
    return decodePicture (bytes.getData(), bytes.getSize(), problem);
}
} // namespace tubeforge
