// The engine's host automation (the values a host writes, applied before a block) and its MIDI (learnt, or handed
// to the parameter thread for the modules' maps).

#include "engine/engine.h"
#include "engine/enginehost.h"
#include "engine/module.h"

namespace tubeforge
{
void jcEngine::automationGestureBegin (int index)
{
    if (index >= 0 && index < 128)
        m_gestureFlags[(size_t) index] = true;
    if (m_processor != nullptr)
        m_processor->beginAutomationGesture (index);
}

void jcEngine::automationValueChanged (int index, float value)
{
    if (m_processor == nullptr)
        return;
    m_processor->setHostEchoGuard (false);
    m_processor->reportAutomationValue (index, value);
    m_processor->setHostEchoGuard (true);
}

void jcEngine::automationGestureEnd (int index)
{
    if (m_processor != nullptr)
        m_processor->endAutomationGesture (index);
    if (index >= 0 && index < 128)
        m_gestureFlags[(size_t) index] = false;
}

juce::String jcEngine::getAutomationText (int index)
{
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    for (auto& list : m_processingLists)
        for (auto* m : list)
        {
            auto text = m->getAutomationText (index);
            if (text.isNotEmpty())
                return text;
        }
    return "Not automated";
}

float jcEngine::getAutomationValue (int index)
{
    if (float queued = 0.0f; getQueuedAutomationValue (index, queued))
        return queued;
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    for (auto& list : m_processingLists)
        for (auto* m : list)
        {
            float value = 0.0f;
            if (m->getAutomationValue (index, value))
                return value;
        }
    return 0.0f;
}

juce::String jcEngine::getAutomationTextFor (int index, float value)
{
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    juce::String text;
    for (auto& list : m_processingLists)
        for (auto* m : list)
            if (m->describeAutomationValue (index, value, text))
                return text;
    return "Not automated";
}

float jcEngine::getAutomationValueForText (int index, const juce::String& text)
{
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    float value = 0.0f;
    for (auto& list : m_processingLists)
        for (auto* m : list)
            if (m->automationValueForText (index, text, value))
                return value;
    return 0.0f;
}

void jcEngine::queueAutomationValue (int index, float value)
{
    if (index < 0 || index >= (int) m_queuedAutomation.size())
        return;
    m_queuedAutomation[(size_t) index].value.store (value, std::memory_order_relaxed);
    m_queuedAutomation[(size_t) index].waiting.store (true, std::memory_order_release);
}

bool jcEngine::getQueuedAutomationValue (int index, float& value) const
{
    if (index < 0 || index >= (int) m_queuedAutomation.size()
        || ! m_queuedAutomation[(size_t) index].waiting.load (std::memory_order_acquire))
        return false;
    value = m_queuedAutomation[(size_t) index].value.load (std::memory_order_relaxed);
    return true;
}

void jcEngine::applyQueuedAutomation (bool mayWait)
{
    bool any = false;
    for (auto& q : m_queuedAutomation)
        any = any || q.waiting.load (std::memory_order_acquire);
    if (! any)
        return;
    // As for MIDI: while a preset or module is being changed (or a new rig is built beside the playing one) the
    // values wait for a later block, and land on the rig that plays then; so do they while another thread holds the
    // chain or the structure lock (the audio thread only tries them).
    if (m_bBuildingBeside.load (std::memory_order_acquire) || ! enterChainIfIdle (mayWait))
        return;
    struct leave
    {
        juce::CriticalSection& lock;
        ~leave() { lock.exit(); }
    };
    const leave leavingChain { m_chainLock };
    if (mayWait)
        m_structureLock.enter();
    else if (! m_structureLock.tryEnter())
        return;
    const leave leavingStructure { m_structureLock };
    for (size_t i = 0; i < m_queuedAutomation.size(); ++i)
        if (m_queuedAutomation[i].waiting.exchange (false, std::memory_order_acq_rel))
            if (! applyAutomationValue ((int) i, m_queuedAutomation[i].value.load (std::memory_order_relaxed), mayWait))
                m_queuedAutomation[i].waiting.store (true, std::memory_order_release); // with a later block
}

void jcEngine::setAutomationValue (int index, float value)
{
    const juce::ScopedLock chain (m_chainLock);
    const juce::ScopedLock structure (m_structureLock);
    applyAutomationValue (index, value, true);
}

bool jcEngine::applyAutomationValue (int index, float value, bool mayWait)
{
    if (index >= 0 && index < 128 && m_gestureFlags[(size_t) index])
        return true;
    bool done = true;
    for (auto& list : m_processingLists)
        for (auto* m : list)
            if (m->setAutomationValue (index, value, mayWait) == jcModule::automationOutcome::later)
                done = false;
    return done;
}

void jcEngine::armMidiLearn (bool armed)
{
    m_bMidiCaptured.store (false, std::memory_order_release);
    m_bMidiLearnArmed = armed;
}

bool jcEngine::enterChainIfIdle (bool mayWait)
{
    // Never waits on the audio thread: while the busy counter is raised or another thread holds the chain lock, the
    // caller's work waits for a later block. Offline, where nothing is played live, it may wait.
    if (m_iBusyCounter.load() > 0)
        return false;
    if (mayWait)
        m_chainLock.enter();
    else if (! m_chainLock.tryEnter())
        return false;
    if (m_iBusyCounter.load() > 0)
    {
        m_chainLock.exit();
        return false;
    }
    return true;
}

void jcEngine::handleMidi (juce::MidiBuffer& midi)
{
    // The audio thread takes no lock here and allocates nothing: a message for the modules' maps goes to the
    // parameter thread's inbox, which routes it under the chain lock.
    const auto suitable = [] (const juce::MidiMessage& m) {
        return m.isController() || m.isNoteOnOrOff() || m.isPitchWheel();
    };
    if (m_bMidiLearnArmed && ! m_bMidiCaptured.load (std::memory_order_acquire))
    {
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (suitable (message))
            {
                m_lastMidiMessage = message;
                m_bMidiCaptured.store (true, std::memory_order_release);
                return;
            }
        }
        return;
    }
    // A busy engine takes no MIDI for its modules (the rig is being changed).
    if (m_paramThread == nullptr || m_iBusyCounter > 0)
        return;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (suitable (message))
            m_paramThread->postMidi (message);
    }
}

void jcEngine::routeMidi (const juce::MidiMessage& message)
{
    if (m_iBusyCounter > 0)
        return;
    // The modules are taken from the lists under the structure lock and handle the message outside the engine's
    // locks: a mapped parameter takes the chain lock itself only as long as its change needs it.
    std::vector<jcModule*> modules;
    moduleUse inUse (getParamThread());
    {
        const juce::ScopedLock structure (m_structureLock);
        if (m_iBusyCounter > 0)
            return;
        for (auto& list : m_processingLists)
            modules.insert (modules.end(), list.begin(), list.end());
    }
    for (auto* m : modules)
        m->handleMidi (message);
}

} // namespace tubeforge
