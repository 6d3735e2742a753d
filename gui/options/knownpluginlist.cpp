/*
 * Loads the scanned plug-ins from the list files into one shared list, offers them in a searchable
 * popup menu and creates instances of the chosen ones. A choice travels as a number:
 * fillPluginMenu gives an item the base id plus its list index, getChosenPlugin turns that back
 * into an identifier string, and createPluginInstance looks the string up. The static methods
 * share the list and its lock. In the menu, the search field notifies the manufacturer headers,
 * and each header decides which of its own items are shown.
 */
#include "gui/options/knownpluginlist.h"

#include "gui/dialogs/messageboxes.h"
#include "gui/options/donotuselist.h"
#include "gui/panel/builderrules.h"
#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// A weak reference, so it reads null once the list has been deleted at shutdown instead of
// pointing at freed memory.
juce::WeakReference<jKnownPluginList>& singleton()
{
    static juce::WeakReference<jKnownPluginList> reference;
    return reference;
}

// Null for a file that does not exist; callers treat that as an empty list.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    return file.existsAsFile() ? parseXmlFile (file) : nullptr;
}
} // namespace

jKnownPluginList::jKnownPluginList()
{
    formats.addDefaultFormats();
}

jKnownPluginList::~jKnownPluginList()
{
    // Clears the weak references before the object goes, as JUCE's weak references require.
    masterReference.clear();
}

juce::CriticalSection& jKnownPluginList::lock()
{
    static juce::CriticalSection section;
    return section;
}

juce::File jKnownPluginList::listFile (const juce::String& prefix)
{
    // On a 64-bit build "/AU_plugins_" gives "AU_plugins_64bit.xml"; a 32-bit build reads files of
    // its own.
    const juce::String bits = sizeof (void*) == 8 ? "64" : "32";
    // The prefix starts with "/": the name is joined to the data folder's path, never read as a path of its own.
    return dataFolder().getChildFile (prefix.trimCharactersAtStart ("/") + bits + "bit.xml");
}

void jKnownPluginList::createSingleton()
{
    const juce::ScopedLock sl (lock());
    // DeletedAtShutdown owns the new object; the reference only finds it. An existing list is kept
    // and refilled, so references from get() stay valid across a reload.
    if (singleton().get() == nullptr)
        singleton() = new jKnownPluginList();
    singleton()->reload();
}

jKnownPluginList& jKnownPluginList::get()
{
    const juce::ScopedLock sl (lock());
    // createSingleton takes the lock a second time on this thread, which the re-entrant lock
    // allows.
    if (singleton().get() == nullptr)
        createSingleton();
    return *singleton().get();
}

void jKnownPluginList::reload()
{
    // recreateFromXml replaces the old entries, so missing list files leave an empty list.
    if (auto xml = loadKnownPluginsXml (false))
        recreateFromXml (*xml);
    // Cleared before the file is looked for, so that without an ignore file nothing stays hidden.
    ignoredFiles.clear();
    if (auto ignore = parseFile (listFile ("/ignore_plugins_")))
        if (ignore->hasTagName ("IGNOREPLUGINS"))
            for (auto* child : ignore->getChildWithTagNameIterator ("PLUGIN"))
                ignoredFiles.add (child->getStringAttribute ("file"));
}

std::unique_ptr<juce::XmlElement> jKnownPluginList::loadKnownPluginsXml (bool includeBlacklisted)
{
    // recreateFromXml accepts only a root of this name. The entries are copied because each parsed
    // file is freed before the next one is read.
    auto result = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    for (const auto* prefix : { "/VST_plugins_", "/AU_plugins_" })
        if (auto root = parseFile (listFile (prefix)))
            if (root->hasTagName ("KNOWNPLUGINS"))
                for (auto* child : root->getChildIterator())
                    if (child->hasTagName ("PLUGIN") || (includeBlacklisted && child->hasTagName ("BLACKLISTED")))
                        result->addChildElement (new juce::XmlElement (*child));
    return result;
}

