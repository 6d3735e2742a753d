#include "hosts/standalone/gigprocessor.h"

#include "gui/editor/enginegui.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"

#include <semaphore.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tubeforge
{
// Clears the gig slots that stopped playing of what they played, whenever the audio thread says one stopped.
class jAudioProcessorGigEnabled::slotCleaner : public juce::Thread
{
public:
    explicit slotCleaner (jAudioProcessorGigEnabled& p) : juce::Thread ("gig slot cleaner"), processor (p)
    {
        sem_init (&signal, 0, 0);
        startThread();
    }
    ~slotCleaner() override
    {
        signalThreadShouldExit();
        sem_post (&signal);
        waitForThreadToExit (-1);
        sem_destroy (&signal);
    }
    // From the audio thread: a semaphore post neither waits nor allocates.
    void wake() noexcept { sem_post (&signal); }
    void run() override
    {
        while (! threadShouldExit())
        {
            timespec until {};
            clock_gettime (CLOCK_REALTIME, &until);
            until.tv_sec += 1;
            sem_timedwait (&signal, &until);
            if (! threadShouldExit())
                processor.cleanStoppedSlots();
        }
    }

private:
    jAudioProcessorGigEnabled& processor;
    sem_t signal;
};

jAudioProcessorGigEnabled::jAudioProcessorGigEnabled()
{
    externalMessages.ensureSize (4096);
    positions.ensureSize (4096);
    fadeBuffer.setSize (2 * maxFading, 8192);
    gigMix.setSize (2, 8192);
    cleaner = std::make_unique<slotCleaner> (*this);
    takesTurns (getEngine());
}

jAudioProcessorGigEnabled::~jAudioProcessorGigEnabled()
{
    // No delivery waits in the turns once they go (the main engine outlives them).
    endingTurns = true;
    if (auto* main = getEngine())
        main->getParamThread().setTurns (nullptr);
    cleaner.reset();
    for (int i = 0; i < numGigSlots; ++i)
        publish (i, nullptr);
    for (auto& s : slots)
    {
        s.editor.reset();
        s = {};
    }
}

void jAudioProcessorGigEnabled::waitForAudioToLeave()
{
    // A block that started before the change may still use what was published before: wait until it has ended
    // (blocks run on the audio thread, which never waits for this one). A stopped device runs no block.
    const auto seen = blockCount.load();
    if ((seen & 1u) == 0)
        return;
    const auto giveUp = juce::Time::getMillisecondCounter() + 2000;
    while (blockCount.load() == seen && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (1);
}

void jAudioProcessorGigEnabled::takesTurns (jcEngine* engine)
{
    if (engine != nullptr)
        engine->getParamThread().setTurns (this);
}

void jAudioProcessorGigEnabled::waitForTurn (jcEngine& engine)
{
    // A waiting slot is not kept from its analyses for ever (a pedal that never rests): after a second it goes on.
    const auto giveUp = juce::Time::getMillisecondCounter() + 1000;
    while (! endingTurns.load() && ! juce::Thread::currentThreadShouldExit())
    {
        {
            const juce::ScopedLock sl (turnLock);
            auto* playing = engineOf (active.load());
            if (playing == &engine)
                return;
            jcEngine* none = nullptr;
            if ((playing == nullptr || playing->getParamThread().isIdle())
                && waitingSlotTurn.compare_exchange_strong (none, &engine))
                return;
        }
        if (juce::Time::getMillisecondCounter() > giveUp)
            return;
        juce::Thread::sleep (1);
    }
}

void jAudioProcessorGigEnabled::turnDone (jcEngine& engine)
{
    jcEngine* mine = &engine;
    waitingSlotTurn.compare_exchange_strong (mine, nullptr);
}

void jAudioProcessorGigEnabled::publish (int slot, jcEngine* engine)
{
    auto* old = live[(size_t) slot].exchange (engine);
    waitForAudioToLeave();
    {
        // A turn that found the old engine playing has looked at it by now.
        const juce::ScopedLock sl (turnLock);
    }
    if (old != nullptr && old != engine)
        retire (old);
}

void jAudioProcessorGigEnabled::retire (jcEngine* engine)
{
    auto giveUp = juce::Time::getMillisecondCounter() + 250;
    auto seen = blockCount.load();
    auto lastProgress = juce::Time::getMillisecondCounter();
    const auto fadingFrom = [this, engine] {
        for (auto& f : fadingShared)
            if (f.load() == engine)
                return true;
        return false;
    };
    while ((lastShared.load() == engine || fadingFrom()) && juce::Time::getMillisecondCounter() < giveUp)
    {
        juce::Thread::sleep (1);
        const auto now = blockCount.load();
        if (now != seen)
        {
            seen = now;
            lastProgress = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - lastProgress > 20)
            break; // no block runs: nothing is fading
    }
    retiring.store (engine);
    waitForAudioToLeave();
}

void jAudioProcessorGigEnabled::cleanStoppedSlots()
{
    const juce::ScopedLock sl (slotsLock);
    auto stopped = stoppedSlots.exchange (0);
    for (int i = 0; i < numGigSlots; ++i)
    {
        if ((stopped & (1u << i)) == 0)
            continue;
        auto* engine = slots[(size_t) i].engine.get();
        if (engine == nullptr)
            continue;
        // The slot is marked as being cleaned before it is looked at: a block that switches to it from now on
        // waits for the clear to end (see waitForCleaning), and a slot that plays again already (switched back to
        // before its turn came) keeps its state.
        const juce::ScopedLock clearing (cleaningLock);
        cleaningSlot.store (i);
        if (active.load() != i)
            engine->clearSignalState();
        cleaningSlot.store (noSlot);
    }
}

void jAudioProcessorGigEnabled::waitForCleaning (int slot) noexcept
{
    // A clear under way holds the slot's chain lock: the block would find the engine busy and play silence. It
    // waits for the clear to end instead, a short task of bounded length; the lock lends the cleaner the audio
    // thread's priority meanwhile.
    if (slot >= 0 && slot < numGigSlots && cleaningSlot.load() == slot)
    {
        const juce::ScopedLock wait (cleaningLock);
    }
}

bool jAudioProcessorGigEnabled::pushExternalMidi (const juce::uint8* data, int size, int frame) noexcept
{
    if (data == nullptr || size < 1 || size > 3)
        return false;
    const int w = externalWrite.load (std::memory_order_relaxed);
    const int next = (w + 1) % externalMidiSize;
    if (next == externalRead.load (std::memory_order_acquire))
        return false;
    juce::uint64 packed = (juce::uint64) size << 24 | (juce::uint64) (juce::uint32) std::max (0, frame) << 32;
    for (int i = 0; i < size; ++i)
        packed |= (juce::uint64) data[i] << (8 * i);
    externalMidi[(size_t) w].store (packed, std::memory_order_relaxed);
    externalWrite.store (next, std::memory_order_release);
    return true;
}

void jAudioProcessorGigEnabled::takeExternalMidi (juce::MidiBuffer& incoming, int blockFrames) noexcept
{
    externalMessages.clear();
    int r = externalRead.load (std::memory_order_relaxed);
    const int w = externalWrite.load (std::memory_order_acquire);
    while (r != w)
    {
        const auto packed = externalMidi[(size_t) r].load (std::memory_order_relaxed);
        const juce::uint8 bytes[3] { (juce::uint8) (packed & 0xff), (juce::uint8) ((packed >> 8) & 0xff),
                                     (juce::uint8) ((packed >> 16) & 0xff) };
        const int frame = (int) std::min<juce::uint64> (packed >> 32, (juce::uint64) std::max (0, blockFrames - 1));
        externalMessages.addEvent (bytes, (int) ((packed >> 24) & 0xff), frame);
        r = (r + 1) % externalMidiSize;
    }
    externalRead.store (r, std::memory_order_release);
    // The block's own messages follow (those of the port come first, as they arrived before the block).
    if (! externalMessages.isEmpty())
        externalMessages.addEvents (incoming, 0, -1, 0);
}

std::unique_ptr<juce::Component> jAudioProcessorGigEnabled::buildEditor (jcEngine* engine)
{
    if (! slotEditors || engine == nullptr)
        return nullptr;
    // A slot's editor reports through the notifier of the editor on show; it installs none of its own.
    auto* shown = jNotifier::install (nullptr);
    jNotifier::install (shown);
    auto editor = std::make_unique<jEngineGUI> (*this, *engine);
    jNotifier::install (shown);
    return editor;
}

void jAudioProcessorGigEnabled::setSlotEditorsEnabled (bool on)
{
    slotEditors = on;
    for (auto& s : slots)
    {
        if (! on)
            s.editor.reset();
        else if (s.editor == nullptr)
            s.editor = buildEditor (s.engine.get());
    }
}

juce::Component* jAudioProcessorGigEnabled::getSlotEditor (int index) const
{
    if (index == mainSlot)
        return mainEditor;
    return isSlotLoaded (index) ? slots[(size_t) index].editor.get() : nullptr;
}

jcEngine* jAudioProcessorGigEnabled::engineOf (int slot) const noexcept
{
    if (slot == mainSlot)
        return const_cast<jAudioProcessorGigEnabled*> (this)->getEngine();
    if (slot >= 0 && slot < numGigSlots)
        return live[(size_t) slot].load();
    return nullptr;
}

void jAudioProcessorGigEnabled::setRequested (int slot) noexcept
{
    requested.store (slot);
    slotChanged.store (true);
}

void jAudioProcessorGigEnabled::follow() noexcept
{
    const int r = requested.load();
    if (r != active.load())
    {
        active.store (r);
        playingGigSlot.store (r >= 0 && r < numGigSlots);
    }
}

void jAudioProcessorGigEnabled::designSections()
{
    lowShelf.setLowShelf (eqSampleRate, lsFreq, lsDb, 0.7);
    peaking.setEqualizer (eqSampleRate, eqFreq, eqDb, eqQ);
    highShelf.setHighShelf (eqSampleRate, hsFreq, hsDb, 0.7);
    for (auto* s : { &lowShelf, &peaking, &highShelf })
        s->setOutputGainDb (0.0);
}

void jAudioProcessorGigEnabled::prepareToPlay (double sampleRate, int blockSize)
{
    eqSampleRate = static_cast<float> (sampleRate);
    // A new rate prepares every engine again, the main one included.
    if (isPrepared() && sampleRate != getStoredSampleRate())
        jAudioProcessor::releaseResources();
    jAudioProcessor::prepareToPlay (sampleRate, blockSize);
    {
        const juce::ScopedLock sl (getCallbackLock());
        designSections();
    }
    preparedRate = sampleRate;
    fadeLength = std::max (1, (int) (switchFadeSeconds * sampleRate));
    if (fadeBuffer.getNumSamples() < blockSize)
    {
        fadeBuffer.setSize (2 * maxFading, blockSize);
        gigMix.setSize (2, blockSize);
    }
    {
        const juce::ScopedLock sl (slotsLock);
        for (auto& s : slots)
            if (s.engine != nullptr)
            {
                s.engine->setSampleRate (static_cast<float> (sampleRate));
                s.engine->prepare();
            }
    }
    const juce::ScopedLock sl (getCallbackLock());
    follow();
}

void jAudioProcessorGigEnabled::releaseResources()
{
    jAudioProcessor::releaseResources();
    for (auto& s : slots)
        if (s.engine != nullptr)
            s.engine->releaseResources();
}

void jAudioProcessorGigEnabled::equalise (float** channels, int numChannels, int n) noexcept
{
    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
    {
        float* x = channels[ch];
        if (x == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
            x[i] = lowShelf.processBiquad (peaking.processBiquad (highShelf.processBiquad (x[i], ch), ch), ch);
    }
}

void jAudioProcessorGigEnabled::processEngine (jcEngine* engine, float** channels, int n) noexcept
{
    engine->process (channels, channels, n);
}

void jAudioProcessorGigEnabled::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& incoming)
{
    const juce::ScopedLock sl (getCallbackLock());
    struct blockScope
    {
        std::atomic<juce::uint64>& count;
        explicit blockScope (std::atomic<juce::uint64>& c) : count (c) { ++count; }
        ~blockScope() { ++count; }
    } inside { blockCount };

    takeExternalMidi (incoming, buffer.getNumSamples());
    auto& midi = externalMessages.isEmpty() ? incoming : externalMessages;
    positions.clear();
    for (const auto event : midi)
    {
        const auto* data = event.data;
        if (event.numBytes >= 2 && (data[0] & 0xF0) == 0xC0)
        {
            const int program = data[1];
            if (program < numGigSlots && live[(size_t) program].load() != nullptr)
                setRequested (program);
        }
        // Controllers and the pitch wheel are positions (a pedal's): every engine takes them.
        else if (event.numBytes == 3 && ((data[0] & 0xF0) == 0xB0 || (data[0] & 0xF0) == 0xE0))
            positions.addEvent (data, 3, event.samplePosition);
    }
    follow();
    const int slot = active.load();
    waitForCleaning (slot);
    jcEngine* engine = engineOf (slot);
    // The playing engine takes the block's MIDI first: its analyses go before those of the others.
    if (engine != nullptr && ! midi.isEmpty())
        engine->handleMidi (midi);
    // The engines that do not play take the positions too, so that a slot comes back with its bound parameters where
    // the controllers are now (their parameter threads apply them; nothing here waits).
    if (! positions.isEmpty())
        for (int s = 0; s <= numGigSlots; ++s)
            if (auto* other = engineOf (s); other != nullptr && other != engine)
                other->handleMidi (positions);
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    float* pointers[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                         channels > 1 ? buffer.getWritePointer (1) : nullptr };
    // An engine on its way out is not touched again.
    if (auto* r = retiring.load())
    {
        for (int k = 0; k < fadingCount; ++k)
            if (fading[(size_t) k].engine == r)
                fading[(size_t) k].weight = 0.0f;
        if (lastEngine == r)
            lastEngine = nullptr;
    }
    const bool gig = slot >= 0 && slot < numGigSlots;
    if (engine != lastEngine)
    {
        // Another slot, or the slot's engine replaced: what was heard fades out over a few milliseconds while the
        // new engine fades in. A fade under way fades on as part of what was heard.
        const float g = fadingCount > 0 ? std::min (1.0f, (float) fadeDone / (float) fadeLength) : 1.0f;
        for (int k = 0; k < fadingCount; ++k)
            fading[(size_t) k].weight *= 1.0f - g;
        fadeSource previous { lastEngine, lastSlot, g };
        // The newest sources stay; the faintest leaves (a switch within a switch within a switch).
        if (fadingCount == maxFading)
        {
            const int faintest = fading[0].weight <= fading[1].weight ? 0 : 1;
            endFade (fading[(size_t) faintest].slot);
            fading[(size_t) faintest] = fading[(size_t) (1 - faintest)];
            fadingCount = 1;
        }
        if (previous.engine != nullptr)
            fading[(size_t) fadingCount++] = previous;
        // Back to an engine that is still fading out (a quick switch back): it is one source, rising from its share.
        selfWeight = 0.0f;
        for (int k = fadingCount; --k >= 0;)
            if (fading[(size_t) k].engine == engine)
            {
                selfWeight += fading[(size_t) k].weight;
                for (int j = k; j + 1 < fadingCount; ++j)
                    fading[(size_t) j] = fading[(size_t) j + 1];
                --fadingCount;
            }
        fadeDone = 0;
        // Its changes glide again from now on (they took effect at once while it did not play).
        if (engine != nullptr)
            engine->setHeard (true);
    }
    lastEngine = engine;
    lastSlot = slot;
    // The fading sources are shared before the playing one, so that an engine going from playing to fading is seen
    // in one of them at every moment: one seen in neither is retired, and would leave its fade at once.
    for (int k = 0; k < maxFading; ++k)
        fadingShared[(size_t) k].store (k < fadingCount ? fading[(size_t) k].engine : nullptr);
    lastShared.store (engine);

    const int chs = std::min (channels, 2);
    const bool crossfade = (fadingCount > 0 || selfWeight > 0.0f) && fadeDone < fadeLength && n > 0
                           && n <= fadeBuffer.getNumSamples();
    bool anyGig = gig;
    if (crossfade)
    {
        // What played before goes on for the fade, each engine on a copy of the input.
        for (int k = 0; k < fadingCount; ++k)
        {
            const auto& f = fading[(size_t) k];
            float* copy[2] { nullptr, nullptr };
            for (int ch = 0; ch < chs; ++ch)
            {
                copy[ch] = fadeBuffer.getWritePointer (2 * k + ch);
                std::copy (pointers[ch], pointers[ch] + n, copy[ch]);
            }
            if (f.engine != nullptr && f.weight > 0.0f)
                processEngine (f.engine, copy, n);
            else
                for (int ch = 0; ch < chs; ++ch)
                    std::fill (copy[ch], copy[ch] + n, 0.0f);
            anyGig = anyGig || (f.slot >= 0 && f.slot < numGigSlots);
        }
    }
    // The new engine starts from rest: its input rises with the fade as its output does, each by the square root of
    // the fade (so that a rig that only scales its input still rises on the straight line). An amplifier at rest cut
    // in on a full input steps further on its first edge than it ever does while it plays.
    const bool fromRest = crossfade && selfWeight <= 0.0f;
    if (fromRest)
        for (int ch = 0; ch < chs; ++ch)
            for (int i = 0; i < n; ++i)
                pointers[ch][i] *= std::sqrt (std::min (1.0f, (float) (fadeDone + i + 1) / (float) fadeLength));
    if (engine != nullptr)
        processEngine (engine, pointers, n);
    else
    {
        // No engine to play (a slot being emptied): the fade goes to silence.
        for (int ch = 0; ch < chs; ++ch)
            if (pointers[ch] != nullptr)
                std::fill (pointers[ch], pointers[ch] + n, 0.0f);
    }
    if (crossfade)
    {
        // The mix: the new engine rising, what was heard falling. The equaliser is linear: it runs once, on the sum
        // of the gig slots' shares, and the main engine's share passes it by.
        for (int ch = 0; ch < chs; ++ch)
        {
            float* out = pointers[ch];
            float* g = gigMix.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const float ramp = std::min (1.0f, (float) (fadeDone + i + 1) / (float) fadeLength);
                const float rise = fromRest ? std::sqrt (ramp) : ramp + selfWeight * (1.0f - ramp);
                float main = gig ? 0.0f : out[i] * rise, gigShare = gig ? out[i] * rise : 0.0f;
                for (int k = 0; k < fadingCount; ++k)
                {
                    const auto& f = fading[(size_t) k];
                    const float v = fadeBuffer.getReadPointer (2 * k + ch)[i] * f.weight * (1.0f - ramp);
                    if (f.slot >= 0 && f.slot < numGigSlots)
                        gigShare += v;
                    else
                        main += v;
                }
                out[i] = main;
                g[i] = gigShare;
            }
        }
        if (anyGig)
        {
            float* shares[2] { gigMix.getWritePointer (0), chs > 1 ? gigMix.getWritePointer (1) : nullptr };
            equalise (shares, chs, n);
            for (int ch = 0; ch < chs; ++ch)
                juce::FloatVectorOperations::add (pointers[ch], shares[ch], n);
        }
        fadeDone += n;
        if (fadeDone >= fadeLength)
            finishFading (slot);
    }
    else
    {
        if (gig && n > 0)
            equalise (pointers, chs, n);
        finishFading (slot);
    }
}

void jAudioProcessorGigEnabled::finishFading (int playing) noexcept
{
    selfWeight = 0.0f;
    for (int k = 0; k < fadingCount; ++k)
        if (fading[(size_t) k].slot != playing)
        {
            // No longer heard: what its controllers change meanwhile is in place when it plays again.
            if (auto* e = fading[(size_t) k].engine; e != nullptr && e != lastEngine)
                e->setHeard (false);
            endFade (fading[(size_t) k].slot);
        }
    fadingCount = 0;
    for (auto& f : fadingShared)
        f.store (nullptr);
}

void jAudioProcessorGigEnabled::endFade (int slot) noexcept
{
    // A gig slot that stopped playing gets its clean state back, off this thread.
    if (slot < 0 || slot >= numGigSlots)
        return;
    stoppedSlots.fetch_or (1u << slot);
    if (cleaner != nullptr)
        cleaner->wake();
}

void jAudioProcessorGigEnabled::selectSlot (int index)
{
    if (! isSlotLoaded (index))
        return;
    if (active.load() != index)
    {
        const int r = requested.load();
        previousSlot = r >= 0 && r < numGigSlots ? r : noSlot;
    }
    setRequested (index);
}

void jAudioProcessorGigEnabled::selectMainEngine()
{
    // The main engine plays from the next block on, after a crossfade as every switch.
    setRequested (mainSlot);
}

std::unique_ptr<jcEngine> jAudioProcessorGigEnabled::buildEngine (const juce::String& bankId,
                                                                  const juce::String& presetId)
{
    bankentry bank;
    presetentry preset;
    if (! findPreset (bankId, presetId, bank, preset))
        return nullptr;
    std::unique_ptr<jcEngine> engine (createEngine (this));
    // It waits until a switch plays it, and its analyses take their turn.
    engine->setHeard (false);
    takesTurns (engine.get());
    const double rate = getStoredSampleRate() > 0.0 ? getStoredSampleRate() : 44100.0;
    engine->setSampleRate (static_cast<float> (rate));
    engine->prepare();
    if (! engine->loadPreset (bankId, presetId))
        return nullptr;
    engine->getParamThread().drainQueue();
    return engine;
}

bool jAudioProcessorGigEnabled::loadSlot (int index, const juce::String& bankId, const juce::String& presetId)
{
    if (index < 0 || index >= numGigSlots)
        return false;
    // Built and loaded while the current engines play; the audio thread waits only for the swap.
    auto engine = buildEngine (bankId, presetId);
    auto editor = buildEditor (engine.get());
    std::unique_ptr<jcEngine> old;
    std::unique_ptr<juce::Component> oldEditor; // deleted before the old engine, after the swap
    {
        const juce::ScopedLock sl (slotsLock);
        auto& s = slots[(size_t) index];
        if (engine == nullptr && (active.load() == index || requested.load() == index))
            setRequested (mainSlot); // the playing slot could not be filled: the main engine plays on
        else if (requested.load() == index)
            setRequested (index); // the window shows the new engine's editor
        // The new engine (or none) is published; the old one goes once no block can use it any more.
        publish (index, engine.get());
        oldEditor = std::move (s.editor);
        old = std::move (s.engine);
        s.engine = std::move (engine);
        s.editor = std::move (editor);
        s.bankId = s.engine != nullptr ? bankId : juce::String();
        s.presetId = s.engine != nullptr ? presetId : juce::String();
    }
    return slots[(size_t) index].engine != nullptr;
}

void jAudioProcessorGigEnabled::clearSlot (int index)
{
    if (index < 0 || index >= numGigSlots)
        return;
    std::unique_ptr<jcEngine> old;
    std::unique_ptr<juce::Component> oldEditor;
    {
        const juce::ScopedLock sl (slotsLock);
        setRequested (requested.load() == index ? mainSlot : requested.load());
        publish (index, nullptr);
        auto& s = slots[(size_t) index];
        oldEditor = std::move (s.editor);
        old = std::move (s.engine);
        s.bankId.clear();
        s.presetId.clear();
    }
}

void jAudioProcessorGigEnabled::preparePreviousSlot()
{
    if (previousSlot < 0)
        return;
    const int r = requested.load();
    const int requestedGig = r >= 0 && r < numGigSlots ? r : noSlot;
    if (requestedGig == previousSlot)
    {
        slotChanged.store (true);
        return;
    }
    // Every slot is prepared at the stream's rate already (a new rate prepares them all again): what the slot left
    // needs for a clean start is its signal state cleared, which the cleaner gives it off the audio path and without
    // analyses. Its engine never turns busy for it, so a switch back meanwhile plays it at once and a controller
    // sent meanwhile is taken.
    stoppedSlots.fetch_or (1u << previousSlot);
    if (cleaner != nullptr)
        cleaner->wake();
    previousSlot = noSlot;
}

int jAudioProcessorGigEnabled::getSlotChangeCount (int index) const
{
    if ((unsigned) index >= (unsigned) numGigSlots || slots[(size_t) index].engine == nullptr)
        return -1;
    return slots[(size_t) index].engine->getPresetChangeCounter();
}

bool jAudioProcessorGigEnabled::isSlotLoaded (int index) const
{
    return index >= 0 && index < numGigSlots && slots[(size_t) index].engine != nullptr;
}

juce::String jAudioProcessorGigEnabled::getSlotBankId (int index) const
{
    return isSlotLoaded (index) ? slots[(size_t) index].bankId : juce::String();
}

juce::String jAudioProcessorGigEnabled::getSlotPresetId (int index) const
{
    return isSlotLoaded (index) ? slots[(size_t) index].presetId : juce::String();
}

jcEngine* jAudioProcessorGigEnabled::getSlotEngine (int index) const
{
    return isSlotLoaded (index) ? slots[(size_t) index].engine.get() : nullptr;
}
} // namespace tubeforge
