/*
 * Keeps the profiles of one matching unit and turns source and target into a convolution filter
 * that processBlock runs over the audio. A source is recorded through startSource and
 * addSourceSample, a target is only named by setTargetFromFile, and buildFilter analyses both and
 * hands them to the filter. A filter can also come from a saved impulse through
 * restoreFilterFromState, after which prepareFilter fits it to the running rate and loads a
 * pending impulse. Profiles and filter are changed under the re-entrant lock, while processBlock
 * and isFilterActive read the filter without it.
 */
#include "tonematch/frequencymatcher.h"

#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge::tonematch
{
frequencymatcher::frequencymatcher (const juce::String& unitName) : name (unitName)
{
    // Inside a constructor the virtual call reaches this class's clearAll, even when a derived
    // unit is being built.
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
    // The folder follows the unit's current name, so it changes when restoreFilterFromState
    // renames the unit.
    return juce::File (dataFolderPath()).getChildFile ("profiles").getChildFile (name);
}

std::unique_ptr<frequencyprofile> frequencymatcher::makeTarget (double sampleRate, const juce::String& path,
                                                                const juce::String& settingsName) const
{
    // Only the path is noted here. An empty settingsName falls back to the unit's own name.
    auto p = std::make_unique<frequencyprofile> (settingsName.isNotEmpty() ? settingsName : name, sampleRate);
    p->filePath = path;
    return p;
}

void frequencymatcher::setTargetFromFile (double sampleRate, const juce::String& path, const juce::String& settingsName)
{
    const juce::ScopedLock sl (lock);
    target = makeTarget (sampleRate, path, settingsName);
}

void frequencymatcher::setEnabled (bool on)
{
    const juce::ScopedLock sl (lock);
    // A repeated call with the same state leaves the convolver's history alone. When switching on,
    // the reset comes before the flag is set, so the first filtered block carries no tail of
    // earlier audio.
    if (on != enabled.load() && filter != nullptr)
        filter->convolver.reset();
    enabled = on;
}

void frequencymatcher::clearTarget()
{
    const juce::ScopedLock sl (lock);
    target.reset();
}

void frequencymatcher::clearFilter()
{
    const juce::ScopedLock sl (lock);
    filter.reset();
}

void frequencymatcher::clearAll()
{
    // The reference profile and the unit's name survive this call.
    const juce::ScopedLock sl (lock);
    source.reset();
    target.reset();
    filter.reset();
    enabled = false;
}

void frequencymatcher::startSource (double sampleRate)
{
    const juce::ScopedLock sl (lock);
    source = std::make_unique<frequencyprofile> (name, sampleRate);
}

void frequencymatcher::addSourceSample (double x)
{
    // The lock is taken for each sample, so startSource cannot replace the profile in the middle
    // of an append.
    const juce::ScopedLock sl (lock);
    if (source != nullptr)
        source->addSample (x);
}

double frequencymatcher::getRecordingProgress() const
{
    const juce::ScopedLock sl (lock);
    if (source == nullptr || source->chunkSize <= 0 || source->sampleRate <= 0.0)
        return 0.0;
    const double n = source->chunkSize;
    // Only whole chunks count. With 10 s at 48000 and chunks of 4096, whole is 117 x 4096 =
    // 479232, and 58 chunks plus 2048 samples give 239616 / 479232 = 0.5. A record length shorter
    // than one chunk makes whole 0 and reports 1.0.
    const double whole = std::trunc (source->recordSeconds * source->sampleRate / n) * n;
    return whole > 0.0 ? (source->writePosition + n * source->chunkCount) / whole : 1.0;
}

void frequencymatcher::buildFilter (float amount, float smoothing, double sampleRate, juce::CriticalSection* audioLock,
                                    bool editor, bool reportMissing)
{
    const juce::ScopedLock sl (lock);
    if (source == nullptr)
    {
        filter.reset();
        return;
    }
    // A filter restored from a saved state brings a target path but no target profile, so the
    // profile is made again from that path and can be analysed below.
    if (target == nullptr && filter != nullptr && filter->targetPath.isNotEmpty())
        target = makeTarget (sampleRate, filter->targetPath, {});
    if (target == nullptr)
    {
        filter.reset();
        return;
    }
    source->analyze (editor, 1.0, reportMissing);
    target->analyze (editor, 1.0, reportMissing);
    if (reference != nullptr)
        reference->analyze (editor, 0.0, reportMissing);
    // Both spectra must have the same size and rate before they are combined. With chunks of 4096
    // and 8192, n is 8192 and the smaller profile is replaced by a resampled one; a profile that
    // already fits is kept.
    const int n = std::max (source->chunkSize, target->chunkSize);
    auto bring = [&] (std::unique_ptr<frequencyprofile>& p) {
        if (p != nullptr && (p->chunkSize != n || p->sampleRate != sampleRate))
            p = p->resampledTo (sampleRate, n);
    };
    bring (source);
    bring (target);
    bring (reference);
    if (filter == nullptr)
        filter = std::make_unique<matchingfilter> (sampleRate, nullptr, 0, sampleRate, target->filePath, name);
    // The filter object is recomputed in place rather than exchanged, so the audio lock goes along
    // for a filter the audio path may be running.
    filter->computeFromProfiles (source.get(), target.get(), amount, smoothing, sampleRate, audioLock);
}

bool frequencymatcher::isFilterActive() const
{
    const auto* f = filter.get();
    return enabled.load() && f != nullptr && f->convolver.isLoaded();
}

void frequencymatcher::processBlock (float* left, float* right, int frames) noexcept
{
    // The filter is fetched once without the lock, so it must not be replaced or deleted until the
    // block is done.
    auto* f = filter.get();
    if (! enabled.load() || f == nullptr || ! f->convolver.isLoaded())
        return;
    // Each side has its own convolver channel, 0 and 1, so the histories do not mix. A null right
    // means mono.
    for (int i = 0; i < frames; ++i)
        left[i] = f->convolver.processSample (left[i], 0);
    if (right != nullptr)
        for (int i = 0; i < frames; ++i)
            right[i] = f->convolver.processSample (right[i], 1);
}

void frequencymatcher::getStoredImpulse (juce::MemoryBlock& samples, double& sampleRate, juce::String& sourceText)
{
    const juce::ScopedLock sl (lock);
    // Without a filter the three outputs keep what the caller put in them.
    if (filter == nullptr)
        return;
    const bool higher = filter->fullRate > filter->sampleRate && ! filter->fullRateImpulse.empty();
    const auto& ir = higher ? filter->fullRateImpulse : filter->impulse;
    samples.replaceAll (ir.data(), ir.size() * sizeof (float));
    sampleRate = std::max (filter->sampleRate, filter->fullRate);
    sourceText = filter->targetPath;
}

void frequencymatcher::restoreFilterFromState (const juce::MemoryBlock& ir, double irRate, bool on,
                                               const juce::String& targetPath, const juce::String& section)
{
    const juce::ScopedLock sl (lock);
    name = section;
    // Bytes beyond the last whole float are ignored.
    const auto count = (int) (ir.getSize() / sizeof (float));
    std::vector<float> values ((size_t) count);
    if (count > 0)
        std::memcpy (values.data(), ir.getData(), (size_t) count * sizeof (float));
    // One NaN or infinity in the impulse would spread to every output sample it is convolved with,
    // so such values become 0.
    for (auto& v : values)
        if (! std::isfinite (v))
            v = 0.0f;
    filter = std::make_unique<matchingfilter> (irRate, values.data(), count, irRate, targetPath, name);
    // setEnabled takes the lock again, which works because juce::CriticalSection is re-entrant.
    setEnabled (on);
}

void frequencymatcher::prepareFilter (double sampleRate)
{
    const juce::ScopedLock sl (lock);
    if (filter == nullptr)
        return;
    const double r = filter->sampleRate;
    if (sampleRate != r)
    {
        std::unique_ptr<matchingfilter> next;
        // A filter without a valid rate has nothing to resample, so an empty one at the new rate
        // takes its place and the target path is dropped.
        if (r <= 0.0)
        {
            next = std::make_unique<matchingfilter> (sampleRate, nullptr, 0, sampleRate, juce::String(),
                                                     filter->matcherName);
            next->storeImpulseResampled (sampleRate, nullptr, 0, sampleRate);
        }
        else if (r < filter->fullRate && ! filter->fullRateImpulse.empty())
            next = std::make_unique<matchingfilter> (filter->fullRate, filter->fullRateImpulse.data(),
                                                     (int) filter->fullRateImpulse.size(), sampleRate,
                                                     filter->targetPath, filter->matcherName);
        else
            next = std::make_unique<matchingfilter> (r, filter->impulse.data(), (int) filter->impulse.size(),
                                                     sampleRate, filter->targetPath, filter->matcherName);
        filter = std::move (next);
    }
    // The impulse is loaded only after the rate is settled, since a filter exchanged above may
    // have a pending one of its own.
    if (filter->irPending)
        filter->loadConvolver();
    filter->convolver.reset();
}

bool frequencymatcher::canOpenProfile (const juce::String& path)
{
    const juce::ScopedLock sl (lock);
    auto opens = [] (const juce::String& full) {
        if (juce::File (full).existsAsFile())
            return true;
        const juce::File f (full);
        const auto parent = f.getParentDirectory();
        // The parent may itself be an archive: for "a/b.wav" either a file "a" or a file "a.sa"
        // must exist, and the entry "b.wav" is then looked up inside.
        if (! parent.existsAsFile() && ! juce::File (parent.getFullPathName() + ".sa").existsAsFile())
            return false;
        auto archive = openSimpleArchive (parent.getFullPathName());
        return archive != nullptr && archive->createInputStream (f.getFileName()) != nullptr;
    };
    const auto base = dataFolderPath() + "/";
    if (opens (base + path))
        return true;
    // The second try exchanges the extension: "a/b.wav" is looked for as "a/b.tmxprofile", and a
    // name without a dot just gets the extension added.
    const int dot = path.lastIndexOfChar ('.');
    return opens (base + (dot >= 0 ? path.substring (0, dot) : path) + ".tmxprofile");
}
} // namespace tubeforge::tonematch
