// libFuzzer target for the reader every panel, description and bundle text of a module passes: the input is the
// file's bytes, read as text and parsed by the checked XML parser. Whatever it holds, the parser returns in time, and
// a tree it returns is never deeper than the nesting it allows (the panel builder and the tweak page walk the tree
// recursively). scripts/fuzz runs it, seeded from fuzz/panel_reader-seeds.

#include "fuzz/fuzzsupport.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>

namespace
{
int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tubeforge::fuzz::silentNotifier silent;
    static tubeforge::scopedNotifier scope (silent);
    juce::String why;
    auto root = tubeforge::parseXml (tubeforge::textFromBytes (data, size), &why);
    if (root != nullptr)
    {
        if (depthOf (*root) > 257)
            __builtin_trap();
        // What the panel reader asks of every element.
        for (auto* child : root->getChildIterator())
        {
            child->getStringAttribute ("x").getIntValue();
            child->getStringAttribute ("background");
            child->getAllSubText();
        }
    }
    else if (why.isEmpty())
        __builtin_trap();  // a refusal always says why
    return 0;
}
