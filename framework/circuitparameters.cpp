// Circuit parameters: path resolution in the parameter tree, aliases, transformations and the write rules.

#include "framework/circuit.h"
#include "framework/transformation.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
const juce::Identifier instnameProperty ("instname");
const juce::Identifier chickenType ("chicken");

bool isPathSeparator (juce::juce_wchar c)
{
    return c == ':' || c == '|' || c == '-';
}

// Whether the characters from `begin` up to `end` spell `text`, compared in place.
bool spells (juce::String::CharPointerType begin, juce::String::CharPointerType end, const juce::String& text)
{
    auto t = text.getCharPointer();
    while (begin != end)
    {
        if (t.isEmpty() || begin.getAndAdvance() != t.getAndAdvance())
            return false;
    }
    return t.isEmpty();
}

// The node a path's parts name below `root` (a node that is missing is made), and where the path's last part, its
// property, begins. The parts are compared where they stand in the path: resolving a path that exists makes no text
// (automation resolves its parameter's path for every change, on the audio thread).
juce::ValueTree resolvePath (juce::ValueTree root, const juce::String& path, juce::String::CharPointerType& property)
{
    auto node = root;
    auto start = path.getCharPointer();
    for (auto p = start; ! p.isEmpty();)
    {
        const auto at = p;
        if (! isPathSeparator (p.getAndAdvance()))
            continue;
        juce::ValueTree next;
        for (int c = 0; c < node.getNumChildren(); ++c)
        {
            auto child = node.getChild (c);
            if (child.hasProperty (instnameProperty) && spells (start, at, child.getProperty (instnameProperty).toString()))
            {
                next = child;
                break;
            }
        }
        if (! next.isValid())
        {
            next = juce::ValueTree (chickenType);
            next.setProperty (instnameProperty, juce::String (start, at), nullptr);
            node.appendChild (next, nullptr);
        }
        node = next;
        start = p;
    }
    property = start;
    return node;
}

// The identifier of a node's property spelt by the text from `name` on; a null one when the node has none.
juce::Identifier propertyIdentifier (const juce::ValueTree& node, juce::String::CharPointerType name)
{
    const auto end = name.findTerminatingNull();
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto id = node.getPropertyName (i);
        if (spells (name, end, id.toString()))
            return id;
    }
    return {};
}

const parameterTextPair* findEntry (const parameterTextList& list, const juce::String& path)
{
    for (auto& entry : list)
        if (entry.first == path)
            return &entry;
    return nullptr;
}

void setEntry (parameterTextList& list, const juce::String& path, const juce::String& text, bool replace)
{
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (it->first != path)
            continue;
        if (! replace)
            return;
        if (text.isNotEmpty())
            it->second = text;
        else
            list.erase (it);
        return;
    }
    list.emplace_back (path, text);
}

// A property of a node by its name, found without making an Identifier of the name: making one looks the name up in
// the process-wide pool of names under the pool's one lock, for which the analyses of several engines (turned at
// once) queued, and on a busy machine waited for a holder that had been descheduled for tens of milliseconds. The
// node's own names are already pooled; comparing their texts takes no lock.
juce::var propertyNamed (const juce::ValueTree& node, juce::String::CharPointerType name)
{
    const auto id = propertyIdentifier (node, name);
    return id.isNull() ? juce::var() : node.getProperty (id);
}

void listEntries (const parameterTextList& list, parameterTextList& out)
{
    out.clear();
    for (auto& entry : list)
        if (entry.second.isNotEmpty())
            out.push_back (entry);
}
} // namespace

juce::ValueTree jcCircuitCommon::resolveParameterPath (const juce::String& path, juce::String& property)
{
    if (path.isEmpty())
        return parameterTree;
    juce::String::CharPointerType last (path.getCharPointer());
    auto node = resolvePath (parameterTree, path, last);
    property = last == path.getCharPointer() ? path : juce::String (last);
    return node;
}

juce::ValueTree jcCircuitCommon::resolveParameterNode (const juce::String& path)
{
    juce::String property;
    return resolveParameterPath (path, property);
}

void jcCircuitCommon::storeParameter (const juce::String& path, const juce::var& value, bool force)
{
    if (path.isEmpty())
        return;
    juce::String::CharPointerType property (path.getCharPointer());
    auto node = resolvePath (parameterTree, path, property);
    if (! node.isValid() || property.isEmpty())
        return;
    auto id = propertyIdentifier (node, property);
    if (! id.isNull() && ! force)
        return;
    if (id.isNull())
        id = juce::Identifier (juce::String (property)); // a new property: its name is made once
    node.setProperty (id, value, nullptr);
}

