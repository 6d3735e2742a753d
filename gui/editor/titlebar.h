#pragma once
// jTitleGUI: the bar across the top of the editor, a control panel from the GUI archive's "titlegui.xml". Its
// controls' names are commands: the six view buttons switch the shown chain and sub-chain, "modulepicker" opens the
// module picker ("replacemodule" in replace mode); every other name is an engine parameter. Without the panel file
// the bar is built of plain buttons with the same names.

#include "gui/panel/controlpanel.h"

namespace tubeforge
{
class jcEngine;
class jEngineGUI;

class jTitleGUI : public jControlPanel
{
public:
    static constexpr int plainHeight = 44;

    jTitleGUI (jEngineGUI* editor, genericlistener* editorListener, jcEngine* engine);
    ~jTitleGUI() override;

    void say (const juce::String& category, const juce::var& name = {}, const juce::var& value = {},
              const juce::var& extra = {}) override;
    juce::var ask (const juce::String& category, const juce::var& name = {}, const juce::var& = {},
                   const juce::var& = {}) override;

    // The picker while it is open (null otherwise).
    juce::Component* getOpenPicker() const { return picker.getComponent(); }
    void paintOverlay (juce::Graphics& g) override;
    void resized() override;

    // The six view buttons: chain 0 / 1 times stomps, amps, effects.
    static const char* viewName (int chain, int subChain);

private:
    void openPicker (int replaceIndex);

    jEngineGUI* editor;
    genericlistener* editorListener;
    jcEngine* engine;
    bool plain = false;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Component::SafePointer<juce::Component> picker;
};
} // namespace tubeforge
