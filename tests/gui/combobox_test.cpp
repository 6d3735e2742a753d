/*
 * Checks a combo box that can gather its entries into sub-menus, mostly by asking buildPopupMenu()
 * for the menu without opening it. The tests fill the box, set itemGroups or its enabled states,
 * and let describe() flatten the resulting menu into strings, so one comparison covers order,
 * ticks, disabled entries and nesting together. Two tests go beyond the menu's contents: one
 * clicks the box in a window and counts desktop components around the message loop, the other
 * paints sample rows into an image and saves pictures.
 */
#include "guitestsupport.h"

#include "gui/look/comboboxwithpopups.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// One line per menu entry: "text" for an item ("[x]" ticked, "(off)" disabled), "---" for a separator, and
// "name > a, b" for a sub-menu.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add ("---");
            continue;
        }
        auto line = item.text;
        if (item.isTicked)
            line << " [x]";
        if (! item.isEnabled)
            line << " (off)";
        // The sub-menu goes through this same function, so its entries carry their own "[x]" and
        // "(off)" marks. Marks of the parent line come before the ">", as in "Drive [x] > Crunch,
        // Fuzz [x]".
        if (item.subMenu != nullptr)
            line << " > " << describe (*item.subMenu).joinIntoString (", ");
        lines.add (line);
    }
    return lines;
}

// Ids are the position plus one, because a JUCE combo box keeps id 0 for "nothing selected". The
// fourth text therefore has id 4, which is how the tests select and disable entries.
void addItems (ComboBoxWithPopups& box, const juce::StringArray& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
}

class countingCallback : public ComboBoxSimpleCallback
{
public:
    void aboutToShowPopup() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (comboBoxWithPopups, groupsItemsIntoASubMenuAtTheFirstItemsPlace)
{
    ComboBoxWithPopups box;
    addItems (box, { "Clean", "Crunch", "Lead", "Fuzz" });
    box.itemGroups = { { "Crunch", "Drive", true }, { "Fuzz", "Drive", true } };
    box.setSelectedId (4, juce::dontSendNotification);
    // Fuzz, the fourth item, leaves its own place and joins Crunch in the second. The tick on Fuzz
    // is repeated on "Drive", so the choice can be seen while the sub-menu is closed.
    EXPECT_EQ (describe (box.buildPopupMenu()),
               juce::StringArray ({ "Clean", "Drive [x] > Crunch, Fuzz [x]", "Lead" }));
}

TEST (comboBoxWithPopups, twoGroupsStandWhereTheirFirstItemsStand)
{
    ComboBoxWithPopups box;
    addItems (box, { "a1", "top", "b1", "a2", "b2" });
    box.itemGroups = { { "a1", "A", true }, { "a2", "A", true }, { "b1", "B", true }, { "b2", "B", true } };
    EXPECT_EQ (describe (box.buildPopupMenu()), juce::StringArray ({ "A > a1, a2", "top", "B > b1, b2" }));
}

TEST (comboBoxWithPopups, separatorTextBecomesALineThatCannotBeChosen)
{
    ComboBoxWithPopups box;
    // The separator entry uses up an id like the others: Room is 1, the separator 2 and Hall 3.
    addItems (box, { "Room", ComboBoxWithPopups::separatorText, "Hall" });
    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (describe (box.buildPopupMenu()), juce::StringArray ({ "Room [x]", "---", "Hall" }));
}

TEST (comboBoxWithPopups, enabledStateOfTopLevelItemsComesFromTheGroupsAndInsideGroupsFromTheBox)
{
    ComboBoxWithPopups box;
    addItems (box, { "plain", "held", "grouped", "blocked" });
    box.setItemEnabled (1, false);   // no record: stays selectable at the top level
    box.setItemEnabled (3, false);   // inside a group: follows the box
    // An empty group name keeps "held" at the top level, where the record's false disables it
    // although the box has it enabled. Both records of G say true, so only the box's own state can
    // turn "grouped" off.
    box.itemGroups = { { "held", "", false }, { "grouped", "G", true }, { "blocked", "G", true } };
    EXPECT_EQ (describe (box.buildPopupMenu()), juce::StringArray ({ "plain", "held (off)", "G > grouped (off), blocked" }));
}

TEST (comboBoxWithPopups, emptyBoxShowsItsNoChoicesTextDisabled)
{
    ComboBoxWithPopups box;
    box.setTextWhenNoChoicesAvailable ("No cabinets found");
    const auto menu = box.buildPopupMenu();
    EXPECT_EQ (describe (menu), juce::StringArray ({ "No cabinets found (off)" }));
    juce::PopupMenu::MenuItemIterator it (menu);
    // The iterator stands before the first item until next() is called, so getItem() may only
    // follow a successful step.
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().itemID, 1);
}