juce::var jcCircuitCommon::getParameter (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    juce::String::CharPointerType property (path.getCharPointer());
    auto node = resolvePath (parameterTree, path, property);
    if (! node.isValid() || property.isEmpty())
        return {};
    return propertyNamed (node, property);
}

juce::var jcCircuitCommon::transformValue (const juce::String& path, const juce::var& value) const
{
    const auto* entry = findEntry (transformationList, path);
    if (entry == nullptr || entry->second.isEmpty())
        return value;
    for (const auto& compiled : compiledTransformations)
        if (compiled.first == path && compiled.second.isCompiled())
            return typeTransformedValue (compiled.second.evaluate (static_cast<double> (value)), value);
    const auto result = evaluateTransformation (entry->second, value);
    if (result.error.isNotEmpty())
        reportMessage (result.error);
    return typeTransformedValue (result.number, value);
}

bool jcCircuitCommon::mayNotify (bool profilerCounts) const
{
    if (module == nullptr)
        return false;
    if (auto* engine = module->getEngine(); engine != nullptr && engine->isProcessorPrepared())
        return true;
    return profilerCounts && module->bHoldsProfiler;
}

juce::var jcCircuitCommon::getParameterValue (const juce::String& path)
{
    const auto stored = jcCircuitCommon::getParameter (path); // the stored value itself
    if (stored.isVoid())
        return stored;
    return transformValue (path, stored);
}

bool jcCircuitCommon::setParameterByAlias (const juce::String& alias, const juce::var& value)
{
    bool result = false;
    // By index: a handler may not add aliases, but the list must not be walked through invalidated iterators.
    for (size_t i = 0; i < aliasList.size(); ++i)
    {
        if (aliasList[i].second != alias)
            continue;
        const auto path = aliasList[i].first;
        juce::var copy = value;
        if (copy.isBool())
        {
            // A bool steps the stored switch position instead of replacing it.
            int position = static_cast<int> (jcCircuitCommon::getParameter (path));  // the stored value itself
            if (static_cast<bool> (copy))
                position = position + 1 > 1 ? 0 : position + 1;
            else
                position = position - 1 < 0 ? 1 : position - 1;
            copy = position;
        }
        storeParameter (path, copy, true);
        if (! mayNotify (true))
            continue;
        if (parameterChanged (path, transformValue (path, copy)) != 0)
            result = true;
    }
    return result;
}

juce::var jcCircuitCommon::getParameterByAlias (const juce::String& alias)
{
    for (auto& entry : aliasList)
        if (entry.second == alias)
            return getParameter (entry.first);
    return {};
}

int jcCircuitCommon::setParameter (const juce::String& path, const juce::var& value, bool transform)
{
    storeParameter (path, value, true);
    if (! mayNotify (false))
        return 1;
    return parameterChanged (path, transform ? transformValue (path, value) : value);
}

bool jcCircuitCommon::hasAlias (const juce::String& alias)
{
    for (auto& entry : aliasList)
        if (entry.second == alias)
            return true;
    return false;
}

void jcCircuitCommon::getAliases (parameterTextList& out)
{
    listEntries (aliasList, out);
}

void jcCircuitCommon::setAlias (const juce::String& parameter, const juce::String& alias, bool replace)
{
    setEntry (aliasList, parameter, alias, replace);
}

juce::String jcCircuitCommon::getAlias (const juce::String& parameter)
{
    const auto* entry = findEntry (aliasList, parameter);
    return entry != nullptr ? entry->second : juce::String();
}

void jcCircuitCommon::getTransformations (parameterTextList& out)
{
    listEntries (transformationList, out);
}

void jcCircuitCommon::setTransformation (const juce::String& parameter, const juce::String& expression,
                                         bool replace)
{
    setEntry (transformationList, parameter, expression, replace);
    // Compiled here, where it is bound, so that a change of the parameter never parses it.
    compiledTransformations.erase (std::remove_if (compiledTransformations.begin(), compiledTransformations.end(),
                                                   [&parameter] (const auto& c) { return c.first == parameter; }),
                                   compiledTransformations.end());
    if (const auto* entry = findEntry (transformationList, parameter); entry != nullptr && entry->second.isNotEmpty())
        if (compiledTransformation compiled (entry->second); compiled.isCompiled())
            compiledTransformations.emplace_back (parameter, std::move (compiled));
}

juce::String jcCircuitCommon::getTransformation (const juce::String& parameter)
{
    const auto* entry = findEntry (transformationList, parameter);
    return entry != nullptr ? entry->second : juce::String();
}
} // namespace tubeforge
