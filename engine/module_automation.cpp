// jcModule: its host-automation and MIDI maps.

#include "circuits/spice/simulator/simulator.h"
#include "engine/engine.h"
#include "engine/module.h"

#include "storage/options.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tubeforge
{

//======================================================================================================================
// Automation and MIDI maps

automationmapentry* jcModule::findAutomationEntry (int type)
{
    // Hands back a pointer into the vector, good only until an entry is added or erased, so
    // callers hold m_mapLock for as long as they use it. Adding a mapping clears earlier entries
    // by parameter name and not by type, so two parameters can share a type; the earlier entry
    // then answers.
    for (auto& e : m_automationMap)
        if (e.automationType == type)
            return &e;
    return nullptr;
}

// A stored state's maps, read into the module and taken out of the tree it keeps (writeMaps puts them back in a copy).
void jcModule::readMaps()
{
    const juce::ScopedLock sl (m_mapLock);
    auto automation = m_state.getChildWithName ("automationmap");
    if (automation.isValid())
    {
        for (auto one : automation)
        {
            automationmapentry entry;
            entry.owner = this;
            // A missing automation_type reads as 0 and a missing param_map as an empty name; the
            // entry is kept either way.
            entry.automationType = (int) one.getProperty ("automation_type", 0);
            entry.parameterName = one.getProperty ("param_map").toString();
            entry.read (one);
            m_automationMap.push_back (entry);
        }
        // If the child stayed, writeMaps would append a second one beside it, and getChildWithName
        // would find the old one first at the next load.
        m_state.removeChild (automation, nullptr);
    }
    auto midi = m_state.getChildWithName ("midimap");
    if (midi.isValid())
    {
        for (auto one : midi)
        {
            midimapentry entry;
            // The flags come back as integers, and anything but zero counts as set.
            entry.isController = (int) one.getProperty ("bIsCC", 0) != 0;
            entry.isNote = (int) one.getProperty ("bIsNote", 0) != 0;
            entry.isPitchWheel = (int) one.getProperty ("bIsPitchWheel", 0) != 0;
            entry.number = (int) one.getProperty ("iWhichNoteOrCC", 0);
            entry.parameterName = one.getProperty ("param_map").toString();
            entry.read (one);
            m_midiMap.push_back (entry);
        }
        m_state.removeChild (midi, nullptr);
    }
}

// The maps into a copy of the module's state, each a child of its own. Under the map lock.
void jcModule::writeMaps (juce::ValueTree& copy) const
{
    // An empty map writes no child, which readMaps meets as an invalid tree and skips.
    if (! m_automationMap.empty())
    {
        juce::ValueTree map ("automationmap");
        for (auto& e : m_automationMap)
        {
            juce::ValueTree one ("one");
            // The owner is not written, since readMaps sets it to whichever module loads the
            // entry.
            one.setProperty ("automation_type", e.automationType, nullptr);
            one.setProperty ("param_map", e.parameterName, nullptr);
            e.write (one);
            map.appendChild (one, nullptr);
        }
        copy.appendChild (map, nullptr);
    }
    if (! m_midiMap.empty())
    {
        juce::ValueTree map ("midimap");
        for (auto& e : m_midiMap)
        {
            juce::ValueTree one ("one");
            one.setProperty ("bIsCC", e.isController, nullptr);
            one.setProperty ("bIsNote", e.isNote, nullptr);
            one.setProperty ("bIsPitchWheel", e.isPitchWheel, nullptr);
            one.setProperty ("iWhichNoteOrCC", e.number, nullptr);
            one.setProperty ("param_map", e.parameterName, nullptr);
            e.write (one);
            map.appendChild (one, nullptr);
        }
        copy.appendChild (map, nullptr);
    }
}

void jcModule::refreshEntry (automationmapentry& e)
{
    // The parameter is read only when the entry is marked stale; otherwise the cached value
    // stands. The caller holds m_mapLock.
    if (! e.stale)
        return;
    e.cachedValue = e.normalise (getParameterValue (e.parameterName));
    e.stale = false;
}

// Asks m_gui for the control's range and passes it to the overload that stores the entry. The old
// entry goes first, so with no m_gui, or a control it cannot describe, the parameter ends up
// unmapped.
void jcModule::addAutomationMapping (const juce::String& parameterName, int automationType)
{
    mappingRange range;
    // The chain lock is taken before the map lock, the order handleMidi also respects; reversing
    // it could deadlock. The overload takes both again on the same thread, which works because a
    // JUCE CriticalSection is re-entrant.
    const juce::ScopedLock chain (chainLockOrOwn());
    const juce::ScopedLock sl (m_mapLock);
    removeAutomationMapping (parameterName);
    if (m_gui != nullptr && m_gui->describeControl (parameterName, range))
        addAutomationMapping (parameterName, automationType, range);
}

void jcModule::addAutomationMapping (const juce::String& parameterName, int automationType, const mappingRange& range)
{
    const juce::ScopedLock chain (chainLockOrOwn());
    const juce::ScopedLock sl (m_mapLock);
    removeAutomationMapping (parameterName);
    automationmapentry e;
    // Copies the range part alone; the fields the entry adds to it are filled in below.
    static_cast<mappingRange&> (e) = range;
    e.owner = this;
    e.parameterName = parameterName;
    e.automationType = automationType;
    m_automationMap.push_back (e);
}

// Removes the entry of a parameter name from a map (the maps hold at most one per name).
template <typename Entry>
static void removeEntryOf (std::vector<Entry>& map, const juce::String& parameterName)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->parameterName == parameterName)
        {
            // Erasing invalidates the iterator, so the walk must end here.
            map.erase (it);
            return;
        }
}

