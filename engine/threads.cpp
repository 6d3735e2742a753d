#include "engine/threads.h"

#include "engine/engine.h"
#include "engine/module.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>

namespace tubeforge
{
//======================================================================================================================
// Parameter thread

namespace
{
// The name of an inbox entry that carries a MIDI message (its value holds the bytes) rather than a parameter.
const juce::String& midiEntryName()
{
    static const juce::String name ("\x01midi");
    return name;
}

// The delivering name while a module settles.
const juce::String& settleName()
{
    static const juce::String name ("\x01settle");
    return name;
}
} // namespace

jParamThread::jParamThread (jcEngine& owner)
    : juce::Thread ("jParamThread"), engine (owner), inbox (new inboxSlot[inboxSize])
{
    static_assert ((inboxSize & (inboxSize - 1)) == 0, "the inbox size is a power of two");
    for (size_t i = 0; i < inboxSize; ++i)
        inbox[i].sequence.store (i, std::memory_order_relaxed);
    sem_init (&wakeSignal, 0, 0);
    midiEntryName();
    settleName();
    unsettled.reserve (16);
}

// Asks a worker to end and waits for it as long as it takes: a thread is never killed.
static void endThread (juce::Thread& thread)
{
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);
}

void jParamThread::endAndWait()
{
    signalThreadShouldExit();
    sem_post (&wakeSignal);
    waitForThreadToExit (-1);
}

void jParamThread::shutDown()
{
    endAndWait();
}

void jFreeRunningSamplePumpThread::shutDown()
{
    endThread (*this);
}

jParamThread::~jParamThread()
{
    endAndWait();
    for (auto* m : deferredDeletes)
        delete m;
    sem_destroy (&wakeSignal);
}

void jParamThread::wake() noexcept
{
    if (! wakePending.exchange (true, std::memory_order_acq_rel))
        sem_post (&wakeSignal);
}

