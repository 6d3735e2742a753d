#pragma once
// A bounds check of JUCE's binary value-tree format, run before juce::ValueTree::readFromData sees bytes from a
// file or a host. JUCE's reader trusts its counts: a damaged count can make it reserve gigabytes, loop for billions
// of elements or recurse until the stack is gone. The check walks the bytes exactly as the reader consumes them and
// accepts them only when every count and length fits in what remains and nesting stays shallow.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tubeforge
{
// Deepest nesting of children and arrays accepted in stored trees (stored trees use a handful of levels).
constexpr int maxStoredTreeDepth = 64;
// The most properties and children one node may have, and properties and children in a whole tree. The largest
// real states (a bank of presets, a module with every circuit's parameters) stay far below; JUCE's reader spends
// time quadratic in a node's property count, so a tree beyond these is refused before it is read.
constexpr int maxStoredTreeProperties = 4096;
constexpr int maxStoredTreeChildren = 10000;
constexpr juce::int64 maxStoredTreeElements = 250000;

// True when the bytes hold one complete value tree (with a non-empty type) that JUCE's reader can take without
// reading past the end; trailing bytes after the tree are allowed, as JUCE's reader ignores them.
bool isWellFormedValueTreeData (const void* data, size_t size);

// Reads a value tree from bytes that were checked first; an invalid tree when the check fails.
juce::ValueTree readCheckedValueTree (const void* data, size_t size);
} // namespace tubeforge
