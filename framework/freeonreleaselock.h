#pragma once
// freeOnReleaseLock: a recursive juce::CriticalSection that is free the moment its owner leaves it.
//
// On Linux JUCE's lock inherits priority, and a priority-inheriting mutex, when released while another thread waits
// in enter(), is handed straight to that thread: the waiter owns it from then on, even before the scheduler runs it.
// The audio thread only ever tries the chain lock, so such a hand-over made its tries fail for as long as a busy
// machine took to run the waiting thread (milliseconds), although nothing was being done under the lock. Here a
// release leaves the lock free, and the first thread that actually runs takes it. The inheritance gave the audio
// thread nothing: a thread that only tries never waits, so it never lends its priority.

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
#include <pthread.h>
#endif

namespace tubeforge
{
class freeOnReleaseLock : public juce::CriticalSection
{
public:
    freeOnReleaseLock() noexcept
    {
#if ! JUCE_WINDOWS
        // The base holds nothing but its pthread mutex, made with priority inheritance: it is made again without.
        static_assert (sizeof (juce::CriticalSection) == sizeof (pthread_mutex_t), "the lock is one pthread mutex");
        auto* mutex = reinterpret_cast<pthread_mutex_t*> (static_cast<juce::CriticalSection*> (this));
        pthread_mutex_destroy (mutex);
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_NONE);
        pthread_mutex_init (mutex, &attributes);
        pthread_mutexattr_destroy (&attributes);
#endif
    }
};
} // namespace tubeforge
