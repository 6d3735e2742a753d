// The live-mode processor's gig values (the output equaliser's settings by name) and its gig as XML: written from the
// slots and values, and read back into freshly built slots in one swap.
#include "hosts/standalone/gigprocessor.h"

#include "hosts/standalone/gigvalues.h"

#include <cmath>

namespace tubeforge
{
// The order is shared: valueOf pairs entry i with field i, and the strip's knobs use the same
// index, so m_eq0_q at index 4 has to line up with eqQ.
const char* const jAudioProcessorGigEnabled::valueNames[7] = { "m_ls_freq", "m_ls_db",   "m_eq0_freq", "m_eq0_db",
                                                               "m_eq0_q",   "m_hs_freq", "m_hs_db" };

// Gives a pointer to the live field, so a write through it changes the setting itself. An unknown
// name gives null.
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
    // This name can be read but not set: valueOf does not know it, so setGigValue ignores it.
    if (name == "m_bIsPlayingGigSlot")
        return playingGigSlot.load();
    if (auto* v = valueOf (name))
        return static_cast<double> (*v);
    return {};
}

void jAudioProcessorGigEnabled::setGigValue (const juce::String& name, const juce::var& value)
{
    auto* v = valueOf (name);
    // Void, array and object values are refused along with unknown names. Text is converted, so
    // text without a number counts as 0 and is then limited like other input.
    if (v == nullptr || ! (value.isDouble() || value.isInt() || value.isInt64() || value.isBool() || value.isString()))
        return;
    const double d = static_cast<double> (value);
    if (! std::isfinite (d))
        return;
    // One lock spans the store and the filter update, so the audio callback cannot run between
    // them and find a field and its filter disagreeing.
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
    auto gig = std::make_unique<juce::XmlElement> ("gig");
    // Twenty decimals let a float such as 0.7f come back from the text as the same float.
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
        // Skipped slots leave no child, so the position has to be written: with slots 0 and 3
        // filled, the two children carry 0 and 3.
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
        // When two children name the same slot, the later one replaces the earlier.
        auto& s = next[(size_t) number];
        s.engine = buildEngine (bankId, presetId);
        s.editor = buildEditor (s.engine.get());
        // A failed build leaves both ids blank, so the slot counts as empty and createGigXml skips
        // it.
        s.bankId = s.engine != nullptr ? bankId : juce::String();
        s.presetId = s.engine != nullptr ? presetId : juce::String();
    }
    // Declared outside the locked block so that the replaced engines and editors are destroyed on
    // return, after both locks are released.
    std::array<gigslot, numGigSlots> old;
    {
        const juce::ScopedLock sl (slotsLock);
        setRequested (mainSlot);
        // The new engines are published before the old ones move out. Moving a unique_ptr keeps
        // the engine's address, so the published pointers stay valid once slots owns them.
        for (int i = 0; i < numGigSlots; ++i)
            publish (i, next[(size_t) i].engine.get());
        for (int i = 0; i < numGigSlots; ++i)
        {
            old[(size_t) i] = std::move (slots[(size_t) i]);
            slots[(size_t) i] = std::move (next[(size_t) i]);
        }
        previousSlot = noSlot;
    }
    {
        const juce::ScopedLock sl (getCallbackLock());
        // A missing or non-finite attribute keeps the current setting. The sections are designed
        // once, after the last value is in.
        for (auto* name : valueNames)
            if (gig.hasAttribute (name))
            {
                const double d = gig.getDoubleAttribute (name);
                if (std::isfinite (d))
                    *valueOf (name) = static_cast<float> (limitGigValue (*gigValueRangeOf (name), d));
            }
        designSections();
    }
    return true;
}
} // namespace tubeforge