void jcModule::removeAutomationMapping (const juce::String& parameterName)
{
    const juce::ScopedLock sl (m_mapLock);
    removeEntryOf (m_automationMap, parameterName);
}

int jcModule::getAutomationTypeFor (const juce::String& parameterName)
{
    const juce::ScopedLock sl (m_mapLock);
    for (auto& e : m_automationMap)
        if (e.parameterName == parameterName)
            return e.automationType;
    // Minus one stands for a parameter that has no mapping.
    return -1;
}

juce::String jcModule::getAutomationText (int automationType)
{
    const juce::ScopedLock sl (m_mapLock);
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return {};
    refreshEntry (*e);
    // Made here, where it is asked for (the host's or the editor's thread), not with every change the audio thread
    // applies.
    return e->displayText (e->cachedValue);
}

// On false the caller's value is left as it was.
bool jcModule::getAutomationValue (int automationType, float& value)
{
    const juce::ScopedLock sl (m_mapLock);
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return false;
    refreshEntry (*e);
    value = e->cachedValue;
    return true;
}

// Gives the text for a value without applying it: neither the parameter nor the cached value
// changes. An input of 1.3 is limited to 1.0 before it is quantised.
bool jcModule::describeAutomationValue (int automationType, float value, juce::String& text)
{
    const juce::ScopedLock sl (m_mapLock);
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return false;
    text = e->displayText (e->quantise (juce::jlimit (0.0f, 1.0f, value)));
    return true;
}

bool jcModule::automationValueForText (int automationType, const juce::String& text, float& value)
{
    const juce::ScopedLock sl (m_mapLock);
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return false;
    value = e->valueForText (text);
    return true;
}

bool jcModule::getAutomationBinding (int automationType, juce::String& parameterName, mappingRange& range)
{
    const juce::ScopedLock sl (m_mapLock);
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return false;
    parameterName = e->parameterName;
    // Copies the entry's range part, so the caller can go on using it after the lock is released.
    range = *e;
    return true;
}

// Records a value without sending it to the parameter. With stale cleared, the next refreshEntry
// keeps it, and setAutomationValue treats a request within 0.001 of it as already applied.
void jcModule::cacheAutomationValue (int automationType, float value)
{
    const juce::ScopedLock sl (m_mapLock);
    if (auto* e = findAutomationEntry (automationType))
    {
        e->cachedValue = e->quantise (value);
        e->stale = false;
    }
}

