#include "engine/threads.h"

#include "engine/engine.h"
#include "engine/module.h"

#include <algorithm>

namespace tubeforge
{
//======================================================================================================================
// Parameter thread

jParamThread::jParamThread (jcEngine& owner) : juce::Thread ("jParamThread"), engine (owner)
{
}

// Asks a worker to end and waits for it as long as it takes: a thread is never killed.
static void endThread (juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);
}

void jParamThread::shutDown()
{
    endThread (*this);
}

void jFreeRunningSamplePumpThread::shutDown()
{
    endThread (*this);
}

jParamThread::~jParamThread()
{
    endThread (*this);
    for (auto* m : deferredDeletes)
        delete m;
}

void jParamThread::post (jcModule* module, const juce::String& name, const juce::var& value, bool flag)
{
    {
        const juce::ScopedLock sl (queueLock);
        for (auto& m : queue)
            if (m.module == module && m.name == name)
            {
                m.value = value;
                return;
            }
        queue.push_back ({ module, name, value, flag });
    }
    notify();
}

juce::var jParamThread::getQueuedValue (jcModule* module, const juce::String& name)
{
    const juce::ScopedLock sl (queueLock);
    for (auto& m : queue)
        if (m.module == module && m.name == name)
            return m.value;
    return {};
}

juce::var jParamThread::getDeliveringValue (jcModule* module, const juce::String& name)
{
    const juce::ScopedLock sl (queueLock);
    if (deliveringModule != nullptr && deliveringModule == module && deliveringName == name)
        return deliveringValue;
    return {};
}

int jParamThread::getQueueSize()
{
    const juce::ScopedLock sl (queueLock);
    return (int) queue.size();
}

bool jParamThread::purgeModule (jcModule* module)
{
    const juce::ScopedLock sl (queueLock);
    queue.erase (std::remove_if (queue.begin(), queue.end(), [module] (const parammessage& m) { return m.module == module; }),
                 queue.end());
    if (deliveringModule == module && module != nullptr)
    {
        // The thread is applying a value to this module right now: it deletes the module when it is done.
        deferredDeletes.push_back (module);
        return false;
    }
    return true;
}

bool jParamThread::deliverNext()
{
    parammessage message;
    {
        const juce::ScopedLock sl (queueLock);
        // One delivery at a time: two messages for one circuit applied side by side would analyse it twice at once.
        // The thread delivering may go on with nested deliveries of its own.
        if (queue.empty() || holds > 0 || (delivering && deliveringThread != juce::Thread::getCurrentThreadId()))
            return false;
        message = std::move (queue.front());
        queue.pop_front();
        delivering = true;
        deliveringThread = juce::Thread::getCurrentThreadId();
        deliveringModule = message.module;
        deliveringName = message.name;
        deliveringValue = message.value;
        deliveringFlag = message.flag;
    }

    if (engine.containsModule (message.module))
    {
        if (message.name == "modulemetachanged")
        {
            int chain = -1, sub = -1, index = -1;
            bool found;
            {
                const juce::ScopedLock sl (engine.getStructureLock());
                found = engine.findModule (message.module, chain, sub, index);
            }
            if (found)
                engine.forwardModuleMeta (message.module, chain, sub);
        }
        else if (message.name == "modulemetarequest")
        {
            engine.forwardModuleMeta (nullptr, 0, 0);
            engine.forwardModuleMeta (nullptr, 0, 1);
            engine.forwardModuleMeta (nullptr, 1, 0);
            engine.forwardModuleMeta (nullptr, 1, 1);
        }
        else
        {
            message.module->setParameterByAlias (message.name, message.value, message.flag);
        }
    }

    std::vector<jcModule*> toDelete;
    bool more = false;
    {
        const juce::ScopedLock sl (queueLock);
        more = ! queue.empty();
        delivering = false;
        deliveringThread = nullptr;
        deliveringModule = nullptr;
        deliveringName = {};
        deliveringValue = juce::var();
        toDelete.swap (deferredDeletes);
    }
    for (auto* m : toDelete)
        delete m;
    // Messages that another caller left while this one delivered are not kept waiting for the next wake-up.
    if (more)
        notify();
    return true;
}