bool jParamThread::post (jcModule* module, const juce::String& name, const juce::var& value, bool flag)
{
    // A bounded queue of slots with sequence numbers: a writer claims the next position by a compare-and-swap and
    // publishes its slot through the slot's sequence. The reader leaves every slot it took empty (an empty name, a
    // void value), so a writer's copies only take references and never free anything.
    size_t position = inboxWrite.load (std::memory_order_relaxed);
    inboxSlot* slot = nullptr;
    for (;;)
    {
        slot = &inbox[position & (inboxSize - 1)];
        const size_t sequence = slot->sequence.load (std::memory_order_acquire);
        const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;
        if (difference == 0)
        {
            if (inboxWrite.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
            return false; // full
        else
            position = inboxWrite.load (std::memory_order_relaxed);
    }
    slot->message.module = module;
    slot->message.name = name;
    slot->message.value = value;
    slot->message.flag = flag;
    slot->sequence.store (position + 1, std::memory_order_release);
    wake();
    return true;
}

bool jParamThread::postMidi (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() > 3)
        return false;
    const auto* data = message.getRawData();
    int packed = 0;
    for (int i = 0; i < message.getRawDataSize(); ++i)
        packed |= (int) data[i] << (8 * i);
    return post (nullptr, midiEntryName(), packed, true);
}

void jParamThread::takeInbox()
{
    for (;;)
    {
        auto& slot = inbox[inboxRead & (inboxSize - 1)];
        if (slot.sequence.load (std::memory_order_acquire) != inboxRead + 1)
            return;
        parammessage m = std::move (slot.message);
        slot.message.name = juce::String();
        slot.message.value = juce::var();
        slot.message.module = nullptr;
        slot.sequence.store (inboxRead + inboxSize, std::memory_order_release);
        ++inboxRead;
        bool merged = false;
        if (m.module != nullptr || m.name != midiEntryName())
            for (auto& q : queue)
                if (q.module == m.module && q.name == m.name)
                {
                    q.value = std::move (m.value);
                    merged = true;
                    break;
                }
        if (! merged)
            queue.push_back (std::move (m));
    }
}

juce::var jParamThread::getQueuedValue (jcModule* module, const juce::String& name)
{
    const juce::ScopedLock sl (queueLock);
    takeInbox();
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

bool jParamThread::isIdle()
{
    const juce::ScopedLock sl (queueLock);
    takeInbox();
    return queue.empty() && ! delivering;
}

void jParamThread::setTurns (deliveryTurns* t)
{
    turns.store (t);
    while (t == nullptr && inTurns.load() > 0)
        juce::Thread::sleep (1);
}

bool jParamThread::hasUnsettledModules()
{
    const juce::ScopedLock sl (queueLock);
    return ! unsettled.empty();
}

int jParamThread::getQueueSize()
{
    const juce::ScopedLock sl (queueLock);
    takeInbox();
    return (int) queue.size();
}

bool jParamThread::purgeModule (jcModule* module)
{
    const juce::ScopedLock sl (queueLock);
    takeInbox();
    queue.erase (std::remove_if (queue.begin(), queue.end(), [module] (const parammessage& m) { return m.module == module; }),
                 queue.end());
    unsettled.erase (std::remove (unsettled.begin(), unsettled.end(), module), unsettled.end());
    if (module != nullptr && (deliveringModule == module || moduleUses > 0))
    {
        // The thread is applying a value to this module right now, or another thread is using modules outside the
        // engine's locks: the module is deleted when that is done.
        deferredDeletes.push_back (module);
        return false;
    }
    return true;
}

void jParamThread::beginModuleUse()
{
    const juce::ScopedLock sl (queueLock);
    ++moduleUses;
}

bool jParamThread::isDeliveringOnThisThread()
{
    const juce::ScopedLock sl (queueLock);
    return delivering && deliveringThread == juce::Thread::getCurrentThreadId();
}

void jParamThread::endModuleUse()
{
    std::vector<jcModule*> toDelete;
    {
        const juce::ScopedLock sl (queueLock);
        moduleUses = std::max (0, moduleUses - 1);
        // A delivery under way deletes them when it ends.
        if (moduleUses == 0 && ! delivering)
            toDelete.swap (deferredDeletes);
    }
    for (auto* m : toDelete)
        delete m;
}

bool jParamThread::deliverNext (bool settling, bool* settled)
{
    // The thread's own deliveries wait for their turn among the engines of a host that orders them (the one heard
    // goes first); a delivery on another thread (a drain) does not.
    deliveryTurns* turn = nullptr;
    if (juce::Thread::getCurrentThreadId() == getThreadId())
    {
        ++inTurns;
        turn = turns.load();
        if (turn != nullptr)
        {
            const juce::ScopedLock sl (queueLock);
            takeInbox();
            if (! hasWork (settling))
                turn = nullptr;
        }
        if (turn != nullptr)
            turn->waitForTurn (engine);
        else
            --inTurns;
    }
    struct endOfTurn
    {
        jParamThread& thread;
        deliveryTurns* turn;
        ~endOfTurn()
        {
            if (turn != nullptr)
            {
                turn->turnDone (thread.engine);
                --thread.inTurns;
            }
        }
    } ending { *this, turn };
    return deliverOne (settling, settled);
}

bool jParamThread::deliverOne (bool settling, bool* settled)
{
    parammessage message;
    jcModule* settle = nullptr;
    {
        const juce::ScopedLock sl (queueLock);
        takeInbox();
        // One delivery at a time: two messages for one circuit applied side by side would analyse it twice at once.
        // The thread delivering may go on with nested deliveries of its own.
        if (! hasWork (settling) || holds > 0
            || (delivering && deliveringThread != juce::Thread::getCurrentThreadId()))
            return false;
        if (settled != nullptr)
            *settled = queue.empty();
        if (queue.empty())
        {
            settle = unsettled.front();
            unsettled.erase (unsettled.begin());
            message.module = settle;
            message.name = settleName();
        }
        else
        {
            message = std::move (queue.front());
            queue.pop_front();
        }
        delivering = true;
        deliveringThread = juce::Thread::getCurrentThreadId();
        deliveringModule = message.module;
        deliveringName = message.name;
        deliveringValue = message.value;
        deliveringFlag = message.flag;
    }

    if (settle != nullptr)
    {
        // A change or a MIDI message that comes meanwhile goes first: the settling stops between two circuits and
        // starts again later. (The meta values the settling itself asks for wait for it.)
        const std::function<bool()> giveWay = [this] {
            const juce::ScopedLock sl (queueLock);
            takeInbox();
            return std::any_of (queue.begin(), queue.end(), [] (const parammessage& m) {
                return m.name != "modulemetarequest" && m.name != "modulemetachanged";
            });
        };
        if (engine.containsModule (settle) && ! settle->settleAnalyses (giveWay))
        {
            const juce::ScopedLock sl (queueLock);
            if (std::find (unsettled.begin(), unsettled.end(), settle) == unsettled.end())
                unsettled.push_back (settle);
        }
    }
    else if (message.module == nullptr && message.name == midiEntryName())
    {
        const int packed = message.value;
        const juce::uint8 bytes[3] { (juce::uint8) (packed & 0xff), (juce::uint8) ((packed >> 8) & 0xff),
                                     (juce::uint8) ((packed >> 16) & 0xff) };
        const int size = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);
        if (size >= 1 && size <= 3)
            engine.routeMidi (juce::MidiMessage (bytes, size));
    }
    else if (engine.containsModule (message.module))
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
            // Offline the module settles with the change, so that a render never depends on when it would have.
            if (engine.rendersOffline())
                message.module->settleAnalyses();
            else
            {
                const juce::ScopedLock sl (queueLock);
                if (std::find (unsettled.begin(), unsettled.end(), message.module) == unsettled.end())
                    unsettled.push_back (message.module);
            }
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
        if (moduleUses == 0)
            toDelete.swap (deferredDeletes);
    }
    for (auto* m : toDelete)
        delete m;
    // Messages that another caller left while this one delivered are not kept waiting for the next wake-up.
    if (more)
        wake();
    return true;
}

