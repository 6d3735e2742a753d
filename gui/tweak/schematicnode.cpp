/*
 * Builds the tree of network levels from XML and looks up levels and entries in it by SUID. A
 * section is recorded twice, as a child level and as an entry of its parent level; the entry
 * carries its name, which is why sectionName searches from the topmost level instead of its own.
 */
#include "gui/tweak/schematicnode.h"

#include "storage/archive.h"

namespace tubeforge
{
schematicnode* schematicnode::findBySuid (int id)
{
    if (suid == id)
        return this;
    for (auto& c : children)
        if (auto* hit = c->findBySuid (id))
            return hit;
    return nullptr;
}

const schematicentry* schematicnode::findEntry (int id) const
{
    // The entries of this level come before those of any child. The pointer returned refers into
    // the vector and becomes invalid when that vector grows.
    for (const auto& e : entries)
        if (e.suid == id)
            return &e;
    for (const auto& c : children)
        if (const auto* found = c->findEntry (id))
            return found;
    return nullptr;
}

juce::String schematicnode::findStockname (int id) const
{
    const auto* e = findEntry (id);
    return e != nullptr ? e->stockname : juce::String();
}

juce::String schematicnode::sectionName() const
{
    const auto* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    const auto name = top->findStockname (suid);
    // A section with the tag "tonestack" is stored as "section_tonestack" and is titled
    // "tonestack".
    return name.isEmpty() ? juce::String ("unknown") : name.replace ("section_", "", true);
}

void readNetworkLevel (const juce::XmlElement* element, schematicnode& level)
{
    if (element == nullptr)
        return;
    for (const auto* e : element->getChildIterator())
    {
        const auto tag = e->getTagName();
        if (tag.equalsIgnoreCase ("nodemap") || tag.equalsIgnoreCase ("parametermap")
            || tag.equalsIgnoreCase ("parametertransformation"))
            continue;
        const int suid = e->getIntAttribute ("SUID", 0);
        if (tag.equalsIgnoreCase ("circuit"))
        {
            level.entries.push_back ({ e->getStringAttribute ("stockname"), suid, { e->getIntAttribute ("x"), e->getIntAttribute ("y") } });
            continue;
        }
        auto child = std::make_unique<schematicnode>();
        child->suid = suid;
        // The address of a level has to stay fixed while its children live. Levels are held by
        // unique_ptr, so a growing children vector moves the pointers and not the levels.
        child->parent = &level;
        readNetworkLevel (e, *child);
        level.children.push_back (std::move (child));
        level.entries.push_back ({ "section_" + tag, suid, {} });
    }
}

std::unique_ptr<schematicnode> readNetwork (const juce::String& text)
{
    auto root = std::make_unique<schematicnode>();
    if (auto xml = parseXml (text))
        readNetworkLevel (xml.get(), *root);
    return root;
}
} // namespace tubeforge
