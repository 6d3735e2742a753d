#pragma once
// Builds packed archives byte by byte, independently of the product's writer, so tests can state the file layout
// and make damaged files on purpose.

#include "storage/archive.h"

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <string>
#include <vector>

namespace tubeforge::test
{
struct rawEntry
{
    std::string name;
    std::string bytes;       // as the reader should return them (plain)
    bool enciphered = false; // flag word 0xFFFFFFFF, and the bytes enciphered for versions 3 and 4
    juce::int64 size = -1;   // stored size; -1: the bytes' size
    juce::int64 offset = -1; // stored offset; -1: where the bytes are placed
};

inline void putWord (std::string& s, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        s[at + (size_t) i] = (char) (v >> (8 * i));
}

inline void appendWord (std::string& s, juce::uint32 v)
{
    s.append (4, '\0');
    putWord (s, s.size() - 4, v);
}

// The keystream of the format, written out from its definition: BlowFish over (A + k, B + k) in counter mode.
inline std::string encipher (std::string bytes, juce::uint32 a, juce::uint32 b)
{
    static const juce::BlowFish cipher (defaultArchiveKey().toRawUTF8(), (int) defaultArchiveKey().getNumBytesAsUTF8());
    const size_t blocks = bytes.size() / 8 + 1;
    for (size_t k = 0; k < blocks; ++k)
    {
        juce::uint32 l = a + (juce::uint32) k, r = b + (juce::uint32) k;
        cipher.encrypt (l, r);
        for (size_t i = 0; i < 8 && 8 * k + i < bytes.size(); ++i)
            bytes[8 * k + i] ^= (char) ((i < 4 ? l : r) >> (8 * (i % 4)));
    }
    return bytes;
}

inline std::string md5Of (const std::string& s)
{
    juce::MD5 md5 (s.data(), s.size());
    return std::string (static_cast<const char*> (md5.getRawChecksumData().getData()), 16);
}

// A whole archive file of the given version. The digest is correct unless breakDigest is set.
inline std::string buildArchive (int version, const std::vector<rawEntry>& entries, juce::uint32 seedA = 0x01020304,
                                 juce::uint32 seedB = 0xa0b0c0d0, bool breakDigest = false)
{
    const bool longForm = version == 3;
    const size_t record = longForm ? 264 : 72;
    const size_t nameField = longForm ? 252 : 60;
    const size_t headerSize = version == 1 ? 0 : version == 2 ? 148 : 156;
    std::string file;
    appendWord (file, (juce::uint32) version);
    appendWord (file, (juce::uint32) entries.size());
    file.append (headerSize, '\0');
    const size_t directoryAt = file.size();
    file.append (record * entries.size(), '\0');
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        auto stored = (version >= 3 && e.enciphered) ? encipher (e.bytes, seedA, seedB + (juce::uint32) i) : e.bytes;
        const size_t at = directoryAt + i * record;
        file.replace (at, std::min (e.name.size(), nameField - 1), e.name.substr (0, nameField - 1));
        putWord (file, at + nameField, e.enciphered ? 0xffffffffu : 0u);
        putWord (file, at + nameField + 4, (juce::uint32) (e.size >= 0 ? e.size : (juce::int64) stored.size()));
        putWord (file, at + nameField + 8, (juce::uint32) (e.offset >= 0 ? e.offset : (juce::int64) file.size()));
        file += stored;
    }
    if (version >= 3)
    {
        auto digest = md5Of (file.substr (164));
        if (breakDigest)
            digest[0] ^= 1;
        file.replace (140, 16, digest);
        putWord (file, 156, seedA);
        putWord (file, 160, seedB);
    }
    return file;
}

inline juce::File writeBytes (const juce::File& f, const std::string& bytes)
{
    f.getParentDirectory().createDirectory();
    if (bytes.empty()) // replaceWithData would delete the file
    {
        f.deleteFile();
        f.create();
    }
    else
        f.replaceWithData (bytes.data(), bytes.size());
    return f;
}

inline std::string readBytes (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (mb.getData()), mb.getSize());
}

inline std::string textOf (juce::InputStream* in)
{
    if (in == nullptr)
        return "<null>";
    juce::MemoryBlock mb;
    in->readIntoMemoryBlock (mb);
    if (mb.getSize() == 0)
        return {};
    return std::string (static_cast<const char*> (mb.getData()), mb.getSize());
}
} // namespace tubeforge::test

namespace juce
{
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ \"" << a.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce
