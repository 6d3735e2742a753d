#pragma once
// A notifier that drops every notification, for the engine benchmarks (no dialog may wait on a measured run).

#include "platform/notifier.h"

namespace tubeforge::bench
{
class silentNotifier : public jNotifier
{
public:
    void alert (const juce::String&, const juce::String&) override {}
    void message (const juce::String&) override {}
    void ask (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (int)>) override {}
};
} // namespace tubeforge::bench