// The outcome tells the caller what to do next: notBound means no entry has this type, later means
// the lock was busy or the post was refused and the value still has to be set, and applied means
// it was sent or was already there.
jcModule::automationOutcome jcModule::setAutomationValue (int automationType, float x, bool mayWait)
{
    if (mayWait)
        m_mapLock.enter();
    else if (! m_mapLock.tryEnter())
        return automationOutcome::later;
    // The lock is already held by now, so this local object only releases it, on every return
    // below.
    const struct leave
    {
        juce::CriticalSection& lock;
        ~leave() { lock.exit(); }
    } leaving { m_mapLock };
    auto* e = findAutomationEntry (automationType);
    if (e == nullptr)
        return automationOutcome::notBound;
    // The value the control holds is read where that may wait; on the audio thread an entry that has not read it
    // yet sets the control whatever it holds.
    if (mayWait)
        refreshEntry (*e);
    // With 0.5 cached, 0.5004 ends here while 0.502 goes on. A stale entry skips the test, as its
    // cached value cannot be relied on.
    if (! e->stale && std::abs (x - e->cachedValue) < 0.001f)
        return automationOutcome::applied;
    const float quantised = e->quantise (x);
    juce::var value;
    // A continuous control from 20 to 220 with a quantised value of 0.25 gets 20 + 0.25 * 200 =
    // 70.
    if (e->targetType == targetSwitch)
        value = e->integerStep (quantised);
    else if (e->targetType == targetContinuous)
        value = (double) e->minimum + (double) quantised * ((double) e->maximum - (double) e->minimum);
    // A newer value replaces one the parameter thread still holds for the control (the latest one wins there).
    const auto name = e->parameterName;
    // Per-thread flags carry the no-wait demand into paramToCoreInternal and bring a refusal back.
    // The earlier flags are saved and restored around the call, and the demand is ORed in, so a
    // nested call that may wait cannot lift an outer one that may not.
    auto& here = thisThreadsAutomation();
    const automationOnThisThread before = here;
    here = { before.withoutWaiting || ! mayWait, false };
    paramToCoreInternal (name, value, true);
    const bool refused = here.postRefused;
    here = before;
    // The cache is left alone on a refusal; were it updated, a retry with the same value would
    // pass for applied and never reach the control.
    if (refused)
        return automationOutcome::later;
    e->cachedValue = quantised;
    e->stale = false;
    return automationOutcome::applied;
}

// The message serves as a pattern: its kind and number are kept, its value is not. As with
// automation, a control that cannot be described loses its old mapping and gets no new one.
void jcModule::addMidiMapping (const juce::String& parameterName, const juce::MidiMessage& message)
{
    mappingRange range;
    const juce::ScopedLock chain (chainLockOrOwn());
    const juce::ScopedLock sl (m_mapLock);
    removeMidiMapping (parameterName);
    if (m_gui != nullptr && m_gui->describeControl (parameterName, range))
        addMidiMapping (parameterName, message, range);
}

void jcModule::addMidiMapping (const juce::String& parameterName, const juce::MidiMessage& message,
                               const mappingRange& range)
{
    const juce::ScopedLock chain (chainLockOrOwn());
    const juce::ScopedLock sl (m_mapLock);
    removeMidiMapping (parameterName);
    midimapentry e;
    static_cast<mappingRange&> (e) = range;
    e.parameterName = parameterName;
    e.isController = message.isController();
    e.isNote = message.isNoteOnOrOff();
    e.isPitchWheel = message.isPitchWheel();
    // Controllers keep their controller number, notes their note number and the pitch wheel 0. A
    // message of another kind leaves all three flags false, and such an entry matches nothing in
    // findMidiTarget.
    e.number = e.isController ? message.getControllerNumber() : e.isNote ? message.getNoteNumber() : 0;
    m_midiMap.push_back (e);
}

void jcModule::removeMidiMapping (const juce::String& parameterName)
{
    const juce::ScopedLock sl (m_mapLock);
    removeEntryOf (m_midiMap, parameterName);
}

