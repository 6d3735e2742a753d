#pragma once
// Tells the open preset lists that banks or presets changed on disk behind them: an import finishes only once the
// user answered its question about an existing bank or preset, after the list that started it was drawn again; and
// another program on the same data folder may change them at any time (looked for every two seconds while a list
// is open).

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
