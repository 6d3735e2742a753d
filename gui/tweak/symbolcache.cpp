#include "gui/tweak/panelarguments.h"

namespace tubeforge
{
juce::Drawable* symbolCache::find (const juce::String& name) const
{
    const auto it = symbols.find (name);
    return it != symbols.end() ? it->second.get() : nullptr;
}

juce::Drawable* symbolCache::add (const juce::String& name, std::unique_ptr<juce::Drawable> drawable)
{
    auto* d = drawable.get();
    if (d != nullptr)
        symbols[name] = std::move (drawable);
    return d;
}
} // namespace tubeforge
