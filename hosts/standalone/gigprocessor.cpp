#include "hosts/standalone/gigprocessor.h"

#include "gui/editor/enginegui.h"
#include "hosts/standalone/gigvalues.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"

#include <cmath>

namespace tubeforge
{
const char* const jAudioProcessorGigEnabled::valueNames[7] = { "m_ls_freq", "m_ls_db",   "m_eq0_freq", "m_eq0_db",
                                                               "m_eq0_q",   "m_hs_freq", "m_hs_db" };

jAudioProcessorGigEnabled::scopedSuspension::scopedSuspension (jAudioProcessorGigEnabled& p) : processor (p)
{
    const juce::ScopedLock sl (processor.suspensionLock);
    if (++processor.suspensionCount > 0 && ! processor.isSuspended())
        processor.suspendProcessing (true);
}

jAudioProcessorGigEnabled::scopedSuspension::~scopedSuspension()
{
    const juce::ScopedLock sl (processor.suspensionLock);
    processor.suspensionCount = std::max (processor.suspensionCount - 1, 0);
    if (processor.suspensionCount <= 0 && processor.isSuspended())
        processor.suspendProcessing (false);
}

jAudioProcessorGigEnabled::jAudioProcessorGigEnabled() = default;

jAudioProcessorGigEnabled::~jAudioProcessorGigEnabled()
{
    const scopedSuspension hold (*this);
    for (auto& s : slots)
    {
        s.editor.reset();
        s = {};
    }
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
        return slots[(size_t) slot].engine.get();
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
    for (auto& s : slots)
        if (s.engine != nullptr)
        {
            s.engine->setSampleRate (static_cast<float> (sampleRate));
            s.engine->prepare();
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

void jAudioProcessorGigEnabled::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (getCallbackLock());
    for (const auto event : midi)
    {
        const auto* data = event.data;
        if (event.numBytes >= 2 && (data[0] & 0xF0) == 0xC0)
        {
            const int program = data[1];
            if (program < numGigSlots && slots[(size_t) program].engine != nullptr)
                setRequested (program);
        }
    }
    follow();
    jcEngine* engine = engineOf (active.load());
    if (engine == nullptr)
    {
        // A slot being rebuilt or emptied plays silence, never the dry input.
        buffer.clear();
        return;
    }
    if (! midi.isEmpty())
        engine->handleMidi (midi);
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    float* pointers[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                         channels > 1 ? buffer.getWritePointer (1) : nullptr };
    engine->process (pointers, pointers, n);
    if (! playingGigSlot.load() || n == 0)
        return;
    for (int ch = 0; ch < std::min (channels, 2); ++ch)
    {
        float* x = pointers[ch];
        for (int i = 0; i < n; ++i)
            x[i] = lowShelf.processBiquad (peaking.processBiquad (highShelf.processBiquad (x[i], ch), ch), ch);
    }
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
    const scopedSuspension hold (*this);
    setRequested (mainSlot);
    active.store (mainSlot);
    playingGigSlot.store (false);
}

std::unique_ptr<jcEngine> jAudioProcessorGigEnabled::buildEngine (const juce::String& bankId,
                                                                  const juce::String& presetId)
{
    bankentry bank;
    presetentry preset;
    if (! findPreset (bankId, presetId, bank, preset))
        return nullptr;
    std::unique_ptr<jcEngine> engine (createEngine (this));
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
        const scopedSuspension hold (*this);
        auto& s = slots[(size_t) index];
        oldEditor = std::move (s.editor);
        old = std::move (s.engine);
        s.engine = std::move (engine);
        s.editor = std::move (editor);
        s.bankId = s.engine != nullptr ? bankId : juce::String();
        s.presetId = s.engine != nullptr ? presetId : juce::String();
        if (s.engine == nullptr && (active.load() == index || requested.load() == index))
        {
            // The playing slot could not be filled: the main engine plays on.
            setRequested (mainSlot);
            active.store (mainSlot);
            playingGigSlot.store (false);
        }
        else if (requested.load() == index)
            setRequested (index); // the window shows the new engine's editor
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
        const scopedSuspension hold (*this);
        if (active.load() == index || requested.load() == index)
        {
            active.store (mainSlot);
            playingGigSlot.store (false);
        }
        setRequested (requested.load() == index ? mainSlot : requested.load());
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
    if (auto* engine = slots[(size_t) previousSlot].engine.get())
        engine->prepare();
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

float* jAudioProcessorGigEnabled::valueOf (const juce::String& name)
{
    float* values[7] = { &lsFreq, &lsDb, &eqFreq, &eqDb, &eqQ, &hsFreq, &hsDb };
    for (int i = 0; i < 7; ++i)
        if (name == valueNames[i])
            return values[i];
    return nullptr;
}

juce::var jAudioProcessorGigEnabled::getGigValue (const juce::String& name)
{
    const juce::ScopedLock sl (getCallbackLock());
    if (name == "m_bIsPlayingGigSlot")
        return playingGigSlot.load();
    if (auto* v = valueOf (name))
        return static_cast<double> (*v);
    return {};
}

void jAudioProcessorGigEnabled::setGigValue (const juce::String& name, const juce::var& value)
{
    auto* v = valueOf (name);
    if (v == nullptr || ! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool() || value.isString()))
        return;
    const double d = static_cast<double> (value);
    if (! std::isfinite (d))
        return;
    const juce::ScopedLock sl (getCallbackLock());
    *v = static_cast<float> (limitGigValue (*gigValueRangeOf (name), d));
    if (name == "m_ls_freq")
        lowShelf.setFrequency (*v);
    else if (name == "m_ls_db")
        lowShelf.setGainDb (*v);
    else if (name == "m_eq0_freq")
        peaking.setFrequency (*v);
    else if (name == "m_eq0_db")
        peaking.setGainDb (*v);
    else if (name == "m_eq0_q")
        peaking.setQ (*v);
    else if (name == "m_hs_freq")
        highShelf.setFrequency (*v);
    else if (name == "m_hs_db")
        highShelf.setGainDb (*v);
}

std::unique_ptr<juce::XmlElement> jAudioProcessorGigEnabled::createGigXml()
{
    const scopedSuspension hold (*this);
    auto gig = std::make_unique<juce::XmlElement> ("gig");
    for (auto* name : valueNames)
        gig->setAttribute (name, juce::String (static_cast<double> (*valueOf (name)), 20));
    for (int i = 0; i < numGigSlots; ++i)
    {
        const auto& s = slots[(size_t) i];
        if (s.engine == nullptr || s.bankId.isEmpty() || s.presetId.isEmpty())
            continue;
        auto* slot = gig->createNewChildElement ("slot");
        slot->setAttribute ("bank_suid", s.bankId);
        slot->setAttribute ("preset_suid", s.presetId);
        slot->setAttribute ("slot_number", i);
    }
    return gig;
}

bool jAudioProcessorGigEnabled::loadGig (const juce::XmlElement& gig)
{
    // Every engine is built and loaded first, while the current set-up plays; then one swap.
    std::array<gigslot, numGigSlots> next;
    for (auto* child : gig.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("slot"))
            continue;
        const int number = child->getIntAttribute ("slot_number", 0);
        if (number < 0 || number >= numGigSlots)
            continue;
        const auto bankId = child->getStringAttribute ("bank_suid");
        const auto presetId = child->getStringAttribute ("preset_suid");
        auto& s = next[(size_t) number];
        s.engine = buildEngine (bankId, presetId);
        s.editor = buildEditor (s.engine.get());
        s.bankId = s.engine != nullptr ? bankId : juce::String();
        s.presetId = s.engine != nullptr ? presetId : juce::String();
    }
    std::array<gigslot, numGigSlots> old;
    {
        const scopedSuspension hold (*this);
        for (int i = 0; i < numGigSlots; ++i)
        {
            old[(size_t) i] = std::move (slots[(size_t) i]);
            slots[(size_t) i] = std::move (next[(size_t) i]);
        }
        for (auto* name : valueNames)
            if (gig.hasAttribute (name))
            {
                const double d = gig.getDoubleAttribute (name);
                if (std::isfinite (d))
                    *valueOf (name) = static_cast<float> (limitGigValue (*gigValueRangeOf (name), d));
            }
        designSections();
        setRequested (mainSlot);
        active.store (mainSlot);
        playingGigSlot.store (false);
        previousSlot = noSlot;
    }
    return true;
}
} // namespace tubeforge
