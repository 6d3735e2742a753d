// Circuit parameters: path resolution in the parameter tree, aliases, transformations and the write rules.

#include "framework/circuit.h"
#include "framework/transformation.h"

namespace tubeforge
{
namespace
{
const juce::Identifier instnameProperty ("instname");
const juce::Identifier chickenType ("chicken");

juce::StringArray splitPath (const juce::String& path)
{
    juce::StringArray parts;
    if (path.isEmpty())
        return parts;
    juce::String current;
    for (auto c : path)
    {
        if (c == ':' || c == '|' || c == '-')
        {
            parts.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    parts.add (current);
    return parts;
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
juce::var propertyNamed (const juce::ValueTree& node, const juce::String& name)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto id = node.getPropertyName (i);
        if (id.toString() == name)
            return node.getProperty (id);
    }
    return {};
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
    const auto parts = splitPath (path);
    auto node = parameterTree;
    if (parts.isEmpty())
        return node;
    for (int i = 0; i < parts.size() - 1; ++i)
    {
        const auto& part = parts[i];
        juce::ValueTree next;
        for (int c = 0; c < node.getNumChildren(); ++c)
        {
            auto child = node.getChild (c);
            if (child.hasProperty (instnameProperty) && child.getProperty (instnameProperty).toString() == part)
            {
                next = child;
                break;
            }
        }
        if (! next.isValid())
        {
            next = juce::ValueTree (chickenType);
            next.setProperty (instnameProperty, part, nullptr);
            node.appendChild (next, nullptr);
        }
        node = next;
    }
    property = parts[parts.size() - 1];
    return node;
}

juce::ValueTree jcCircuitCommon::resolveParameterNode (const juce::String& path)
{
    juce::String property;
    return resolveParameterPath (path, property);
}

void jcCircuitCommon::storeParameter (const juce::String& path, const juce::var& value, bool force)
{
    juce::String property;
    auto node = resolveParameterPath (path, property);
    if (! node.isValid() || property.isEmpty())
        return;
    const juce::Identifier id (property);
    if (! force && node.hasProperty (id))
        return;
    node.setProperty (id, value, nullptr);
}

juce::var jcCircuitCommon::getParameter (const juce::String& path)
{
    juce::String property;
    auto node = resolveParameterPath (path, property);
    if (! node.isValid() || property.isEmpty())
        return {};
    return propertyNamed (node, property);
}

juce::var jcCircuitCommon::transformValue (const juce::String& path, const juce::var& value) const
{
    const auto* entry = findEntry (transformationList, path);
    if (entry == nullptr || entry->second.isEmpty())
        return value;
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
    juce::String property;
    auto node = resolveParameterPath (path, property);
    if (! node.isValid() || property.isEmpty())
        return {};
    const auto stored = propertyNamed (node, property);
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
}

juce::String jcCircuitCommon::getTransformation (const juce::String& parameter)
{
    const auto* entry = findEntry (transformationList, parameter);
    return entry != nullptr ? entry->second : juce::String();
}
} // namespace tubeforge
