// The test-tone file, recording import and A/B clip of the amplifier profiler.

#include "tonematch/profiler/profilerfiles.h"

#include "platform/datafolder.h"
#include "storage/audiofilegate.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/audiofileloading.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
// Every exit before the final commit leaves without calling writer.commit(), so a failed write
// comes back as a failure result rather than a finished file.
juce::Result writeMonoWav (const juce::File& target, const clip& samples, double rate, int bits)
{
    const auto file = target.withFileExtension ("wav");
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Could not create the folder of " + file.getFullPathName());
    atomicFileWriter writer (file);
    {
        // This inner scope has to end before the commit: destroying the JUCE writer completes the
        // WAV header and releases the stream, and only then is the file whole.
        juce::WavAudioFormat wav;
        auto stream = writer.createForwardingStream();
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (stream.get(), rate, 1, (unsigned int) bits, {}, 0));
        if (w == nullptr)
            return juce::Result::fail ("Could not write " + file.getFullPathName());
        // The writer owns the stream once its creation has succeeded, so the unique_ptr lets go
        // here to avoid a double delete. After a null writer the unique_ptr still owns the stream
        // and frees it.
        stream.release();
        const float* channels[] = { samples.data(), nullptr };
        // An empty clip skips the sample write and still yields a WAV file, one without samples.
        if (! samples.empty() && ! w->writeFromFloatArrays (channels, 1, (int) samples.size()))
            return juce::Result::fail ("Could not write " + file.getFullPathName());
    }
    return writer.commit();
}

juce::File profilerTemplate (const juce::String& name)
{
    return dataFolderLocation::get().getChildFile ("profiles/tmx2_templates").getChildFile (name);
}

clip loadTemplate (const juce::File& file, double rate, bool reportMissing)
{
    std::vector<float> left, right;
    const int n = loadAudioFile (file.getFullPathName(), left, right, rate, true, 0, false, reportMissing, true);
    // A negative count becomes 0, so a failed load returns an empty clip and callers need no
    // separate error path.
    left.resize ((size_t) std::max (0, n));
    return left;
}

testToneTemplates loadTestToneTemplates (bool reportMissing)
{
    return { loadTemplate (profilerTemplate ("lp_both_pu_short.opus"), testToneRate, reportMissing),
             loadTemplate (profilerTemplate ("dist_demo.opus"), testToneRate, reportMissing) };
}

clip buildTestToneSequence (const testToneTemplates& templates)
{
    // The templates arrive const, so the scaling and trimming work on copies.
    clip guitar = templates.guitar, demo = templates.distortionDemo;
    peakNormalise (guitar);
    peakNormalise (demo);
    // 9600 samples are 200 ms at the 48 kHz of testToneRate.
    trimToThreshold (demo, clipTrimThreshold, 9600, 9600);
    const clip silence ((size_t) testToneSilence, 0.0f);
    // The sections are pointers, so the guitar can appear twice without another copy. The clips
    // they point to must stay alive and unchanged until the sequence is assembled.
    const clip* sections[9];
    clip markers[5];
    for (int i = 0; i < 5; ++i)
        markers[i] = makeMarkerTone (markerFrequencies[i], testToneRate);
    sections[0] = &markers[0];
    sections[1] = &silence;
    sections[2] = &markers[1];
    sections[3] = &guitar;
    sections[4] = &markers[2];
    sections[5] = &guitar;
    sections[6] = &markers[3];
    sections[7] = &demo;
    sections[8] = &markers[4];
    size_t total = 0;
    for (auto* s : sections)
        total += s->size();
    // The length is summed first and the buffer allocated once. Sections then follow each other
    // without overlap: the second marker starts at the first marker's length plus 144000 samples.
    clip out (total, 0.0f);
    size_t at = 0;
    for (auto* s : sections)
    {
        for (size_t i = 0; i < s->size(); ++i)
            out[at + i] += (*s)[i];
        at += s->size();
    }
    return out;
}

juce::Result saveTestToneFile (const juce::File& target, const testToneTemplates& templates)
{
    return writeMonoWav (target, buildTestToneSequence (templates), testToneRate, 24);
}

