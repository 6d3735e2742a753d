#pragma once
// The options page: GUI size, the focus work-around, the folders to open, and the preferences (splash, plug-in
// windows on top, quality mode, TMX notices and demo, IR normalisation). It shows "options.xml" (and the setting
// "showsplash") when it opens and writes them back when it closes, by whichever way it closes; the six process-wide
// option flags take their new values at once.
//
// The editor's title bar opens it with `new optionsdialog (editor)`; the page deletes itself when closed.

#include "gui/dialogs/pseudomodaldialog.h"
#include "storage/options.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class optionsdialog : public jpseudomodaldialog,
                      public juce::TextEditor::Listener,
                      public juce::Slider::Listener,
                      public juce::Button::Listener
{
public:
    explicit optionsdialog (juce::Component* parent);
    ~optionsdialog() override;

    // The values the controls hold now, as "options.xml" stores them.
    optionsValues currentValues() const;

    juce::Slider zoom, height;
    juce::ToggleButton forceHeight { "Force GUI height" };
    juce::ToggleButton retainFocus { "Force keyboard focus for text editing fields" };
    juce::ToggleButton splash { "Show Splash on startup (standalone)" };
    juce::ToggleButton pluginsOnTop { "3rd party plug-ins are Always On Top" };
    juce::ToggleButton qualityIgnoresRate { "Quality mode shall ignore SR - always upsample" };
    juce::ToggleButton ignoreOldTmx { "Don't display messages about outdated TMX profiles" };
    juce::ToggleButton tmxDemo { "Allow A/B demo in TMX Combo" };
    juce::ToggleButton irNormalisation { "Sample-Rate normalized IRs." };
    juce::TextButton sharedResources { "Shared resources" }, thisBinary { "This binary" },
        importedIrs { "Imported IR's folder" };

    void resized() override;
    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider*) override {}

    // The title of the folder buttons' group, naming the file browser of the system the program runs on.
    static juce::String foldersTitle();

private:
    juce::GroupComponent sizeGroup { {}, "GUI size (Re-opening of GUI needed)" }, compatibilityGroup { {}, "Compatibility" },
        foldersGroup { {}, foldersTitle() }, preferencesGroup { {}, "Preferences" };
    juce::Label zoomLabel { {}, "Enlarge main GUI" };
    juce::Component* parentEditor;
    bool saved = false;
};
} // namespace tubeforge
