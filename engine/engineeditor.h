#pragma once
// engineEditor: what the engine knows of an open editor. The editor registers itself with its engine while it is
// open; the engine asks it to lay out its module views again after the chains changed behind it (a preset load).

namespace tubeforge
{
class engineEditor
{
public:
    virtual ~engineEditor() = default;
    // Lays the module views out again: at once on the message thread, else as soon as the message thread is free.
    virtual void requestRebuild() = 0;
};
} // namespace tubeforge
