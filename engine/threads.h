#pragma once
// The engine's two worker threads: the parameter thread, which applies queued module parameter changes and meta
// notifications, and the sample-pump thread, which runs free-running modules on blocks of their own.

#include "engine/buffers.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <semaphore.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace tubeforge
{
class jcEngine;
class jcModule;

struct parammessage
{
    jcModule* module = nullptr;
    juce::String name;
    juce::var value;
    bool flag = false;
};

// Orders the deliveries of several engines' parameter threads (a host that runs several engines, one of which is
// heard): each delivery of a thread waits for its turn first, and says when it is done.
class deliveryTurns
{
public:
    virtual ~deliveryTurns() = default;
    virtual void waitForTurn (jcEngine& engine) = 0;
    virtual void turnDone (jcEngine& engine) = 0;
};

class jParamThread : public juce::Thread
{
public:
    // Requests the inbox holds before the thread has taken them: a second of one controller message per 64-sample
    // block, or of every host parameter changing in every block of a long analysis.
    static constexpr size_t inboxSize = 4096;

    explicit jParamThread (jcEngine& owner);
    ~jParamThread() override;

    // Queues a request; a queued request for the same module and name only takes the new value. Any thread may post,
    // the audio thread included: posting neither allocates nor waits for a lock (the request goes into a preallocated
    // inbox the delivering side empties). False when the inbox is full (the request is dropped).
    bool post (jcModule* module, const juce::String& name, const juce::var& value, bool flag);
    // Queues a MIDI message (of up to three bytes) for the modules' MIDI maps; routed on this thread, as the audio
    // thread must not wait for it. The same promises as post.
    bool postMidi (const juce::MidiMessage& message);
    juce::var getQueuedValue (jcModule* module, const juce::String& name);
    juce::var getDeliveringValue (jcModule* module, const juce::String& name);
    // Removes every queued message of the module, which has already left its sub-chain. True: the caller deletes
    // the module now. False: a value is being applied to it right now, or modules are in use outside the engine's
    // locks (beginModuleUse), and the module is deleted when that is done.
    bool purgeModule (jcModule* module);
    // Brackets work on modules outside the engine's locks (handing meta values on, routing MIDI): a module that
    // leaves its sub-chain meanwhile stays alive until the last such scope and the delivery under way have ended.
    void beginModuleUse();
    void endModuleUse();
    // Whether the calling thread is delivering a message now (no module update of another thread overlaps it).
    bool isDeliveringOnThisThread();
    int getQueueSize();

    void run() override;
    // Tells the thread to end and waits until it has (it is never killed).
    void shutDown();

    // Delivers every queued message now, on the calling thread (tests and offline rendering), and then settles the
    // modules whose controls they changed (see below) unless `settling` is false. Returns the count of messages.
    int drainQueue (bool settling = true);
    // Delivers every queued message on the calling thread and returns once none is queued and none is under way
    // on the thread (offline rendering: a loaded rig starts from all it published). A delivery under way is waited
    // for as long as it takes: on a busy machine it may take seconds, and what a render plays must not depend on it.
    // With `settling` the modules are settled too.
    void deliverQueued (bool settling = true);

    // A control's change analyses the circuits it drives at once; what that moves in the circuits after them (the
    // impedance they see, their curves) is analysed when the module settles (jcModule::settleAnalyses), so that a
    // control turned to a position plays as the rig loaded there. The thread settles a module once no message has
    // come for settleQuietMs (a pedal that moves is never kept waiting for a settle); an engine that renders offline
    // settles with each change, and a drain settles at its end.
    static constexpr int settleQuietMs = 40;
    // Whether a module waits to be settled.
    bool hasUnsettledModules();
    // Whether nothing is queued and no delivery is under way (a module may wait to be settled).
    bool isIdle();
    // The turns the thread's own deliveries wait for (null: none). Cleared before the turns' owner goes: returns once
    // no delivery of the thread waits in them any more.
    void setTurns (deliveryTurns* turns);

    // One owner for the analyses of a module's circuits: a module update (its update passes, a reset, a meta
    // forward from another thread) holds deliveries back while it analyses. holdDeliveries waits until no delivery
    // is under way (unless the caller is the delivering thread itself) and none starts until the matching
    // releaseDeliveries. The caller must hold no engine lock while it waits: a delivery may need the chain lock to
    // install what it designed.
    void holdDeliveries();
    void releaseDeliveries();

private:
    // holdDeliveries; without giveUpAfterASecond (deliverQueued) it waits for the delivery under way however long
    // that takes.
    void hold (bool giveUpAfterASecond);
    // Delivers the next queued message; with `settling` and none queued, settles the next module that waits
    // (`settled` then true). False when there was nothing to do.
    bool deliverNext (bool settling, bool* settled = nullptr);
    bool deliverOne (bool settling, bool* settled);
    // Whether a message waits or (with `settling`) a module waits to be settled (under queueLock).
    bool hasWork (bool settling) const { return ! queue.empty() || (settling && ! unsettled.empty()); }
    // Moves what the inbox holds into the queue (under queueLock), merging requests for the same module and name.
    void takeInbox();
    // Wakes the thread without a lock (a semaphore post, at most one pending).
    void wake() noexcept;
    void endAndWait();

    struct inboxSlot
    {
        std::atomic<size_t> sequence { 0 };
        parammessage message;
    };

    jcEngine& engine;
    juce::CriticalSection queueLock;
    std::deque<parammessage> queue;
    std::unique_ptr<inboxSlot[]> inbox;
    std::atomic<size_t> inboxWrite { 0 };
    size_t inboxRead = 0; // under queueLock
    sem_t wakeSignal;
    std::atomic<bool> wakePending { false };
    jcModule* deliveringModule = nullptr;
    juce::String deliveringName;
    juce::var deliveringValue;
    bool deliveringFlag = false;
    bool delivering = false;                    // a message is being applied, by deliveringThread
    juce::Thread::ThreadID deliveringThread = nullptr;
    int holds = 0;                              // module updates holding deliveries back
    int moduleUses = 0;                         // scopes using modules outside the engine's locks
    std::vector<jcModule*> deferredDeletes; // owned: modules deleted while a value was applied to them
    std::vector<jcModule*> unsettled;       // modules whose controls changed since they were last settled
    std::atomic<deliveryTurns*> turns { nullptr };
    std::atomic<int> inTurns { 0 };         // deliveries of the thread inside the turns now
};

// A scope of jParamThread::beginModuleUse and endModuleUse.
class moduleUse
{
public:
    explicit moduleUse (jParamThread& t) : thread (t) { thread.beginModuleUse(); }
    ~moduleUse() { thread.endModuleUse(); }
    moduleUse (const moduleUse&) = delete;
    moduleUse& operator= (const moduleUse&) = delete;

private:
    jParamThread& thread;
};

// Holds the parameter thread's deliveries back for a scope (nothing without a thread).
class deliveryHold
{
public:
    explicit deliveryHold (jParamThread* t) : thread (t)
    {
        if (thread != nullptr)
            thread->holdDeliveries();
    }
    ~deliveryHold()
    {
        if (thread != nullptr)
            thread->releaseDeliveries();
    }
    deliveryHold (const deliveryHold&) = delete;
    deliveryHold& operator= (const deliveryHold&) = delete;

private:
    jParamThread* thread;
};

class jFreeRunningSamplePumpThread : public juce::Thread
{
public:
    explicit jFreeRunningSamplePumpThread (jcEngine& owner);
    ~jFreeRunningSamplePumpThread() override;

    void addModule (jcModule* module);
    void removeModule (jcModule* module);
    bool hasModule (jcModule* module);
    int getNumModules();

    void run() override;
    void shutDown();
    // One pass over the registered modules (the body of the loop).
    void pumpOnce();

private:
    jcEngine& engine;
    juce::CriticalSection listLock;
    std::vector<jcModule*> modules;
    std::vector<jcModule*> copy;
    stereobuffer block;
};
} // namespace tubeforge
