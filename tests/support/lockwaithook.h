#pragma once
// The blocking lock and wait calls of a test program (pthread mutex locks, condition-variable waits, semaphore waits
// and read-write locks), replaced by ones that call lockWaitMade() before glibc's own runs, whenever the call could
// wait: a mutex the calling thread already holds (a recursive entry) cannot, any other call can, whether or not
// another thread happens to hold it at that moment. A program includes this in exactly one of its files and defines
// lockWaitMade() there; it runs on the calling thread and must itself neither allocate nor lock. Try-locks are not
// replaced: they never wait. Under ThreadSanitizer, which replaces these itself, nothing is replaced (TF_TSAN).

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

void lockWaitMade();

#if defined(__SANITIZE_THREAD__)
#define TF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TF_TSAN 1
#endif
#endif

#ifndef TF_TSAN
namespace lockwaithook
{
template <typename Function>
Function next (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

inline bool heldHere (pthread_mutex_t* m)
{
    return m->__data.__owner == (int) gettid();
}
} // namespace lockwaithook

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    using function = int (*) (pthread_mutex_t*);
    static function real = nullptr;
    if (! lockwaithook::heldHere (m))
        lockWaitMade();
    if (real == nullptr)
    {
        // While the dynamic linker looks the real one up (it locks on the way), take the lock by trying.
        static thread_local bool resolving = false;
        if (resolving)
        {
            int r;
            while ((r = pthread_mutex_trylock (m)) == EBUSY)
                sched_yield();
            return r;
        }
        resolving = true;
        real = lockwaithook::next<function> ("pthread_mutex_lock");
        resolving = false;
    }
    return real (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const timespec* t)
{
    using function = int (*) (pthread_mutex_t*, const timespec*);
    static const function real = lockwaithook::next<function> ("pthread_mutex_timedlock");
    if (! lockwaithook::heldHere (m))
        lockWaitMade();
    return real (m, t);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    using function = int (*) (pthread_cond_t*, pthread_mutex_t*);
    static const function real = reinterpret_cast<function> (dlvsym (RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
    lockWaitMade();
    return real (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
{
    using function = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
    static const function real =
        reinterpret_cast<function> (dlvsym (RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
    lockWaitMade();
    return real (c, m, t);
}

int sem_wait (sem_t* s)
{
    using function = int (*) (sem_t*);
    static const function real = lockwaithook::next<function> ("sem_wait");
    lockWaitMade();
    return real (s);
}

int sem_timedwait (sem_t* s, const timespec* t)
{
    using function = int (*) (sem_t*, const timespec*);
    static const function real = lockwaithook::next<function> ("sem_timedwait");
    lockWaitMade();
    return real (s, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    using function = int (*) (pthread_rwlock_t*);
    static const function real = lockwaithook::next<function> ("pthread_rwlock_rdlock");
    lockWaitMade();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    using function = int (*) (pthread_rwlock_t*);
    static const function real = lockwaithook::next<function> ("pthread_rwlock_wrlock");
    lockWaitMade();
    return real (l);
}
}
#endif