void jParamThread::holdDeliveries()
{
    // A caller that breaks the rule (holding the chain lock a delivery waits for) is not left hanging: after a
    // second it goes ahead, with new deliveries held back all the same.
    hold (true);
}

void jParamThread::hold (bool giveUpAfterASecond)
{
    const auto me = juce::Thread::getCurrentThreadId();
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
        if (giveUpAfterASecond && juce::Time::getMillisecondCounter() > giveUp)
            return;
        juce::Thread::sleep (1);
    }
}

void jParamThread::releaseDeliveries()
{
    // The thread is woken for what the holds kept back only: rendering offline releases once a block, and a
    // wake-up with nothing to deliver costs a switch to the thread and back. (A message posted after this looks
    // wakes the thread itself.)
    bool heldBack;
    {
        const juce::ScopedLock sl (queueLock);
        holds = std::max (0, holds - 1);
        takeInbox();
        heldBack = holds == 0 && ! queue.empty();
    }
    if (heldBack)
        wake();
}

int jParamThread::drainQueue (bool settling)
{
    int count = 0;
    const auto me = juce::Thread::getCurrentThreadId();
    // A delivery of another thread under way is waited for (at most a second, as holdDeliveries does), then the rest
    // of the queue is delivered here.
    const auto giveUp = juce::Time::getMillisecondCounter() + 1000;
    for (;;)
    {
        bool settled = false;
        while (deliverNext (settling, &settled))
            count += settled ? 0 : 1;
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

void jParamThread::deliverQueued (bool settling)
{
    for (;;)
    {
        // No delivery under way now, however long the one under way takes, and none starts until the release.
        hold (false);
        bool empty;
        {
            const juce::ScopedLock sl (queueLock);
            takeInbox();
            empty = ! hasWork (settling);
        }
        releaseDeliveries();
        if (empty)
            return;
        drainQueue (settling);
    }
}

void jParamThread::run()
{
    while (! threadShouldExit())
    {
        timespec until {};
        clock_gettime (CLOCK_REALTIME, &until);
        until.tv_sec += 1;
        while (sem_timedwait (&wakeSignal, &until) != 0 && errno == EINTR)
        {
        }
        wakePending.store (false, std::memory_order_release);
        // Everything queued is delivered on each wake-up, oldest first.
        while (! threadShouldExit() && deliverNext (false))
        {
        }
        // Then the modules settle, each once nothing has come for a moment; what comes meanwhile goes first.
        while (! threadShouldExit() && hasUnsettledModules())
        {
            clock_gettime (CLOCK_REALTIME, &until);
            until.tv_nsec += (long) settleQuietMs * 1000000L;
            while (until.tv_nsec >= 1000000000L)
            {
                until.tv_nsec -= 1000000000L;
                ++until.tv_sec;
            }
            int waited = 0;
            while ((waited = sem_timedwait (&wakeSignal, &until)) != 0 && errno == EINTR)
            {
            }
            wakePending.store (false, std::memory_order_release);
            if (waited == 0)
                while (! threadShouldExit() && deliverNext (false))
                {
                }
            else if (! deliverNext (true))
                break; // held back: the release wakes the thread again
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
