#pragma once
// The dialog in which the user hides scanned plug-ins of other makers from the plug-in menu: every scanned plug-in
// and every file that failed during a scan in a sortable table with a check box per plug-in. Closing it (there is
// no cancel) writes the ignore file and reloads the plug-in list. Hiding works per file: all plug-ins of one file
// are hidden together.

#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
struct doNotUseRow
{
    int hidden = 0;
    juce::String manufacturer, name, file, format, uid;
    int blacklisted = 0;
};

class editDoNotUseList : public jpseudomodaldialog, public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    explicit editDoNotUseList (juce::Component* parent);
    ~editDoNotUseList() override;

    juce::Array<doNotUseRow>& getRows() { return rows; }
    juce::TableListBox& getTable() { return table; }
    juce::ToggleButton& getCheckAll() { return checkAll; }
    // The ignore file's element for the rows as they stand (hidden, not blacklisted, in table order).
    std::unique_ptr<juce::XmlElement> ignoreXml() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void defaultButtonPressed() override;

    int getNumRows() override { return rows.size(); }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    void sortOrderChanged (int column, bool forwards) override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::TableListBox table;
    juce::Font bigFont { 14.0f }, smallFont { 12.0f };
    juce::ToggleButton checkAll { "Check all /  Uncheck All" };
    juce::Array<doNotUseRow> rows;
};
} // namespace tubeforge
