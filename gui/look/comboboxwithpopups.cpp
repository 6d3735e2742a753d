/*
 * Rebuilds the combo box's popup each time it opens and shows it without blocking. A first pass
 * sorts the flat item list into ordered top-level entries and a set of sub-menus, and a second
 * pass turns both into one menu. The owner's callback may change the items at the start of a
 * build, so the selected id is read after it. The choice arrives later in a lambda that sets the
 * selected id, by which time the box may be gone.
 */
#include "gui/look/comboboxwithpopups.h"

#include <memory>

namespace tubeforge
{
ComboBoxWithPopups::ComboBoxWithPopups() : juce::ComboBox (juce::String())
{
    setLookAndFeel (&look);
}

ComboBoxWithPopups::~ComboBoxWithPopups()
{
    // look is a member, so it is destroyed before the juce::ComboBox base, which must not be left
    // pointing at it.
    setLookAndFeel (nullptr);
}

juce::PopupMenu ComboBoxWithPopups::buildPopupMenu()
{
    if (popupCallback != nullptr)
        popupCallback->aboutToShowPopup();

    const int selectedId = getSelectedId();
    struct subMenu
    {
        juce::String name;
        juce::PopupMenu menu;
        bool ticked = false;
    };
    struct entry
    {
        int subMenuIndex; // -1: an item or a separator
        juce::String text;
        int id;
        bool enabled;
    };
    // Entries name their sub-menu by index because subMenus may reallocate as it grows. The
    // sub-menus are attached only in the second pass: addSubMenu takes the menu by value, so items
    // added afterwards would not show.
    std::vector<subMenu> subMenus;
    std::vector<entry> entries;

    for (int i = 0; i < getNumItems(); ++i)
    {
        const auto text = getItemText (i);
        const int id = getItemId (i);
        if (text == separatorText)
        {
            entries.push_back ({ -1, {}, -1, false });
            continue;
        }
        juce::String group;
        bool enabled = true;
        // The first record with the item's text wins; an item without a record stays at the top
        // level, enabled.
        for (const auto& record : itemGroups)
            if (record.itemText == text)
            {
                group = record.subMenuName;
                enabled = record.enabled;
                break;
            }
        if (group.isEmpty())
        {
            entries.push_back ({ -1, text, id, enabled });
            continue;
        }
        int index = -1;
        for (size_t k = 0; k < subMenus.size(); ++k)
            if (subMenus[k].name == group)
                index = (int) k;
        if (index < 0)
        {
            index = (int) subMenus.size();
            subMenus.push_back ({ group, {}, false });
            entries.push_back ({ index, group, 0, true });
        }
        auto& target = subMenus[(size_t) index];
        target.menu.addItem (id, text, isItemEnabled (id), id == selectedId);
        if (id == selectedId)
            target.ticked = true;
    }

    juce::PopupMenu menu;
    for (const auto& e : entries)
    {
        if (e.subMenuIndex >= 0)
        {
            const auto& s = subMenus[(size_t) e.subMenuIndex];
            menu.addSubMenu (s.name, s.menu, true, nullptr, s.ticked, 0);
        }
        else if (e.id != -1 || e.text.isNotEmpty())
        {
            // An item with id -1 still lands here if it has a text; only -1 with an empty text
            // marks a separator.
            menu.addItem (e.id, e.text, e.enabled, e.id == selectedId);
        }
        else
        {
            menu.addSeparator();
        }
    }
    if (getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    return menu;
}

void ComboBoxWithPopups::showPopup()
{
    auto menu = buildPopupMenu();
    menu.setLookAndFeel (&look);
    juce::Component::SafePointer<ComboBoxWithPopups> safe (this);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withItemThatMustBeVisible (getSelectedId())
                             .withInitiallySelectedItem (getSelectedId())
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (std::max (getHeight(), 18));
    menu.showMenuAsync (options,
                        [safe] (int result) {
                            if (safe == nullptr)
                                return;
                            // Runs on dismissal too, so the box stops counting its popup as open;
                            // a result of 0 means nothing was chosen and keeps the selection.
                            safe->hidePopup();
                            if (result != 0)
                                safe->setSelectedId (result);
                        });
}
} // namespace tubeforge
