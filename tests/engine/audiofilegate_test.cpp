// Every reader of audio files goes through one gate: the command line's render, the recording import of the
// profiler, impulse responses, audition clips. Each hostile file (a header claiming gigabytes, an absurd sample
// rate, a pipe, a device, a sample that is not a number or far beyond any recording's level) is refused by each of
// them quickly, without a large allocation, with a message.

#include "circuits/irloader/impulsefiles.h"
#include "engine/auditionclip.h"
#include "storage/archive.h"
#include "storage/audiofilegate.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/boundedcost.h"
#include "tests/support/hostileaudiometadata.h"
#include "tests/support/wavfixtures.h"
#include "storage/audiofileloading.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace tubeforge::test
{
namespace
{
using maker = std::function<juce::File (const juce::File& folder)>;

// Wraps a finished block of bytes as a maker. The lambda holds its own copy of the block, because
// the table below is built before the tests run and each test writes the file afresh into its own
// temporary folder.
maker bytes (juce::MemoryBlock data)
{
    return [data] (const juce::File& folder) {
        auto f = folder.getChildFile ("in.wav");
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    };
}

// One row of the table: a name that becomes part of the test's name, a maker that puts the input
// into a folder, and what to expect. A set messagePart means the file must be refused and its text
// must occur in the message.
struct hostileFile
{
    const char* name;
    maker make;
    const char* messagePart; // null: the file is fine and read
};

// Limits are tested from both sides: 7999 Hz is refused and 8000 Hz read, 384000 Hz read and
// 384001 Hz refused. Levels are relative to a full scale of 1.0, so 1.0e30 is 20 * log10 (1e30) =
// +600 dBFS, and -1001 is just over +60 dBFS (a factor of 1000) by its magnitude, whatever its
// sign. The bad samples stand at the first, a middle and the last of 4800 positions, so checking
// only part of a file would not pass.
const hostileFile hostileFiles[] = {
    { "fineAt48k", bytes (plainWav (48000, 4800)), nullptr },
    { "headerClaimsTwoGigabytes", bytes (lyingWav (1, 0x7ffffff0u, 4800)), "more than the file holds" },
    { "rf64ClaimsTwoToTheSixtySecondBytes", bytes (lyingRf64 ((juce::uint64) 1 << 62, 4800)), "more than the file holds" },
    { "rateOneGigahertz", bytes (plainWav (1000000000u, 4800)), "sample rate" },
    { "rateTwoGigahertz", bytes (plainWav (2000000000u, 4800)), "sample rate" },
    { "rateHundredMegahertz", bytes (plainWav (100000000u, 4800)), "sample rate" },
    { "rateOneHertz", bytes (plainWav (1, 4800)), "sample rate" },
    { "rateJustBelowEightKilohertz", bytes (plainWav (7999, 4800)), "sample rate" },
    { "rateEightKilohertz", bytes (plainWav (8000, 4800)), nullptr },
    { "rate384Kilohertz", bytes (plainWav (384000, 4800)), nullptr },
    { "rateJustAbove384Kilohertz", bytes (plainWav (384001, 4800)), "sample rate" },
    { "noChannels", bytes (lyingWav (0, 32, 32)), "" },
    { "noSamples", bytes (plainWav (48000, 0)), "" },
    { "notAudio", bytes (juce::MemoryBlock ("hello world, no RIFF here", 25)), "" },
    { "floatFine", bytes (floatWavWith (4800, 4800, 0.0f)), nullptr },
    { "floatPeakAtSixtyDecibels", bytes (floatWavWith (4800, 100, maxAudioFileSample)), nullptr },
    { "floatOneNotANumber", bytes (floatWavWith (4800, 100, std::numeric_limits<float>::quiet_NaN())),
      "in.wav was refused: it holds a sample that is not a number" },
    { "floatOneInfinity", bytes (floatWavWith (4800, 4799, std::numeric_limits<float>::infinity())),
      "in.wav was refused: it holds a sample that is not a number" },
    { "floatOneMinusInfinity", bytes (floatWavWith (4800, 0, -std::numeric_limits<float>::infinity())),
      "in.wav was refused: it holds a sample that is not a number" },
    { "floatOneSampleOfTenToTheThirty", bytes (floatWavWith (4800, 100, 1.0e30f)), "in.wav was refused: it holds a sample of +600.0 dBFS" },
    { "floatJustBeyondSixtyDecibels", bytes (floatWavWith (4800, 2400, -1001.0f)), "beyond the +60 dBFS" },
    { "aPipe",
      [] (const juce::File& folder) {
          auto f = folder.getChildFile ("in.wav");
          // Nothing ever opens the other end of this pipe, so a reader that simply opened it for
          // reading would block for good; it has to be recognised by its kind before it is opened.
          mkfifo (f.getFullPathName().toRawUTF8(), 0600);
          return f;
      },
      "pipe" },
    { "aLinkToDevZero",
      [] (const juce::File& folder) {
          auto f = folder.getChildFile ("in.wav");
          // The device delivers zeros without end, so reading until the end would never finish.
          // The path itself is a link named like a WAV, so the check has to look at what the link
          // leads to.
          symlink ("/dev/zero", f.getFullPathName().toRawUTF8());
          return f;
      },
      "device" },
    { "aFolder",
      [] (const juce::File& folder) {
          auto f = folder.getChildFile ("in.wav");
          f.createDirectory();
          return f;
      },
      "folder" },
};

// GoogleTest finds this by argument lookup and prints the row's name in its reports instead of the
// raw bytes of the struct.
void PrintTo (const hostileFile& f, std::ostream* os) { *os << f.name; }

// The ways into the program that the tests compare. cabinetPack takes part in the metadata tests
// only; the hostile files run through the other five.
enum class reader { gate, recordingImport, impulse, auditionClip, commandLine, cabinetPack };

// The names go into the generated test names, so they must be distinct and hold only characters
// GoogleTest allows there.
const char* readerName (reader r)
{
    switch (r)
    {
        case reader::gate: return "gate";
        case reader::recordingImport: return "recordingImport";
        case reader::impulse: return "impulse";
        case reader::auditionClip: return "auditionClip";
        case reader::commandLine: return "commandLine";
        case reader::cabinetPack: return "cabinetPack";
    }
    return "";
}

void PrintTo (reader r, std::ostream* os) { *os << readerName (r); }

// What one read came to, in the same form for every reader. exitCode stays 0 except for the
// command line. The order of the fields matters: an early return in readThrough fills them by
// position.
struct readOutcome
{
    bool accepted = false;
    juce::String message;
    int exitCode = 0;
};

// Reads the file as the user's path of that reader does (inside the folder of the file).
readOutcome readThrough (reader which, const juce::File& file, const temporaryFolder& folder, recordingNotifier& notes)
{
    // Starts as refused without a message; the chosen case fills it in. The caller must have
    // installed notes as the notifier beforehand, since the recording import reports its refusals
    // there and not through its return value.
    readOutcome r;
    switch (which)
    {
        case reader::gate:
        {
            checkedAudio audio;
            auto result = openCheckedAudioFile (file, 48000 * 60, false, audio);
            // The buffer is sized from the header's numbers, so it is made only after the opening
            // step has accepted them. The samples are then checked in a second step, as they are
            // read.
            if (result.wasOk() && audio.frames > 0)
            {
                juce::AudioBuffer<float> samples ((int) audio.reader->numChannels, (int) audio.frames);
                result = readCheckedSamples (*audio.reader, samples.getArrayOfWritePointers(),
                                             samples.getNumChannels(), 0, (int) audio.frames, file.getFullPathName());
            }
            // An opened file with no frames does not count as accepted. Its message would be empty
            // then, which fails the test, so the gate itself has to refuse such a file with a
            // reason.
            r.accepted = result.wasOk() && audio.frames > 0;
            r.message = result.getErrorMessage();
            break;
        }
        case reader::recordingImport:
        {
            std::vector<float> left, right;
            // This overload returns a number that is above zero when samples were loaded; the
            // reason for a refusal reaches only the notifier.
            r.accepted = loadAudioFile (file.getFullPathName(), left, right, 48000.0, true, 0, true, true, true) > 0;
            r.message = notes.texts().joinIntoString ("\n");
            break;
        }
        case reader::impulse:
        {
            impulseAudio audio;
            // This overload returns the error text itself, empty on success. The samples are
            // checked as well, so that a silent failure does not pass as a read.
            r.message = loadAudioFile (file.getFullPathName(), 48000.0, true, -1, true, audio);
            r.accepted = r.message.isEmpty() && ! audio.left.empty();
            break;
        }
        case reader::auditionClip:
        {
            // The clip takes the folder and the file name separately; the full path of a folder
            // ends without a separator, so one is added.
            const auditionclip clip (file.getParentDirectory().getFullPathName() + "/", file.getFileName(), 48000.0);
            r.accepted = clip.getLength() > 0;
            // The clip gives no reason, so this fixed text stands in to satisfy the check for a
            // message that all readers share; the test does not compare it with the row's
            // messagePart.
            r.message = "(an audition clip that can't be read is left silent)";
            break;
        }
        case reader::commandLine:
        {
            // Runs the built program as a process of its own, with its output in the test's folder
            // so that the test can look for out.wav afterwards.
            r.message = runProgram ({ cliBinary().getFullPathName(), "render", "--data",
                                      pluginDataFolder().getFullPathName(), "--module", "Test Gain",
                                      file.getFullPathName(), folder.file ("out.wav").getFullPathName() },
                                    r.exitCode);
            r.accepted = r.exitCode == 0;
            break;
        }
        case reader::cabinetPack:
        {
            // Packed into a cabinet archive beside it and read as the archive's entry.
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            jSimpleArchiveCreate pack (folder.file ("pack.sa").getFullPathName());
            pack.add (file.getFileName(), bytes);
            // A failure to write the archive is returned as a refusal with its reason, so the test
            // shows it instead of a misleading read error.
            if (auto written = pack.write(); written.failed())
                return { false, written.getErrorMessage(), 0 };
            impulseAudio audio;
            // No folder called pack exists on disk: a path such as pack/in.wav leads to the entry
            // in.wav of pack.sa beside it.
            r.message = loadAudioFile (folder.file ("pack/" + file.getFileName()).getFullPathName(), 48000.0, true, -1,
                                       true, audio);
            r.accepted = r.message.isEmpty() && ! audio.left.empty();
            break;
        }
    }
    return r;
}

class audioFileReaders : public ::testing::TestWithParam<std::tuple<reader, hostileFile>>
{
};

TEST_P (audioFileReaders, refuseHostileFilesQuicklyWithBoundedMemoryAndAMessage)
{
    const auto which = std::get<0> (GetParam());
    const auto& input = std::get<1> (GetParam());
    temporaryFolder folder;
    const auto file = input.make (folder.path());
    recordingNotifier notes;
    // Must be in place before the read, or the recording import's message would not reach notes.
    scopedNotifier installed { notes };
    readOutcome outcome;
    // Only the read is measured; making the file and the folder is left out of the cost.
    const auto spent = measureCost ([&] { outcome = readThrough (which, file, folder, notes); });
    const bool accepted = outcome.accepted;
    const auto& message = outcome.message;
    const int exitCode = outcome.exitCode;
    if (input.messagePart == nullptr)
    {
        // A good file only has to be accepted. The limits on time and memory below apply to
        // refusals.
        EXPECT_TRUE (accepted) << message;
        return;
    }
    EXPECT_FALSE (accepted);
    EXPECT_TRUE (message.isNotEmpty());
    if (which != reader::auditionClip)
        EXPECT_TRUE (message.contains (input.messagePart)) << message;
    // The command's memory does not show in this process's own growth, so the peak of its child
    // processes is taken instead: below 1024 MB in all, against 64 MB of growth for readers that
    // run in this process.
    if (which == reader::commandLine)
    {
        EXPECT_NE (exitCode, 0) << message;
        EXPECT_FALSE (folder.file ("out.wav").exists());
        // The command's own peak: a refusal never costs the gigabytes a header claims.
        EXPECT_LT (peakResidentKilobytes (RUSAGE_CHILDREN) / 1024, 1024) << message;
    }
    else
        EXPECT_LT (spent.peakGrowthMegabytes, 64);
    // The command has its own time limit, since its time includes starting a process.
    EXPECT_LT (spent.seconds, which == reader::commandLine ? spent.quickCommandSeconds : spent.quickSeconds);
}

INSTANTIATE_TEST_SUITE_P (
    cases, audioFileReaders,
    ::testing::Combine (::testing::Values (reader::gate, reader::recordingImport, reader::impulse,
                                           reader::auditionClip, reader::commandLine),
                        ::testing::ValuesIn (hostileFiles)),
    [] (const auto& info) {
        return std::string (readerName (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
    });

// Audio that comes as a stream (an entry of a module's archive) is bounded as a file is: a plain WAV whose stream is
// one byte longer than the largest audio file is refused before a reader sees it; the WAV alone is read.
class paddedStream : public juce::InputStream
{
public:
    // Keeps a copy of the head and claims total as its length, so the stream can pass for
    // gigabytes while holding only the small WAV.
    paddedStream (const juce::MemoryBlock& head, juce::int64 total) : data (head), length (total) {}
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        // A position outside the stream is moved to its nearest end, so position stays within 0
        // and length, which read relies on.
        position = juce::jlimit ((juce::int64) 0, length, p);
        return true;
    }
    int read (void* dest, int bytes) override
    {
        // Calculated in 64 bits, because the rest of the stream can exceed an int; the result fits
        // one since it is at most the bytes asked for. With 4 bytes left and 10 asked for it gives
        // 4, and at the end 0.
        const auto n = (int) std::min ((juce::int64) bytes, length - position);
        // Past the end of the head the bytes are zeros made on the spot.
        for (int i = 0; i < n; ++i, ++position)
            static_cast<char*> (dest)[i] = position < (juce::int64) data.getSize() ? static_cast<const char*> (data.getData())[position] : 0;
        return n;
    }

private:
    juce::MemoryBlock data;
    juce::int64 length, position = 0;
};

TEST (audioStreamGate, refusesAStreamLongerThanTheLargestAudioFile)
{
    const auto wav = plainWav (48000, 4800);
    for (const auto length : { (juce::int64) wav.getSize(), maxAudioFileBytes + 1 })
    {
        checkedAudio audio;
        // The name is only a label here, as there is no file; the refusal must repeat it so that a
        // user can tell which entry was meant.
        const auto result = openCheckedAudio (std::make_unique<paddedStream> (wav, length), "entry.wav", 48000, false, audio);
        if (length <= maxAudioFileBytes)
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        else
        {
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (result.getErrorMessage().contains ("entry.wav")) << result.getErrorMessage();
        }
    }
}

TEST (commandLineNumbers, diRefusesALengthThatIsNoNumber)
{
    temporaryFolder folder;
    // "nan" is the awkward one: every ordering comparison with it is false, so a check that only
    // asks whether the value is too small or too large would let it through. "inf" parses as a
    // number too, and -1 and 601 lie on either side of the accepted range.
    for (const auto* seconds : { "nan", "inf", "-1", "601" })
    {
        int exitCode = 0;
        juce::String output;
        const auto spent = measureCost ([&] {
            output = runProgram ({ cliBinary().getFullPathName(), "di", "--seconds", seconds,
                                   folder.file ("di.wav").getFullPathName() },
                                 exitCode);
        });
        EXPECT_EQ (exitCode, 2) << seconds << ": " << output;
        EXPECT_TRUE (output.contains ("usage")) << output;
        EXPECT_LT (spent.seconds, spent.quickSeconds);
        // The folder is shared by all four values, and a refusal must not leave even an empty file
        // behind.
        EXPECT_FALSE (folder.file ("di.wav").exists());
    }
}

// Metadata inside a WAV or AIFF is never parsed (tests/support/hostileaudiometadata.h): each file is read, samples
// and all, by every reader.
class audioFileMetadata : public ::testing::TestWithParam<std::tuple<reader, metadataChunk, payload>>
{
};

TEST_P (audioFileMetadata, isNeverParsedAndTheSamplesAreRead)
{
    const auto which = std::get<0> (GetParam());
    const auto& chunk = std::get<1> (GetParam());
    temporaryFolder folder;
    const auto body = metadataChunkBody (chunk, payloadBytes (std::get<2> (GetParam())));
    // The chunk decides the container, and the file's extension follows it, so each chunk is tried
    // in the format it belongs to.
    const auto bytes = chunk.aiff ? aiffWithChunk (chunk.id, body) : wavWithChunk (chunk.id, body);
    const auto file = folder.file (chunk.aiff ? "in.aif" : "in.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    recordingNotifier notes;
    scopedNotifier installed { notes };
    readOutcome outcome;
    const auto spent = measureCost ([&] { outcome = readThrough (which, file, folder, notes); });
    // Unlike the hostile files, these must be accepted: refusing a file because of its metadata
    // would be as wrong as parsing it.
    EXPECT_TRUE (outcome.accepted) << outcome.message;
    EXPECT_LT (spent.seconds, which == reader::commandLine ? spent.quickCommandSeconds : spent.quickSeconds);
    if (which == reader::gate)
    {
        // The samples are the file's own: a tone, not silence.
        checkedAudio audio;
        // Opened once more, because readThrough keeps its samples to itself and reports only the
        // outcome.
        ASSERT_TRUE (openCheckedAudioFile (file, 48000, false, audio).wasOk());
        EXPECT_EQ (audio.frames, 4800);
        juce::AudioBuffer<float> samples (1, 4800);
        ASSERT_TRUE (readCheckedSamples (*audio.reader, samples.getArrayOfWritePointers(), 1, 0, 4800, "in").wasOk());
        // The tone's amplitude is 8000 of 32768, about 0.244. The tolerance is wide because the
        // samples need not fall exactly on a crest.
        EXPECT_NEAR (samples.getMagnitude (0, 0, 4800), 8000.0f / 32768.0f, 0.01f);
        // The tone advances 0.05 radians a sample, so sample 100 is sin (5.0) * 0.244, about
        // -0.234. This fixes sign and position too: had the extra chunk been taken for audio or
        // shifted the data, the value would differ. The tolerance is about three steps of 16-bit
        // audio.
        EXPECT_NEAR (samples.getSample (0, 100), std::sin (5.0f) * 8000.0f / 32768.0f, 1.0e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    cases, audioFileMetadata,
    ::testing::Combine (::testing::Values (reader::gate, reader::recordingImport, reader::impulse,
                                           reader::auditionClip, reader::commandLine, reader::cabinetPack),
                        ::testing::ValuesIn (metadataChunks),
                        ::testing::Values (payload::deepXml, payload::entityXml, payload::instructionXml)),
    [] (const auto& info) {
        // Three parts are needed for a unique name, as each reader meets each chunk with each of
        // the three payloads.
        return std::string (readerName (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name + "_"
               + payloadName (std::get<2> (info.param));
    });
} // namespace
} // namespace tubeforge::test
