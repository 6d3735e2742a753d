/*
 * Records or loads spectra, designs a correction filter from them and runs it over the audio,
 * feeding a new filter recent input so that it starts in a settled state. buildFilter takes shared
 * copies of the profile slots, lets designFilter analyse and resample them without holding the
 * unit's lock, and gives the result to installFilter, which drops it if source or target changed
 * meanwhile. Where several locks are needed the order is buildLock, the audio path's lock, then
 * the unit's lock. processBlock and isFilterActive read the filter without locking, so a filter is
 * exchanged only with the audio path held off.
 */
#include "tonematch/matching/frequencymatcher.h"

#include "circuits/digital/digitalcommon.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/audiofileloading.h"
#include "tonematch/matching/integratedloudness.h"
#include "tonematch/matching/tmxprofilefile.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <optional>

namespace tubeforge::tonematch
{
frequencymatcher::frequencymatcher (const juce::String& unitName) : name (unitName)
{
    // The two rings get their full size here, so keepRecent can write to them on the audio thread
    // without allocating.
    for (auto& r : recent)
        r.assign ((size_t) recentLength, 0.0f);
    clearAll();
}

frequencymatcher::~frequencymatcher()
{
    filter.reset();
    reference.reset();
    target.reset();
    source.reset();
}

juce::File frequencymatcher::getProfileFolder() const
{
    // The folder follows the unit's current name, so loading and saving look elsewhere after
    // restoreFilterFromState has renamed the unit.
    return juce::File (dataFolderPath()).getChildFile ("profiles").getChildFile (name);
}

std::unique_ptr<frequencyprofile> frequencymatcher::makeTarget (double sampleRate, const juce::String& path,
                                                                const juce::String& settingsName) const
{
    auto p = std::make_unique<frequencyprofile> (settingsName.isNotEmpty() ? settingsName : name, sampleRate);
    // The constructor has not seen the path, so the file is not read here but when the profile is
    // analysed. Until then a wrong path goes unnoticed.
    p->filePath = path;
    return p;
}

void frequencymatcher::setTargetFromFile (double sampleRate, const juce::String& path, const juce::String& settingsName)
{
    const juce::ScopedLock sl (lock);
    target = makeTarget (sampleRate, path, settingsName);
}

void frequencymatcher::installFilter (std::unique_ptr<matchingFilter> next, juce::CriticalSection* audioLock,
                                      const profileSlots& builtFrom)
{
    {
        // The audio path's lock comes before the unit's lock, as in the other methods that take
        // both; the opposite order could deadlock with them. A lock handed in by the caller takes
        // the place of the unit's audioPath.
        const optionalScopedLock al (audioLock != nullptr ? audioLock : audioPath);
        const juce::ScopedLock sl (lock);
        // A filter for profiles that were replaced or cleared while it was built is not installed.
        if (source == builtFrom.source && target == builtFrom.target)
            std::swap (filter, next);
    }
    // After the swap next holds the old filter, or the refused new one. It is freed with both
    // locks released, so the audio thread does not wait for the deallocation.
    next.reset();
}

void frequencymatcher::setEnabled (bool on)
{
    const optionalScopedLock al (audioPath);
    const juce::ScopedLock sl (lock);
    // Only a real change clears the convolver; setting the same state again must not cut the tail
    // of running audio.
    if (on != enabled.load() && filter != nullptr)
    {
        filter->convolver.reset();
        // Switched on again before a block went by: the correction still hears the recent input first.
        runningCurve = 0;
    }
    enabled = on;
}

void frequencymatcher::clearTarget()
{
    // Declared before the lock, old is destroyed after it, so the profile's memory is released
    // with the lock already free.
    std::shared_ptr<frequencyprofile> old;
    const juce::ScopedLock sl (lock);
    std::swap (old, target);
}

void frequencymatcher::clearFilter()
{
    std::unique_ptr<matchingFilter> old;
    {
        const optionalScopedLock al (audioPath);
        const juce::ScopedLock sl (lock);
        std::swap (filter, old);
    }
}

void frequencymatcher::clearAll()
{
    // The old objects are declared ahead of both locks and therefore outlive them; their memory is
    // freed once the audio path can run again. The reference profile is not cleared.
    std::unique_ptr<matchingFilter> oldFilter;
    std::shared_ptr<frequencyprofile> oldSource, oldTarget;
    const optionalScopedLock al (audioPath);
    const juce::ScopedLock sl (lock);
    if (enabled.load() && filter != nullptr)
        filter->convolver.reset();
    std::swap (oldSource, source);
    std::swap (oldTarget, target);
    std::swap (oldFilter, filter);
    enabled = false;
}

void frequencymatcher::startSource (double sampleRate)
{
    std::shared_ptr<frequencyprofile> next = std::make_unique<frequencyprofile> (name, sampleRate);
    // Room is reserved up front so that appending on the audio thread need not grow the list. With
    // 10 s at 48000 and chunks of 4096, 117.19 rounds up to 118 and 2 x 118 + 2 = 238 chunks are
    // reserved.
    if (next->chunkSize > 0 && sampleRate > 0.0)
        next->reserveChunks (2 * (int) std::ceil (next->recordSeconds * sampleRate / next->chunkSize) + 2);
    const juce::ScopedLock sl (lock);
    std::swap (source, next);
}

double frequencymatcher::chunkGateOf (double silenceDb) noexcept
{
    // At -36 the gate is exp (-4.159), about 0.0156, and at 0 it is 1. From -192 down it is
    // exactly 0 instead of a tiny positive number of about 2e-10.
    return silenceDb <= -192.0 ? 0.0 : std::exp (silenceDb / 8.656);
}

std::shared_ptr<frequencyprofile> frequencymatcher::freshProfile (double sampleRate, double seconds, double gate,
                                                                   const juce::String& settingsName) const
{
    // Made (its settings read, its FFT and chunks prepared) before the unit's lock is taken: the audio thread only
    // tries that lock, and an analysis never waits for a reset.
    auto next = std::make_shared<frequencyprofile> (settingsName.isNotEmpty() ? settingsName : name, sampleRate);
    next->recordSeconds = seconds;
    next->chunkGate = gate;
    // The chunk estimate is capped at a million before the conversion to int, so a huge record
    // length cannot overflow it; the largest reservation is 2 x 1000000 + 2 chunks.
    if (next->chunkSize > 0 && sampleRate > 0.0 && seconds > 0.0)
        next->reserveChunks (2 * (int) std::ceil (std::min (seconds * sampleRate / next->chunkSize, 1.0e6)) + 2);
    return next;
}

// The pointer to member lets the three reset methods share one exchange. The lock covers nothing
// but the swap of two pointers.
void frequencymatcher::replaceSlot (std::shared_ptr<frequencyprofile> frequencymatcher::*slot,
                                    std::shared_ptr<frequencyprofile> next)
{
    {
        const juce::ScopedLock sl (lock);
        std::swap (this->*slot, next);
    }
    // next now holds the old profile: released after the lock, once no build uses it any more.
}

void frequencymatcher::resetSourceProfile (double sampleRate, double seconds, double silenceDb,
                                           const juce::String& settingsName)
{
    // freshProfile runs as an argument, thus before replaceSlot takes the lock.
    replaceSlot (&frequencymatcher::source, freshProfile (sampleRate, seconds, chunkGateOf (silenceDb), settingsName));
}

void frequencymatcher::resetTargetProfile (double sampleRate, double seconds, double silenceDb,
                                           const juce::String& settingsName)
{
    replaceSlot (&frequencymatcher::target, freshProfile (sampleRate, seconds, chunkGateOf (silenceDb), settingsName));
}

void frequencymatcher::resetReferenceProfile (double sampleRate, double seconds, const juce::String& settingsName)
{
    // The reference gets gate 0, the value chunkGateOf gives for -192 dB and below.
    replaceSlot (&frequencymatcher::reference, freshProfile (sampleRate, seconds, 0.0, settingsName));
}

void frequencymatcher::captureBlock (const float* left, const float* right, int frames) noexcept
{
    // The audio thread must not wait, so a block that arrives while another thread holds the lock
    // is left out of the recording.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked() || source == nullptr)
        return;
    // Stereo input is summed, not averaged: 0.5 on both sides is recorded as 1.0.
    for (int i = 0; i < frames; ++i)
        source->addSample (right != nullptr ? (double) left[i] + (double) right[i] : (double) left[i]);
}

bool frequencymatcher::hasSource() const
{
    const juce::ScopedLock sl (lock);
    return source != nullptr;
}

bool frequencymatcher::hasTarget() const
{
    const juce::ScopedLock sl (lock);
    return target != nullptr;
}

juce::String frequencymatcher::getTargetName() const
{
    const juce::ScopedLock sl (lock);
    // An existing filter decides the answer even if its path is empty; the target profile is asked
    // only when there is no filter.
    if (filter != nullptr)
        return filter->targetPath;
    return target != nullptr ? target->filePath : juce::String();
}

void frequencymatcher::addSourceSample (double x)
{
    const juce::ScopedLock sl (lock);
    if (source != nullptr)
        source->addSample (x);
}

double frequencymatcher::getCaptureProgress() const
{
    const juce::ScopedLock sl (lock);
    if (source == nullptr || source->chunkSize <= 0 || source->sampleRate <= 0.0)
        return 0.0;
    const double n = source->chunkSize;
    // The record length is cut to whole chunks: 10 s at 48000 with chunks of 4096 is 117 x 4096 =
    // 479232 samples, and 58 chunks plus 2048 samples make exactly 0.5. If not even one chunk
    // fits, whole is 0 and the capture counts as complete.
    const double whole = std::trunc (source->recordSeconds * source->sampleRate / n) * n;
    return whole > 0.0 ? (source->writePosition + n * source->chunkCount) / whole : 1.0;
}

bool frequencymatcher::isCaptureQuiet() const
{
    const juce::ScopedLock sl (lock);
    // getCaptureProgress locks again, which the re-entrant lock allows. Once the capture is
    // complete a quiet last chunk is no longer reported.
    return source != nullptr && source->lastChunkQuiet && getCaptureProgress() < 1.0;
}

void frequencymatcher::buildFilter (float amount, float smoothing, double sampleRate, juce::CriticalSection* audioLock,
                                    bool editor, bool reportMissing)
{
    // One build at a time; the profiles are analysed outside the unit's lock, which is taken only to read and to
    // write back the slots (so that nobody who holds the audio path's lock waits long for it).
    const std::lock_guard<std::mutex> serial (buildLock);
    // These shared pointers keep the profiles alive for the whole build, even if a reset or clear
    // empties the slots in the meantime.
    profileSlots used;
    {
        const juce::ScopedLock sl (lock);
        // After a restore from state there is a filter with a target path but no target profile.
        // The profile is made again from that path so that a new source can be matched to the same
        // target.
        if (source != nullptr && target == nullptr && filter != nullptr && filter->targetPath.isNotEmpty())
            target = makeTarget (sampleRate, filter->targetPath, {});
        used = { source, target, reference };
    }
    if (used.source == nullptr || used.target == nullptr)
    {
        // Without both profiles the present filter is removed, provided source and target are
        // still the ones looked at above.
        installFilter (nullptr, audioLock, used);
        return;
    }
    if (used.target->filePath.isNotEmpty() && ! used.target->analysed)
    {
        // A target file that cannot be read (reported by the analysis) changes nothing: the filter in use stays.
        used.target->analyze (editor, 1.0, reportMissing);
        if (! used.target->analysed)
        {
            // The failed target leaves its slot only if nobody has set another one during the
            // analysis. With the slot empty, the next build can try again from the path of the
            // filter still in use.
            const juce::ScopedLock sl (lock);
            if (target == used.target)
                target.reset();
            return;
        }
    }
    auto next = designFilter (used, amount, smoothing, sampleRate, editor, reportMissing);
    // designFilter has updated used to the resampled profiles and written the same pointers into
    // the slots, so the identity check in installFilter still passes when nobody interfered.
    installFilter (std::move (next), audioLock, used);
}

std::unique_ptr<matchingFilter> frequencymatcher::designFilter (profileSlots& used, float amount, float smoothing,
                                                                double sampleRate, bool editor, bool reportMissing)
{
    // The pointers as they were before resampling are kept, because the slots are later compared
    // with them to find out whether someone replaced a profile.
    const profileSlots original = used;
    used.source->analyze (editor, 1.0, reportMissing);
    used.target->analyze (editor, 1.0, reportMissing);
    if (used.reference != nullptr)
        used.reference->analyze (editor, 0.0, reportMissing);
    // Both spectra must agree in size and rate to be combined. With chunks of 4096 and 8192 the
    // larger size wins, and the smaller profile is resampled to 8192.
    const int n = std::max (used.source->chunkSize, used.target->chunkSize);
    auto bring = [&] (std::shared_ptr<frequencyprofile>& p) {
        // resampledTo delivers another profile and only the local pointer moves to it, so a holder
        // of the old pointer keeps the profile it had.
        if (p != nullptr && (p->chunkSize != n || p->sampleRate != sampleRate))
            p = p->resampledTo (sampleRate, n);
    };
    bring (used.source);
    bring (used.target);
    bring (used.reference);
    {
        // The slots take the profiles brought to the rate and size, unless somebody replaced them meanwhile.
        const juce::ScopedLock sl (lock);
        // Each slot is judged by itself: a source recorded anew during the build stays, while an
        // untouched target still takes its resampled version.
        auto keep = [] (std::shared_ptr<frequencyprofile>& slot, const std::shared_ptr<frequencyprofile>& was,
                        const std::shared_ptr<frequencyprofile>& now) {
            if (slot == was)
                slot = now;
        };
        keep (source, original.source, used.source);
        keep (target, original.target, used.target);
        keep (reference, original.reference, used.reference);
    }
    // A new filter, out of the audio path's sight: only its installation needs the audio path's lock.
    auto next = std::make_unique<matchingFilter> (sampleRate, nullptr, 0, sampleRate, used.target->filePath, name);
    // No audio lock is passed, since the audio path cannot reach this filter before installFilter
    // swaps it in.
    next->computeFromProfiles (used.source.get(), used.target.get(), amount, smoothing, sampleRate, nullptr);
    return next;
}

// Plays the recorded source through the filter's impulse offline and compares the loudness: -20
// before and -17 after gives +3. NaN means that no comparison was possible, so callers must test
// for it before using the number.
double frequencymatcher::levelChangeOnSourceDb()
{
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> played, response;
    double rate = 0.0;
    {
        const juce::ScopedLock sl (lock);
        if (filter == nullptr || filter->impulse.empty() || source == nullptr || ! (source->sampleRate > 0.0))
            return unknown;
        // The impulse and the samples are copied under the locks, so the slow convolution and
        // loudness measurement below run without them.
        response = filter->impulse;
        rate = filter->sampleRate > 0.0 ? filter->sampleRate : source->sampleRate;
        const juce::ScopedLock pl (source->lock);
        // At most 30 s are used, 1440000 samples at 48000. They come from the stored chunks only;
        // a chunk still being filled is not included.
        const auto most = (size_t) (30.0 * source->sampleRate);
        for (const auto& chunk : source->chunks)
            for (size_t i = 0; i < chunk->samples.size() && played.size() < most; ++i)
                played.push_back ((float) chunk->samples[i]);
        // The impulse is valid for the filter's rate alone, so a source at another rate cannot be
        // run through it.
        if (source->sampleRate != rate)
            return unknown;
    }
    if (played.empty())
        return unknown;
    // A separate convolver is used, which leaves the history of the one in the audio path
    // untouched.
    irConvolver convolver;
    irConvolver::loadOptions options;
    options.sampleRate = rate;
    options.monoMix = true;
    options.blockSize = 256;
    // Normalizing stays off, because a rescaled response would change the very level difference
    // being measured.
    options.normalizeRms = false;
    if (! convolver.setImpulse (response.data(), nullptr, (int) response.size(), options, true))
        return unknown;
    std::vector<float> corrected (played.size());
    for (size_t i = 0; i < played.size(); ++i)
        corrected[i] = convolver.processSample (played[i], 0);
    const double before = integratedLoudness (played, rate), after = integratedLoudness (corrected, rate);
    // A silent signal has no meaningful loudness, so both sides must lie above the silence limit
    // before they are subtracted.
    return before > silentLoudness && after > silentLoudness ? after - before : unknown;
}

bool frequencymatcher::isFilterActive() const
{
    const auto* f = filter.get();
    // No lock is taken, so the caller must make sure that the filter is not exchanged during the
    // call.
    return enabled.load() && f != nullptr && f->convolver.isLoaded();
}

bool frequencymatcher::processBlock (float* left, float* right, int frames) noexcept
{
    // The filter is fetched once without the unit's lock. It stays valid because the methods that
    // exchange it first take the audio path's lock, which has to be held around this call.
    auto* f = filter.get();
    if (! enabled.load() || f == nullptr || ! f->convolver.isLoaded())
    {
        // Bypassed blocks are remembered too, so a filter switched on later can be primed with
        // what was just heard.
        hearBlock (left, right, frames);
        return false;
    }
    // A different curveId means that the filter was exchanged or was idle since the last block.
    // Priming comes before keepRecent, otherwise the current block would go through the convolver
    // twice.
    if (f->curveId != runningCurve)
        primeFromRecent (*f, right != nullptr);
    // The input has to be kept before the loops below overwrite it in place.
    keepRecent (left, right, frames);
    for (int i = 0; i < frames; ++i)
        left[i] = f->convolver.processSample (left[i], 0);
    if (right != nullptr)
        for (int i = 0; i < frames; ++i)
            right[i] = f->convolver.processSample (right[i], 1);
    return true;
}

void frequencymatcher::hearBlock (const float* left, const float* right, int frames) noexcept
{
    keepRecent (left, right, frames);
    // 0 stands for no curve running, so the next active block primes its filter. This relies on
    // filters having a curveId other than 0.
    runningCurve = 0;
}

void frequencymatcher::forgetRecentInput() noexcept
{
    // With zeros in the rings the next priming runs over silence. No lock is taken, so this must
    // not run at the same time as processBlock or hearBlock.
    for (auto& r : recent)
        std::fill (r.begin(), r.end(), 0.0f);
    recentPosition = 0;
}

void frequencymatcher::keepRecent (const float* left, const float* right, int frames) noexcept
{
    if (left == nullptr || frames <= 0)
        return;
    // Only the last recentLength samples of a longer block matter.
    const int skip = std::max (frames - recentLength, 0);
    for (int c = 0; c < 2; ++c)
    {
        // Mono input fills both rings, so the second channel has a history if stereo follows.
        const float* x = (c == 0 || right == nullptr ? left : right) + skip;
        float* ring = recent[c].data();
        // In at most two runs: up to the ring's end, then from its start.
        for (int at = recentPosition, remaining = frames - skip; remaining > 0;)
        {
            // With a ring of 8, position 6 and 4 new samples, the first run writes 2 samples at 6
            // and 7 and the second writes 2 at 0 and 1.
            const int run = std::min (remaining, recentLength - at);
            std::memcpy (ring + at, x, (size_t) run * sizeof (float));
            x += run;
            remaining -= run;
            at = at + run == recentLength ? 0 : at + run;
        }
    }
    // Moved only after both channels are written, since each starts from the same position. It
    // then points at the oldest sample, the next to be overwritten: (6 + 4) % 8 = 2 in a ring of
    // 8.
    recentPosition = (int) ((recentPosition + (frames - skip)) % recentLength);
}

// The convolver restarted and then run over as much of the recent input as its response is long: its state is then
// what it would be had it run all along.
void frequencymatcher::primeFromRecent (matchingFilter& f, bool stereo) noexcept
{
    f.convolver.reset();
    // Input older than the response is long no longer affects the output, so that many samples are
    // enough. A response longer than the ring is primed with all the ring holds.
    const int count = std::clamp (f.convolver.getLength(), 0, recentLength);
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
    {
        const float* ring = recent[c].data();
        // Adding recentLength keeps the remainder from going negative. In a ring of 8 with
        // position 2 and count 5 the start is 5, and the samples at 5, 6, 7, 0 and 1 are read,
        // oldest first.
        int at = (recentPosition - count + recentLength) % recentLength;
        for (int j = 0; j < count; ++j)
        {
            // The output is dropped; the call is made only for the history it leaves in the
            // convolver.
            f.convolver.processSample (ring[at], c);
            if (++at == recentLength)
                at = 0;
        }
    }
    // Noting the curve keeps the following blocks from resetting and priming the convolver again.
    runningCurve = f.curveId;
}

void frequencymatcher::getStoredImpulse (juce::MemoryBlock& samples, double& sampleRate, juce::String& sourceText)
{
    const juce::ScopedLock sl (lock);
    if (filter == nullptr)
        return;
    // A filter at 44100 made from a 96000 response gives back the 96000 samples with that rate, so
    // saving and loading again does not add a resampling loss.
    const bool higher = filter->fullRate > filter->sampleRate && ! filter->fullRateImpulse.empty();
    const auto& ir = higher ? filter->fullRateImpulse : filter->impulse;
    samples.replaceAll (ir.data(), ir.size() * sizeof (float));
    sampleRate = std::max (filter->sampleRate, filter->fullRate);
    sourceText = filter->targetPath;
}

void frequencymatcher::restoreFilterFromState (const juce::MemoryBlock& ir, double irRate, bool on,
                                               const juce::String& targetPath, const juce::String& section)
{
    // Both locks are held from the renaming to setEnabled, so the audio path does not meet the new
    // filter with the old flag. setEnabled takes them again in the same order.
    const optionalScopedLock al (audioPath);
    const juce::ScopedLock sl (lock);
    name = section;
    const auto count = (int) (ir.getSize() / sizeof (float));
    std::vector<float> values ((size_t) count);
    if (count > 0)
        std::memcpy (values.data(), ir.getData(), (size_t) count * sizeof (float));
    // Values from a stored state can be damaged, and a single NaN would spread through the
    // convolution into the output, so it becomes 0.
    for (auto& v : values)
        if (! std::isfinite (v))
            v = 0.0f;
    filter = std::make_unique<matchingFilter> (irRate, values.data(), count, irRate, targetPath, name);
    setEnabled (on);
}

void frequencymatcher::prepareFilter (double sampleRate)
{
    const optionalScopedLock al (audioPath);
    const juce::ScopedLock sl (lock);
    if (filter == nullptr)
        return;
    const double r = filter->sampleRate;
    // At an unchanged rate the filter object is kept and only its pending impulse and history are
    // dealt with. Otherwise a new filter is made from the highest-rate impulse at hand, so that
    // repeated rate changes do not resample an already reduced one.
    if (sampleRate != r)
    {
        std::unique_ptr<matchingFilter> next;
        if (r <= 0.0)
        {
            // Without a valid rate there is nothing to resample from, so an empty filter at the
            // new rate takes over, without the target path.
            next = std::make_unique<matchingFilter> (sampleRate, nullptr, 0, sampleRate, juce::String(),
                                                     filter->matcherName);
            next->storeImpulseResampled (sampleRate, nullptr, 0, sampleRate);
        }
        else if (r < filter->fullRate && ! filter->fullRateImpulse.empty())
            next = std::make_unique<matchingFilter> (filter->fullRate, filter->fullRateImpulse.data(),
                                                     (int) filter->fullRateImpulse.size(), sampleRate,
                                                     filter->targetPath, filter->matcherName);
        else
            next = std::make_unique<matchingFilter> (r, filter->impulse.data(), (int) filter->impulse.size(),
                                                     sampleRate, filter->targetPath, filter->matcherName);
        filter = std::move (next);
    }
    if (filter->irPending)
        filter->loadConvolver();
    // Audio from before the preparation must not ring on in the newly prepared filter.
    filter->convolver.reset();
}

bool frequencymatcher::canOpenProfile (const juce::String& path)
{
    // The path comes from a stored state: only a file inside the data folder (or the factory's, through the user
    // folder's links) is looked at, never one a ".." or a link leads to elsewhere.
    juce::File inside;
    // The check precedes the lock and any look at the disk, so a refused path leads to no file
    // access through the code below.
    if (resolveStoredName (dataFolder(), path, inside).failed())
        return false;
    const juce::ScopedLock sl (lock);
    auto opens = [] (const juce::String& full) {
        if (juce::File (full).existsAsFile())
            return true;
        const juce::File f (full);
        const auto parent = f.getParentDirectory();
        // A parent that is a file is taken for an archive: for "a/b.wav" either a file "a" or a
        // file "a.sa" must exist before the entry "b.wav" is looked up in it.
        if (! parent.existsAsFile() && ! juce::File (parent.getFullPathName() + ".sa").existsAsFile())
            return false;
        auto archive = openSimpleArchive (parent.getFullPathName());
        return archive != nullptr && archive->createInputStream (f.getFileName()) != nullptr;
    };
    const auto base = dataFolderPath() + "/";
    if (opens (base + path))
        return true;
    // The second try exchanges the extension: "a/b.wav" becomes "a/b.tmxprofile", and a name
    // without a dot gets the extension added.
    const int dot = path.lastIndexOfChar ('.');
    return opens (base + (dot >= 0 ? path.substring (0, dot) : path) + ".tmxprofile");
}

bool frequencymatcher::loadSourceProfile (const juce::String& profileName, bool editor)
{
    // A name that is no plain file name, a missing file or a damaged one is reported and changes nothing.
    const auto refuse = [editor] (const juce::String& text) {
        showNotificationMessage (editor, text, jNotifier::programTitle);
        return false;
    };
    // The name becomes part of a path, so it is checked before the file object is made from it.
    if (! isSafePathId (profileName))
        return refuse (checkPathId (profileName).getErrorMessage());
    const auto file = getProfileFolder().getChildFile (profileName + ".tmxprofile");
    if (! file.existsAsFile())
        return refuse ("The TMX profile \"" + profileName + "\" does not exist.");
    double rate = 0.0;
    std::vector<double> values;
    auto opened = juce::Result::ok();
    // A profile holds at most a 64 KiB tree and 64 Ki values: anything much larger, a pipe or a device is no profile.
    auto in = openRegularFile (file, 1 << 20, opened);
    if (in == nullptr)
        return refuse ("The TMX profile \"" + profileName + "\" was not loaded. " + opened.getErrorMessage());
    if (! readTmxProfile (*in, rate, values, editor, profileName))
        return refuse ("The TMX profile \"" + profileName + "\" is damaged and was not loaded.");
    std::shared_ptr<frequencyprofile> loaded = std::make_unique<frequencyprofile> (juce::String(), rate);
    // The spectrum holds half as many values as a chunk has samples: 2048 values mean a chunk of
    // 4096. The size has to be read before the next statement moves values away.
    loaded->chunkSize = 2 * (int) values.size();
    loaded->spectrum = std::move (values);
    // There are no recorded samples behind a loaded profile, so its spectrum is marked as the
    // finished result.
    loaded->analysed = true;
    const juce::ScopedLock sl (lock);
    // Everything that can fail is done by now, so the former source is given up only for a
    // complete profile. It is released after the lock, since loaded was declared before it.
    std::swap (source, loaded);
    return true;
}

bool frequencymatcher::saveSourceProfile (const juce::String& profileName)
{
    if (! isSafePathId (profileName))
    {
        showNotificationMessage (true, checkPathId (profileName).getErrorMessage(), jNotifier::programTitle);
        return false;
    }
    // The shared pointer keeps the profile alive through analysis and writing, even if a new
    // recording replaces the source.
    std::shared_ptr<frequencyprofile> held;
    {
        const juce::ScopedLock sl (lock);
        held = source;
    }
    if (held == nullptr)
        return false;
    juce::MemoryBlock bytes;
    {
        // The analysis runs outside the unit's lock, one at a time with the builds.
        const std::lock_guard<std::mutex> serial (buildLock);
        held->analyze (false, 1.0, true);
        bytes = writeTmxProfile (held->sampleRate, held->analysed ? held->spectrum : std::vector<double>());
    }
    const auto file = getProfileFolder().getChildFile (profileName + ".tmxprofile");
    // File and bytes are captured by value, because the answer to the question below may come
    // after this method has returned.
    auto write = [file, bytes] {
        const auto written = writeFileAtomically (file, bytes);
        if (written.failed())
            jNotifier::showAlert (written.getErrorMessage(), jNotifier::programTitle);
        return written.wasOk();
    };
    if (! file.existsAsFile())
        return write();
    jNotifier::get().ask ("The TMX profile \"" + profileName + "\" already exist.", jNotifier::programTitle,
                          { "Overwrite", "Cancel" }, [write] (int answer) {
                              // Answer 0 is the first button, "Overwrite"; any other answer leaves
                              // the existing file as it is.
                              if (answer == 0)
                                  write();
                          });
    // False here means that nothing had been written when the question was put. An overwrite
    // agreed to later reports its errors through the alert in write.
    return false;
}

bool frequencymatcher::deleteFileAtPath (const juce::String& path)
{
    const juce::File file (path);
    // What counts is that no such file remains, so a missing file is a success. A folder at this
    // path also returns true and is left alone.
    return ! file.existsAsFile() || file.deleteFile();
}
} // namespace tubeforge::tonematch
