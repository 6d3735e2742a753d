#pragma once
// rtgui_generic: the dialog a running circuit puts in front of the editor while it works: a picture from the GUI
// archive, an explanatory text, a progress bar with its header, and up to three buttons. The dialog never talks to
// the circuit: it reads its item back from its listener (the editor) with ask ("RTGUI", item, key) whenever it
// receives command 10, and reports its answer with say ("RTGUI", item, result, tag), tag "async" when the circuit
// ended the item. Its size follows from what it draws.
//
// The editor opens one per pending item: `new rtgui_generic (editor, editor, name, caption1, caption2, caption3)`,
// then posts command 10 to it after every change of the item.

#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class rtgui_generic : public jpseudomodaldialog
{
public:
    static constexpr int refreshCommand = 10;

    rtgui_generic (juce::Component* parent, genericlistener* listener, const juce::String& itemName,
                   const juce::String& caption1, const juce::String& caption2, const juce::String& caption3);

    const juce::String& getItemName() const { return itemName; }
    // The label inside the bar for a fraction and unit: "42%" or "-12.3 dB".
    static juce::String progressLabel (double fraction, double value, const juce::String& unit);
    // The bar's filled fraction, limited to 0 .. 1.
    static double progressFraction (double value, double from, double to);

    void refresh();
    void paint (juce::Graphics& g) override;
    void handleCommandMessage (int commandId) override;
    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;
    void aboutToClose() override;

private:
    genericlistener* listener;
    juce::String itemName, text, imageName;
    juce::Image image;
    juce::String progressHeader, progressUnit;
    double progressValue = 0.0, progressFrom = 0.0, progressTo = 1.0;
    bool closingAsync = false;
};
} // namespace tubeforge
