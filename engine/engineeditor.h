#pragma once
// engineEditor: what the engine knows of an open editor. The editor registers itself with its engine while it is
// open; the engine asks it to lay out its module views again after the chains changed behind it (a preset load).

#include <juce_core/juce_core.h>

namespace tubeforge
{
class engineEditor
{
public:
    virtual ~engineEditor() = default;
    // Lays the module views out again: at once on the message thread, else as soon as the message thread is free.
    virtual void requestRebuild() = 0;
    // A message of the engine for the editor (message thread), such as a capture that wants its progress shown.
    virtual void sayFromEngine (const juce::String& key, const juce::var& value) { juce::ignoreUnused (key, value); }
    // The editor's picture for a saved preset, as JPEG bytes (message thread; empty when there is none).
    virtual juce::MemoryBlock presetScreenshotJpeg() { return {}; }
};
} // namespace tubeforge