void jParamThread::holdDeliveries()
{
    const auto me = juce::Thread::getCurrentThreadId();
    // A caller that breaks the rule (holding the chain lock a delivery waits for) is not left hanging: after a
    // second it goes ahead, with new deliveries held back all the same.
    const auto giveUp = juce::Time::getMillisecondCounter() + 1000;
    {
        const juce::ScopedLock sl (queueLock);
        ++holds;
    }
    for (;;)
    {
        {
            const juce::ScopedLock sl (queueLock);
            if (! delivering || deliveringThread == me)
                return;
        }
        if (juce::Time::getMillisecondCounter() > giveUp)
            return;
        juce::Thread::sleep (1);
    }
}

void jParamThread::releaseDeliveries()
{
    {
        const juce::ScopedLock sl (queueLock);
        holds = std::max (0, holds - 1);
    }
    notify();
}

int jParamThread::drainQueue()
{
    int count = 0;
    const auto me = juce::Thread::getCurrentThreadId();
    // A delivery of another thread under way is waited for (at most a second, as holdDeliveries does), then the rest
    // of the queue is delivered here.
    const auto giveUp = juce::Time::getMillisecondCounter() + 1000;
    for (;;)
    {
        while (deliverNext())
            ++count;
        bool elsewhere;
        {
            const juce::ScopedLock sl (queueLock);
            elsewhere = delivering && deliveringThread != me;
        }
        if (! elsewhere || juce::Time::getMillisecondCounter() > giveUp)
            return count;
        juce::Thread::sleep (1);
    }
}

void jParamThread::deliverQueued()
{
    for (;;)
    {
        holdDeliveries();  // no delivery under way now, and none starts until the release
        const bool empty = getQueueSize() == 0;
        releaseDeliveries();
        if (empty)
            return;
        drainQueue();
    }
}

void jParamThread::run()
{
    while (! threadShouldExit())
    {
        wait (1000);
        // Everything queued is delivered on each wake-up, oldest first.
        while (! threadShouldExit() && deliverNext())
        {
        }
    }
}

//======================================================================================================================
// Sample-pump thread

jFreeRunningSamplePumpThread::jFreeRunningSamplePumpThread (jcEngine& owner)
    : juce::Thread ("jFreeRunningSamplePumpThread"), engine (owner)
{
    block.grow (1024);
    block.channels = 1;
    modules.reserve (8);
    copy.reserve (8);
}

jFreeRunningSamplePumpThread::~jFreeRunningSamplePumpThread()
{
    endThread (*this);
}

void jFreeRunningSamplePumpThread::addModule (jcModule* module)
{
    {
        const juce::ScopedLock sl (listLock);
        if (std::find (modules.begin(), modules.end(), module) == modules.end())
            modules.push_back (module);
    }
    notify();
}

void jFreeRunningSamplePumpThread::removeModule (jcModule* module)
{
    const juce::ScopedLock sl (listLock);
    for (int i = (int) modules.size(); --i >= 0;)
        if (modules[(size_t) i] == module)
            modules.erase (modules.begin() + i);
}

bool jFreeRunningSamplePumpThread::hasModule (jcModule* module)
{
    const juce::ScopedLock sl (listLock);
    return std::find (modules.begin(), modules.end(), module) != modules.end();
}

int jFreeRunningSamplePumpThread::getNumModules()
{
    const juce::ScopedLock sl (listLock);
    return (int) modules.size();
}

void jFreeRunningSamplePumpThread::pumpOnce()
{
    {
        const juce::ScopedLock sl (listLock);
        copy = modules;
    }
    for (auto* module : copy)
    {
        ScopedBusyCounter busy (&engine.m_iBusyCounter, &engine.m_busyCounterLock);
        const juce::ScopedLock chain (engine.m_chainLock);
        const juce::ScopedLock structure (engine.m_structureLock);
        // A module deleted after the copy was taken has left the live list (the deletion holds these locks).
        if (! hasModule (module))
            continue;
        module->process (&block, nullptr, nullptr, nullptr, nullptr, block.left.size, 1, true);
    }
}

void jFreeRunningSamplePumpThread::run()
{
    int waitMs = 5000;
    while (! threadShouldExit())
    {
        wait (waitMs);
        if (threadShouldExit())
            return;
        if (getNumModules() == 0)
        {
            waitMs = 5000;
            continue;
        }
        pumpOnce();
        waitMs = 1;
    }
}
} // namespace tubeforge