juce::Result importRecording (const juce::File& file, double rate, clip& out)
{
    // Cleared before the first check, so each failure below returns with an empty clip.
    out.clear();
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (! (rate > 0.0))
        return juce::Result::fail ("The target sample rate is unknown so the sequence can't start.");
    if (! file.existsAsFile())
        return juce::Result::fail ("Could not load file " + file.getFullPathName()
                                   + "\n\nPlease check file permissions or path.");
    std::vector<float> left, right;
    const int n = loadAudioFile (file.getFullPathName(), left, right, rate, true, 0, false, false, true);
    if (n <= 0)
        return juce::Result::fail ("Could not read the recording " + file.getFullPathName()
                                   + ": it is damaged or not an audio file.");
    left.resize ((size_t) n);
    // This must come before the normalisation, where a NaN or infinite sample could spoil the
    // scaling of the whole clip.
    for (float v : left)
        if (! std::isfinite (v))
            return juce::Result::fail ("The recording " + file.getFullPathName() + " holds invalid samples.");
    // A factor of 1.0f alone does not refuse the file, as a recording may already be at full
    // level; it must also hold no sample other than zero.
    if (peakNormalise (left) == 1.0f && std::none_of (left.begin(), left.end(), [] (float v) { return v != 0.0f; }))
        return juce::Result::fail ("Difficulties reading audio file. Not enough samples above threshold volume.");
    trimToThreshold (left, clipTrimThreshold, (int) (rate / 20), (int) (rate / 20));
    out = std::move (left);
    return juce::Result::ok();
}

clip demoExcerpt (const clip& recording, double rate)
{
    const int r = (int) rate;
    const int n = std::min ((int) (10.0 * rate), (int) recording.size());
    clip out (recording.begin(), recording.begin() + std::max (0, n));
    if ((int) recording.size() > n && r > 0)
    {
        const int fadeStart = std::max (0, n - r);
        // At 48000 Hz a longer recording gives n = 480000 and a fade from sample 432000, where the
        // factor is 47999/48000, down to exactly 0 at sample 479999.
        for (int i = fadeStart; i < n; ++i)
            out[(size_t) i] *= (float) (n - 1 - i) / (float) r;
    }
    return out;
}

clip buildDemoClip (const clip& firstLabel, clip& original, bool hardwareRoute, const clip& modelledLabel,
                    clip& modelled, double rate)
{
    const int fadeIn = (int) (rate / 100), fadeOut = (int) (rate / 10);
    clip first = firstLabel, second = modelledLabel;
    normalizeRms (first, 0.0f);
    normalizeRms (original, 0.0f);
    normalizeRms (second, 0.0f);
    normalizeRms (modelled, 0.0f);
    clip out (first.size() + original.size() + second.size() + modelled.size(), 0.0f);
    int at = 0;
    auto add = [&] (const clip& part, int in) {
        // Both fades are capped at the part's length: at 48000 Hz a label of 3000 samples fades
        // out over 3000 instead of 4800. An empty part adds nothing and leaves the position where
        // it was.
        mixWithFades (out, part.data(), (int) part.size(), 0, at, std::min (in, (int) part.size()),
                      std::min (fadeOut, (int) part.size()));
        at += (int) part.size();
    };
    add (first, fadeIn);
    add (original, hardwareRoute ? (int) (rate / 10) : fadeIn);
    add (second, fadeIn);
    add (modelled, fadeIn);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::abs (v));
    // One gain for the whole clip keeps the parts' levels relative to each other; a peak of 2.5
    // gives a gain of 0.36. A silent clip is skipped, which avoids dividing by zero.
    if (peak > 0.0f)
        for (auto& v : out)
            v *= 0.9f / peak;
    return out;
}

juce::String demoClipName (int passCount) { return "tmx_profiler_" + juce::String (passCount) + ".wav"; }

juce::Result saveDemoClipAs (const juce::File& clipFile, const juce::File& chosen)
{
    const auto target = chosen.withFileExtension ("wav");
    // The check runs on the name after the extension is replaced, so it covers the name that is
    // really written: "take.mp3" is checked as "take.wav".
    if (auto r = checkPathId (target.getFileName()); r.failed())
        return r;
    juce::MemoryBlock bytes;
    // The clip is in memory as a whole before the target is touched, so choosing the clip's own
    // file as the target still works. An empty file fails like an unreadable one.
    if (readRegularFile (clipFile, maxAudioFileBytes, bytes).failed() || bytes.getSize() == 0)
        return juce::Result::fail ("Could not load file " + clipFile.getFullPathName()
                                   + "\n\nPlease check file permissions or path.");
    return writeFileAtomically (target, bytes);
}
} // namespace tubeforge::tonematch