void jKnownPluginList::fillPluginMenu (juce::PopupMenu& menu)
{
    const juce::ScopedLock sl (lock());
    auto& list = get();
    auto filterItem = std::make_unique<customMenuFilter>();
    auto* filter = filterItem.get();
    menu.addCustomItem (plainItemId, std::move (filterItem), nullptr, "Quick Search:");

    // Sorted by manufacturer, then name (natural order); an item keeps its index in the unsorted list.
    const auto types = list.getTypes();
    struct sorter
    {
        const juce::Array<juce::PluginDescription>& types;
        int compareElements (int a, int b) const
        {
            const auto& x = types.getReference (a);
            const auto& y = types.getReference (b);
            const int m = x.manufacturerName.compareNatural (y.manufacturerName);
            return m != 0 ? m : x.name.compareNatural (y.name);
        }
    } order { types };
    // Holds indices rather than descriptions, so that sorting does not lose the list index the
    // menu ids are built from.
    juce::Array<int> sorted;
    for (int i = 0; i < types.size(); ++i)
        sorted.addSorted (order, i);

    juce::String group;
    auto submenu = std::make_unique<juce::PopupMenu>();
    juce::Array<customMenuText*> groupItems;
    // Adds the finished group under its header. A group whose plug-ins are all hidden has an empty
    // submenu and gets no header; this also covers the first call, before any group has begun.
    const auto closeGroup = [&] {
        if (submenu->getNumItems() == 0)
            return;
        // The header takes its own copy of the item array, so clearing groupItems below does not
        // affect it.
        auto header = std::make_unique<customMenuText> (group, filter, groupItems);
        filter->getField().addListener (header.get());
        menu.addCustomItem (plainItemId, std::move (header), std::move (submenu), group);
        submenu = std::make_unique<juce::PopupMenu>();
        groupItems.clear();
    };
    for (const int index : sorted)
    {
        const auto& t = types.getReference (index);
        const auto name = t.manufacturerName.trim().isEmpty() ? juce::String ("Other") : t.manufacturerName;
        if (name != group)
        {
            closeGroup();
            group = name;
        }
        if (list.ignoredFiles.contains (t.fileOrIdentifier))
            continue;
        auto item = std::make_unique<customMenuText> (t.name + " (" + t.pluginFormatName + ")", nullptr,
                                                      juce::Array<customMenuText*>());
        groupItems.add (item.get());
        // The plug-in at list index 2 gets 843383796 + 2 = 843383798, wherever it is sorted in the
        // menu.
        submenu->addCustomItem (pluginMenuIdBase + index, std::move (item), nullptr, t.name);
    }
    // No change of manufacturer follows the last group, so it is added here.
    closeGroup();
}

// Undoes the id arithmetic of fillPluginMenu. A dismissed menu (0) or a plain item (1) gives a
// negative index and so an empty string. The index refers to the list as it was when the menu was
// filled; after a reload in between it may name another plug-in.
juce::String jKnownPluginList::getChosenPlugin (int menuResult)
{
    const juce::ScopedLock sl (lock());
    const auto types = get().getTypes();
    const int index = menuResult - pluginMenuIdBase;
    return juce::isPositiveAndBelow (index, types.size()) ? types.getReference (index).createIdentifierString()
                                                          : juce::String();
}

// Returns null after telling the user when the plug-in is unknown or fails to load. Ignored files
// are not consulted, so a preset can still load a plug-in that is hidden from the menu. 1024 is
// the initial block size.
std::unique_ptr<juce::AudioPluginInstance> jKnownPluginList::createPluginInstance (const juce::String& identifier,
                                                                                   double sampleRate)
{
    const juce::ScopedLock sl (lock());
    auto& list = get();
    auto type = list.getTypeForIdentifierString (identifier);
    if (type == nullptr)
    {
        showMessageBox ("The 3rd party plug-in with the identifier \"" + identifier
                        + "\" was not found. Was it uninstalled?");
        return nullptr;
    }
    juce::String error;
    auto instance = list.formats.createPluginInstance (*type, sampleRate, 1024, error);
    if (instance == nullptr)
        showMessageBox ("The 3rd party plug-in \"" + type->name + "\" could not be loaded. " + error);
    return instance;
}

void jKnownPluginList::showDoNotUseList (juce::Component* parent)
{
    const juce::ScopedLock sl (lock());
    get();
    new editDoNotUseList (parent);
}

//======================================================================================================================

jKnownPluginList::customMenuFilter::customMenuFilter() : juce::PopupMenu::CustomComponent (false)
{
    addAndMakeVisible (field);
    clearIcon = panelxml::readImage (guiArchive(), "titlegui_clear.png");
}

void jKnownPluginList::customMenuFilter::getIdealSize (int& width, int& height)
{
    int w = 0, h = 0;
    getLookAndFeel().getIdealPopupMenuItemSize ("Quick Search:", false, -1, w, h);
    // Kept for resized and paint, which line up the field, label and clear button by it; the item
    // itself is 8 pixels taller.
    rowHeight = h;
    width = 240;
    height = h + 8;
}

