#include "storage/presetstoragechanges.h"

#include "storage/bankstore.h"

#include <juce_events/juce_events.h>

namespace tubeforge
{
namespace
{
juce::ListenerList<presetStorageListener>& listeners()
{
    static juce::ListenerList<presetStorageListener> list;
    return list;
}

// While a list is open, looks every few seconds whether another program changed the banks, and tells the lists.
class otherProgramsWatch : public juce::Timer
{
public:
    void timerCallback() override
    {
        if (presetStorageChangedElsewhere())
            announcePresetStorageChange();
    }
};

otherProgramsWatch& watch()
{
    static otherProgramsWatch w;
    return w;
}
} // namespace

void addPresetStorageListener (presetStorageListener* listener)
{
    listeners().add (listener);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! watch().isTimerRunning())
    {
        presetStorageChangedElsewhere(); // what is on disk now is what the new list shows
        watch().startTimer (2000);
    }
}

void removePresetStorageListener (presetStorageListener* listener)
{
    listeners().remove (listener);
    if (listeners().isEmpty())
        watch().stopTimer();
}

void announcePresetStorageChange()
{
    listeners().call ([] (presetStorageListener& l) { l.presetStorageChanged(); });
}
} // namespace tubeforge
