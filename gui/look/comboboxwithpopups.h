#pragma once
// The program's combo box: JUCE's, with a popup that groups items into sub-menus (one per group name, placed where
// the group's first item stands), an item text "-SEPARATOR-" shown as a separator line, an optional callback that
// refreshes the items each time the popup opens, and a look and feel of its own whose font the owner sets. The
// popup is always shown asynchronously. Message thread only.

#include "gui/look/lookandfeeltubeforge.h"

#include <vector>

namespace tubeforge
{
// An owner that refreshes the items when the popup is about to open.
class ComboBoxSimpleCallback
{
public:
    virtual ~ComboBoxSimpleCallback() = default;
    virtual void aboutToShowPopup() = 0;
};

// Where an item goes: subMenuName empty = top level; enabled says whether a top-level item can be chosen.
struct ComboItemGroup
{
    juce::String itemText;
    juce::String subMenuName;
    bool enabled = true;
};

class ComboBoxWithPopups : public juce::ComboBox
{
public:
    // The combo box's own look and feel: the program's, with a fixed font the owner chooses.
    class lafCombo : public lookAndFeelTubeforge
    {
    public:
        juce::Font getComboBoxFont (juce::ComboBox&) override { return comboFont; }
        juce::Font comboFont { 10.0f };
    };

    static constexpr const char* separatorText = "-SEPARATOR-";

    ComboBoxWithPopups();
    ~ComboBoxWithPopups() override;

    // The popup as it would open now (the callback runs first): items, separators and one sub-menu per group.
    juce::PopupMenu buildPopupMenu();

    // Shows the grouped popup asynchronously; the chosen item becomes the selection.
    void showPopup() override;

    ComboBoxSimpleCallback* popupCallback = nullptr; // not owned
    std::vector<ComboItemGroup> itemGroups;          // refilled by the owner with its items
    lafCombo look;
};
} // namespace tubeforge
