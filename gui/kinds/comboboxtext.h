#pragma once
// jControlComboBoxText: a drop-down list on a control panel whose chosen entry's text (never its index) is bound to
// a named value. The entries come from the panel file (one per line of "cTopLabel") or from code (the mixer panel
// fills its profile lists). Choosing an entry stores and says its text; a polled text selects the entry of that text,
// or shows it with no entry selected.

#include "gui/controls/control.h"
#include "gui/look/comboboxwithpopups.h"

namespace tubeforge
{
class jControlComboBoxText : public jControl, public juce::ComboBox::Listener
{
public:
    jControlComboBoxText();
    ~jControlComboBoxText() override;

    // Replaces the entries with the non-empty lines of the text (LF, CR or CR LF); nothing changes for a text
    // without lines.
    void setItemLines (const juce::String& text);
    // Appends one entry (text, group name, enabled) with the next item id.
    void addItem (const juce::String& text, const juce::String& group = {}, bool enabled = true);
    // Removes every entry; the next item id starts again at 1.
    void clearItems (juce::NotificationType notification);
    void setTextFont (juce::Font font, juce::Colour colour, bool editable, bool justifyLeft);

    ComboBoxWithPopups& getCombo() { return combo; }
    const juce::StringArray& getItemLines() const { return itemLines; }
    // The group name of the entry of an item id ("" without group).
    juce::String getGroupOf (int itemId) const { return combo.itemGroups[(size_t) itemId - 1].subMenuName; }

    void resized() override;
    void renderFace() override;
    bool followsSiblingChanges() override { return true; }
    void comboBoxChanged (juce::ComboBox*) override;

protected:
    ComboBoxWithPopups combo;
    juce::StringArray itemLines;
    int nextItemId = 1;
};

// Reads the attributes of the font, colour and justification shared by both combo kinds ("fLabelSize",
// "colLabel", "typeface", "fAmount", "bUseInfo1", "bUseInfo2") and the editable flag given.
void applyComboFont (jControlComboBoxText& control, jControlPanel& panel, jSimpleArchive* archive,
                     const juce::XmlElement& element, bool editable);
} // namespace tubeforge