TEST (comboBoxWithPopups, callbackRefreshesTheItemsBeforeEveryOpening)
{
    ComboBoxWithPopups box;
    countingCallback callback;
    box.popupCallback = &callback;
    // Building the menu is enough to trigger the callback; no window is needed and the box may be
    // empty.
    box.buildPopupMenu();
    box.buildPopupMenu();
    EXPECT_EQ (callback.calls, 2);
}

TEST (comboBoxWithPopups, popupOpensAsynchronouslyInItsOwnLook)
{
    testWindow window (300, 120);
    ComboBoxWithPopups box;
    addItems (box, { "Clean", "Crunch" });
    box.itemGroups = { { "Crunch", "Drive", true } };
    box.look.comboFont = juce::Font (15.0f, juce::Font::bold);
    window.content().addAndMakeVisible (box);
    box.setBounds (20, 20, 200, 26);
    EXPECT_EQ (&box.getLookAndFeel(), &box.look);
    EXPECT_EQ (box.look.getComboBoxFont (box).getHeight(), 15.0f);

    // The test window may count as a desktop component itself, so the checks compare with this
    // number and not with zero.
    const int before = juce::Desktop::getInstance().getNumComponents();
    window.click ({ 60, 30 });
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before); // nothing opens inside the click
    pumpMessages (50);
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), before);
    // Dismissal takes effect through the message loop too, hence the second pump before the count
    // is compared again.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);
}

TEST (comboBoxWithPopups, boxAndMenuPictures)
{
    juce::Component panel;
    panel.setSize (260, 220);
    ComboBoxWithPopups box;
    addItems (box, { "Plexi 1959", "Lead 800" });
    box.setSelectedId (1, juce::dontSendNotification);
    box.look.comboFont = juce::Font (14.0f, juce::Font::bold);
    panel.addAndMakeVisible (box);
    box.setBounds (10, 10, 240, 26);

    // The menu drawn as the popup would draw it: background, then the items.
    lookAndFeelTubeforge look;
    auto menuImage = juce::Image (juce::Image::ARGB, 240, 150, true);
    {
        // The braces end this Graphics before the image is copied and its pixels are read.
        juce::Graphics g (menuImage);
        look.drawPopupMenuBackground (g, 240, 150);
        const int h = 24;
        struct row { const char* text; bool separator, active, highlighted, ticked, sub; };
        const row rows[] = { { "Plexi 1959", false, true, false, true, false },
                             { "Lead 800", false, true, true, false, false },
                             { "", true, true, false, false, false },
                             { "Boutique", false, true, false, false, true },
                             { "Missing cabinet", false, false, false, false, false } };
        // Rows start at 4, 28, 52, 60 and 84 and end at 108, inside the 150 pixels of the image.
        // The pixel tested below, at y = 30, lies two pixels into the highlighted "Lead 800" row.
        int y = 4;
        for (const auto& r : rows)
        {
            const int rowHeight = r.separator ? 8 : h;
            // setOrigin() adds to the current origin, while y is counted from the top of the
            // image. Without restoring the state after each row, the second would land at 4 + 28 =
            // 32 instead of 28.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, y);
            look.drawPopupMenuItem (g, { 0, 0, 240, rowHeight }, r.separator, r.active, r.highlighted, r.ticked,
                                    r.sub, r.text, {}, nullptr, nullptr);
            y += rowHeight;
        }
    }
    auto image = snapshot (panel, "comboBox_closed");
    juce::Graphics (image).drawImageAt (menuImage, 10, 50);
    writePng (image, "comboBox_menu");
    // The highlighted row is washed with the accent colour, the arrow is drawn in the text colour.
    EXPECT_GT (menuImage.getPixelAt (120, 4 + 24 + 2).getRed(), 100);
    EXPECT_TRUE (screenshotFolder().getChildFile ("comboBox_menu.png").existsAsFile());
}
} // namespace tubeforge::test
