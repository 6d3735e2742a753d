#include "framework/realtimeitems.h"

#include <vector>

namespace tubeforge
{
namespace
{
struct installed
{
    II_engine* engine;
    realtimeItemHost* host;
};

std::vector<installed>& hosts()
{
    static std::vector<installed> list;
    return list;
}
} // namespace

juce::CriticalSection& realtimeItemHost::registryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

realtimeItemHost* realtimeItemHost::find (II_engine* engine)
{
    if (engine == nullptr)
        return nullptr;
    for (auto& h : hosts())
        if (h.engine == engine)
            return h.host;
    return nullptr;
}

void realtimeItemHost::install (II_engine* engine, realtimeItemHost* host)
{
    if (engine == nullptr || host == nullptr)
        return;
    const juce::ScopedLock sl (registryLock());
    for (auto& h : hosts())
        if (h.engine == engine)
        {
            h.host = host;
            return;
        }
    hosts().push_back ({ engine, host });
}

void realtimeItemHost::uninstall (II_engine* engine, realtimeItemHost* host)
{
    const juce::ScopedLock sl (registryLock());
    auto& list = hosts();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->engine == engine && it->host == host)
        {
            list.erase (it);
            return;
        }
}

bool realtimeItemHost::isInstalled (II_engine* engine)
{
    const juce::ScopedLock sl (registryLock());
    return find (engine) != nullptr;
}
} // namespace tubeforge
