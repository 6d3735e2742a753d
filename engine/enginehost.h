#pragma once
// engineHost: what the engine asks of the object that owns it and faces the host (the plug-in's audio processor):
// whether it is prepared, its autosave listener, and the host-visible gestures and values of the 26 automation
// parameters. The engine holds a pointer to it (null offline), never the processor's own type.

namespace tubeforge
{
class engineHost
{
public:
    virtual ~engineHost() = default;

    virtual bool isPrepared() const = 0;
    virtual bool hasAutosaveListener() const = 0;
    virtual void notifyAutosave() = 0;

    // Reports a host-visible change of an automation parameter; the echo guard is closed while the value is
    // reported, so the host's echo is not applied twice.
    virtual void beginAutomationGesture (int index) = 0;
    virtual void setHostEchoGuard (bool open) = 0;
    virtual void reportAutomationValue (int index, float value) = 0;
    virtual void endAutomationGesture (int index) = 0;

    // A preset or state was applied to the rig (message thread).
    virtual void rigChanged() {}
};
} // namespace tubeforge
