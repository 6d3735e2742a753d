#pragma once
// A private copy of the simulator library, loaded: every instance but the first has one of its own, since dlopen of
// a file already loaded gives the loaded image (and its one global simulator state) back.

#include <juce_core/juce_core.h>

namespace tubeforge::spice_detail
{
// dlopen's handle of a copy of `installed` made for instance `index` (null when none could be loaded; dlerror then
// says why). The copy's contents go into an anonymous file in memory, reached through a link of a name never used
// before in the process (dlopen takes a name it has loaded before for that image); where that cannot be made, into
// a file of the temporary folder. The link and the file go again at once: the loaded image stays mapped.
void* loadLibraryCopy (const juce::File& installed, int index);
} // namespace tubeforge::spice_detail
