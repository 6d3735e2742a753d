#pragma once
// The system's two-operation message interface: a named message (say) and a named query (ask).

#include <juce_core/juce_core.h>

namespace tubeforge
{
class genericlistener
{
public:
    virtual ~genericlistener() = default;

    // A named message. The default ignores it.
    virtual void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
                      const juce::var& value3 = {})
    {
        juce::ignoreUnused (key, value1, value2, value3);
    }

    // A named query. The default answers a void var.
    virtual juce::var ask (const juce::String& key, const juce::var& arg1 = {}, const juce::var& arg2 = {},
                           const juce::var& arg3 = {})
    {
        juce::ignoreUnused (key, arg1, arg2, arg3);
        return {};
    }
};
} // namespace tubeforge