void jKnownPluginList::customMenuFilter::resized()
{
    field.setBounds (getWidth() - 154, 0, 128, rowHeight);
}

void jKnownPluginList::customMenuFilter::paint (juce::Graphics& g)
{
    const int labelX = (int) (1.25 * rowHeight);
    // At a width of 240 and a row height of 24 the label starts at 30 and is 52 wide, ending at
    // 82, just before the field at 86.
    const int labelWidth = getWidth() - labelX - 158;
    auto& lf = getLookAndFeel();
    g.setFont (lf.getPopupMenuFont());
    g.setColour (findColour (isItemHighlighted() ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId));
    g.drawFittedText ("Quick Search:", labelX, 0, labelWidth, rowHeight, juce::Justification::centredLeft, 1, 0.5f);
    const auto button = juce::Rectangle<int> (field.getRight() + 3, 0, rowHeight, rowHeight);
    g.setColour (juce::Colour (0xffbbaa33).withMultipliedAlpha (clearHovered ? 0.15f : 0.05f));
    g.fillRect (button);
    g.setColour (juce::Colours::white.withMultipliedAlpha (clearHovered ? 0.5f : 0.1f));
    g.drawRect (button, 1);
    if (clearIcon.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (clearIcon, button.getCentreX() - clearIcon.getWidth() / 2, button.getCentreY() - clearIcon.getHeight() / 2);
    }
}

void jKnownPluginList::customMenuFilter::mouseMove (const juce::MouseEvent& e)
{
    // The strip right of the field, where paint draws the clear button: from x = 218 at a width of
    // 240.
    const bool over = e.x >= getWidth() - 22;
    if (over != clearHovered)
    {
        clearHovered = over;
        repaint();
    }
}

void jKnownPluginList::customMenuFilter::mouseExit (const juce::MouseEvent&)
{
    clearHovered = false;
    repaint();
}

void jKnownPluginList::customMenuFilter::mouseDown (const juce::MouseEvent&)
{
    // Relies on mouseMove having set the flag. Passing true makes the field notify the headers,
    // which then show all their items again.
    if (clearHovered)
        field.setText ({}, true);
}

// A filter marks a header; plug-in items are built with null and no items of their own.
jKnownPluginList::customMenuText::customMenuText (const juce::String& t, customMenuFilter* f,
                                                  juce::Array<customMenuText*> groupItems)
    : juce::PopupMenu::CustomComponent (false), text (t), filter (f), items (groupItems)
{
    for (auto* item : items)
        itemRefs.add (item); // the items stay alive while their header can reach them
}

jKnownPluginList::customMenuText::~customMenuText()
{
    // The safe pointer is null if the filter was destroyed first; its field, and the listener list
    // with it, is then gone too.
    if (filter != nullptr)
        filter->getField().removeListener (this);
}

void jKnownPluginList::customMenuText::getIdealSize (int& width, int& height)
{
    // A hidden item asks for no room when the menu is measured.
    if (! shown)
    {
        width = height = 0;
        return;
    }
    getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, width, height);
}

void jKnownPluginList::customMenuText::paint (juce::Graphics& g)
{
    const bool header = filter != nullptr;
    // An item hidden while it still has room on screen is drawn faintly, without highlight or
    // submenu arrow.
    const auto colour = findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (shown ? 1.0f : 0.15f);
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, true, shown && isItemHighlighted(), false,
                                        header && shown, text, {}, nullptr, &colour);
}

void jKnownPluginList::customMenuText::mouseDown (const juce::MouseEvent&)
{
    // The base class was told not to trigger on a click, so plug-in items do it themselves;
    // headers and hidden items ignore the click.
    if (shown && filter == nullptr)
        triggerMenuItem();
}

// Runs on headers only, as only they listen to the field. A match on the manufacturer shows the
// whole group; otherwise only matching items stay, and one is enough to keep the header. With
// "Acme" holding "Echo (VST)" and "Gate (VST)", typing "acm" shows both, "ech" only the first, and
// "vst" both, because the format is part of an item's text.
void jKnownPluginList::customMenuText::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto typed = editor.getText();
    const bool headerMatch = typed.isEmpty() || text.containsIgnoreCase (typed);
    bool anyItem = false;
    for (auto* item : items)
    {
        const bool itemMatch = typed.isEmpty() || item->text.containsIgnoreCase (typed);
        anyItem = anyItem || itemMatch;
        item->shown = itemMatch || headerMatch;
        item->repaint();
    }
    shown = headerMatch || anyItem;
    repaint();
}
} // namespace tubeforge
