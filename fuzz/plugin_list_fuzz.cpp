// libFuzzer target for the plug-in list files the scan writes ("KNOWNPLUGINS") and the do-not-use file
// ("IGNOREPLUGINS"): the input is read as both, and every listed plug-in is looked up by its identifier and its
// file. A plug-in on the do-not-use list must never be found.

#include "engine/hostedpluginlist.h"
#include "fuzz/fuzzsupport.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    const auto text = textFromBytes (data, size);
    hostedPluginList list;
    list.addKnownPlugins (text);
    list.addIgnoredFiles (text);
    juce::String message;
    list.find ("/usr/lib/any.vst3", message);
    for (const auto& type : list.types)
    {
        const auto* byId = list.find (type.createIdentifierString(), message);
        const auto* byFile = list.find (type.fileOrIdentifier, message);
        for (const auto* found : { byId, byFile })
            if (found != nullptr && list.ignoredFiles.contains (found->fileOrIdentifier))
                __builtin_trap();
    }
    return 0;
}
