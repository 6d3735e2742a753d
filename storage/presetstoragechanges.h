#pragma once
// Tells the open preset lists that banks or presets changed on disk behind them: an import finishes only once the
// user answered its question about an existing bank or preset, after the list that started it was drawn again.

namespace tubeforge
{
class presetStorageListener
{
public:
    virtual ~presetStorageListener() = default;
    // Message thread.
    virtual void presetStorageChanged() = 0;
};

void addPresetStorageListener (presetStorageListener* listener);
void removePresetStorageListener (presetStorageListener* listener);
// Calls every registered listener (message thread).
void announcePresetStorageChange();
} // namespace tubeforge
