#pragma once
// The engine's two worker threads: the parameter thread, which applies queued module parameter changes and meta
// notifications, and the sample-pump thread, which runs free-running modules on blocks of their own.

#include "engine/buffers.h"

#include <juce_core/juce_core.h>

#include <deque>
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

class jParamThread : public juce::Thread
{
public:
    explicit jParamThread (jcEngine& owner);
    ~jParamThread() override;

    // Queues a request; a queued request for the same module and name only takes the new value.
    void post (jcModule* module, const juce::String& name, const juce::var& value, bool flag);
    juce::var getQueuedValue (jcModule* module, const juce::String& name);
    juce::var getDeliveringValue (jcModule* module, const juce::String& name);
    // Removes every queued message of the module, which has already left its sub-chain. True: the caller deletes
    // the module now. False: a value is being applied to it right now, and the thread deletes it when done.
    bool purgeModule (jcModule* module);
    int getQueueSize();

    void run() override;
    // Tells the thread to end and waits until it has (it is never killed).
    void shutDown();

    // Delivers every queued message now, on the calling thread (tests and offline rendering). Returns the count.
    int drainQueue();
    // Delivers every queued message on the calling thread and returns once none is queued and none is under way
    // on the thread (offline rendering: a loaded rig starts from all it published).
    void deliverQueued();

    // One owner for the analyses of a module's circuits: a module update (its update passes, a reset, a meta
    // forward from another thread) holds deliveries back while it analyses. holdDeliveries waits until no delivery
    // is under way (unless the caller is the delivering thread itself) and none starts until the matching
    // releaseDeliveries. The caller must hold no engine lock while it waits: a delivery may need the chain lock to
    // install what it designed.
    void holdDeliveries();
    void releaseDeliveries();

private:
    bool deliverNext();

    jcEngine& engine;
    juce::CriticalSection queueLock;
    std::deque<parammessage> queue;
    jcModule* deliveringModule = nullptr;
    juce::String deliveringName;
    juce::var deliveringValue;
    bool deliveringFlag = false;
    bool delivering = false;                    // a message is being applied, by deliveringThread
    juce::Thread::ThreadID deliveringThread = nullptr;
    int holds = 0;                              // module updates holding deliveries back
    std::vector<jcModule*> deferredDeletes; // owned: modules deleted while a value was applied to them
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
