#include "storage/presetstoragechanges.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
namespace
{
juce::ListenerList<presetStorageListener>& listeners()
{
    static juce::ListenerList<presetStorageListener> list;
    return list;
}
} // namespace

void addPresetStorageListener (presetStorageListener* listener)
{
    listeners().add (listener);
}

void removePresetStorageListener (presetStorageListener* listener)
{
    listeners().remove (listener);
}

void announcePresetStorageChange()
{
    listeners().call ([] (presetStorageListener& l) { l.presetStorageChanged(); });
}
} // namespace tubeforge
