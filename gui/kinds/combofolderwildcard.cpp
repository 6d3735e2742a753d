/*
 * Fills a combo with the names of the entries that match a wildcard in a folder or packed archive
 * below the data folder. scanFolder remembers its arguments, so refreshContents can repeat the
 * same scan later, and aboutToShowPopup does this just before a list opens. Each match passes
 * through shownName before it becomes an item, so a choice says the shown name and not the listed
 * one.
 */
#include "gui/kinds/combofolderwildcard.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/datafolder.h"
#include "storage/archive.h"

namespace tubeforge
{
jControlComboFolderWildcard::jControlComboFolderWildcard() = default;

juce::String jControlComboFolderWildcard::shownName (const juce::String& listed, bool strip)
{
    auto name = listed;
    if (strip)
    {
        // The dot counts only when it comes after the last slash of either kind: "a/c.wav" becomes
        // "a/c", "a.b/c" stays whole, and ".wav" becomes empty, which scanFolder skips.
        const int dot = name.lastIndexOfChar ('.');
        if (dot >= 0 && dot > name.lastIndexOfChar ('/') && dot > name.lastIndexOfChar ('\\'))
            name = name.substring (0, dot);
    }
    return name;
}

void jControlComboFolderWildcard::scanFolder (const juce::String& folderPath, const juce::String& pattern, bool strip,
                                              bool group)
{
    folder = folderPath;
    wildcard = pattern;
    stripExtensions = strip;
    groupByMeta = group;
    // The test is case-sensitive and looks at the wildcard's text: "*.tmxprofile" asks for the
    // callback, "*.wav" does not.
    if (wildcard.contains ("tmxprofile"))
        combo.popupCallback = this;

    // getChildFile takes a path with a leading separator as absolute, so "/cabs" would miss the
    // data folder; trimmed to "cabs" it is looked up below it.
    auto relative = folder.trimCharactersAtStart ("\\/");
    const auto path = dataFolderLocation::get().getChildFile (relative);
    std::unique_ptr<jSimpleArchive> source;
    if (path.isDirectory())
    {
        auto directory = std::make_unique<jSimpleArchiveDirectory>();
        directory->open (path.getFullPathName());
        source = std::move (directory);
    }
    else if (path.existsAsFile())
    {
        source = std::make_unique<jSimpleArchive>();
        source->open (path.getFullPathName());
        if (! source->isValid() || source->getEntries().empty())
            source.reset();
    }

    // Listing the folder again chooses nothing: a change notice would say the shown name back to the module (a
    // cabinet loaded again from silence each time its drop-down opens).
    clearItems (juce::dontSendNotification);
    // The old items are already gone here, so a missing path, or an archive that is invalid or has
    // no entries, gives an empty list and not outdated names.
    if (source == nullptr)
        return;
    juce::StringArray names;
    source->findEntries (wildcard.isEmpty() ? juce::String ("*") : wildcard, names);
    for (const auto& listed : names)
    {
        const auto name = shownName (listed, stripExtensions);
        if (name.isEmpty())
            continue;
        juce::String groupName;
        // The file is found by its listed name, since the shown name may lack the extension. An
        // entry that cannot be opened or has no "meta.xml" is still added, with an empty group
        // name.
        if (groupByMeta && source->isFolder())
            if (auto entry = openSimpleArchive (path.getChildFile (listed).getFullPathName()))
                if (auto meta = entry->readXml ("meta.xml"))
                    groupName = meta->getStringAttribute ("sort");
        addItem (name, groupName);
    }
}

void jControlComboFolderWildcard::refreshContents()
{
    // The members are passed to a method that assigns them to themselves, which leaves them
    // unchanged.
    scanFolder (folder, wildcard, stripExtensions, groupByMeta);
}

void jControlComboFolderWildcard::aboutToShowPopup()
{
    // The rescan clears the items and can take the shown text with them, so the text is kept and
    // put back. If its entry has gone, the text still shows, with no item selected.
    const auto shown = combo.getText();
    refreshContents();
    combo.setText (shown, juce::dontSendNotification);
}

jControl* buildComboFolderWildcard (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)
{
    auto* control = new jControlComboFolderWildcard();
    panel.addControlFromXml (control, &element);
    const bool editable = panelxml::readBool (element, "bUseInfo3", false);
    const auto folder = panelxml::readString (element, "cTopLabel");
    const auto wildcard = panelxml::readString (element, "cBottomLabel", "*");
    const bool strip = panelxml::readBool (element, "bToggle", true);
    const bool group = panelxml::readBool (element, "bUseInfo4", false);
    control->scanFolder (folder, wildcard, strip, group);
    applyComboFont (*control, panel, archive, element, editable);
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 22));
    return control;
}
} // namespace tubeforge