// Controller 7 reads "CC (7)"; an unmapped parameter gives an empty string.
juce::String jcModule::getMidiMappingText (const juce::String& parameterName)
{
    const juce::ScopedLock sl (m_mapLock);
    for (auto& e : m_midiMap)
        if (e.parameterName == parameterName)
        {
            if (e.isController)
                return "CC (" + juce::String (e.number) + ")";
            if (e.isNote)
                return "Note (" + juce::String (e.number) + ")";
            if (e.isPitchWheel)
                return "Pitch wheel";
        }
    return {};
}

int jcModule::getNumAutomationEntries()
{
    const juce::ScopedLock sl (m_mapLock);
    return (int) m_automationMap.size();
}

int jcModule::getNumMidiEntries()
{
    const juce::ScopedLock sl (m_mapLock);
    return (int) m_midiMap.size();
}

void jcModule::handleMidi (const juce::MidiMessage& message)
{
    // The target is found under the map lock and set after it is left (setting may take the chain lock, which
    // comes before the map lock).
    juce::String target;
    juce::var targetValue;
    {
        const juce::ScopedLock sl (m_mapLock);
        if (! findMidiTarget (message, target, targetValue))
            return;
    }
    // The name and value are copies, so the entry may be erased between the search and this call.
    paramToCoreInternal (target, targetValue, true);
}

// The caller holds m_mapLock. Both outputs are written only when the result is true.
bool jcModule::findMidiTarget (const juce::MidiMessage& message, juce::String& target, juce::var& targetValue)
{
    for (auto& e : m_midiMap)
    {
        juce::var value;
        bool set = false;
        // Shared by controllers and the pitch wheel, with v from 0 to 1. A continuous target gets
        // the curved value scaled to its range; a curve result of 0.25 on 0 to 10 gives 2.5.
        // Toggle and momentary targets are left unset.
        auto fromContinuousValue = [&] (double v) {
            if (e.targetType == targetContinuous)
                value = (double) e.minimum + e.curve (v) * ((double) e.maximum - (double) e.minimum), set = true;
            else if (e.targetType == targetSwitch)
                value = e.integerStep (v), set = true;
        };
        // The channel is not compared, so a mapping answers on all of them.
        if (e.isController && message.isController() && message.getControllerNumber() == e.number)
        {
            // The 7-bit value becomes 0 to 1. A toggle turns on from 64 (about 0.504) and is off
            // at 63 (about 0.496), while a momentary target gets 1 whatever the value.
            const double v = message.getControllerValue() / 127.0;
            if (e.targetType == targetToggle)
                value = v >= 0.5 ? 1 : 0, set = true;
            else if (e.targetType == targetMomentary)
                value = 1, set = true;
            else
                fromContinuousValue (v);
        }
        else if (e.isNote && message.isNoteOn() && message.getVelocity() > 0 && message.getNoteNumber() == e.number)
        {
            // Each press moves on from the parameter's current value, and releases do not come
            // here. A switch from 0 to 3 steps 2, 3, then wraps to 0. Velocity does not shape the
            // value, and a continuous target takes nothing from a note.
            const int current = (int) getParameterValue (e.parameterName);
            if (e.targetType == targetSwitch)
                value = current + 1 > e.integerMaximum ? e.integerMinimum : current + 1, set = true;
            else if (e.targetType == targetToggle)
                value = current == 0 ? 1 : 0, set = true;
            else if (e.targetType == targetMomentary)
                value = 1, set = true;
        }
        else if (e.isPitchWheel && message.isPitchWheel())
        {
            // The wheel's 14-bit position, 0 to 16383, becomes 0 to 1, so its centre of 8192 lands
            // just above one half.
            fromContinuousValue (message.getPitchWheelValue() / 16383.0);
        }
        else
        {
            continue;
        }
        // The first entry that matches the message ends the walk, whether its target takes a value or not.
        if (set)
        {
            target = e.parameterName;
            targetValue = value;
        }
        return set;
    }
    // No entry matched, so handleMidi leaves every parameter alone.
    return false;
}
} // namespace tubeforge
