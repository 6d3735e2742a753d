#pragma once
// jModuleGUI3rdParty: the front panel of a module that hosts a plug-in of another maker (VST3 or LV2 through JUCE).
// Besides a module panel's controls it answers three names: "LOAD" opens the plug-in menu (remove the plug-in, scan
// the system, manage the scanned list, or pick one of the scanned plug-ins), "GUI" opens or closes the hosted
// plug-in's own editor in a window of its own (editorProxyPseudoModal), and "PLUGIN_NAME" is the hosted plug-in's
// name for a display. Without a panel file the plain panel carries a "LOAD" and a "GUI" key.
//
// The editor window remembers where the player put it in the module's state ("gui_x", "gui_y"), so a preset keeps
// it; choosing or removing a plug-in forgets the place. The window never owns the plug-in's editor: the plug-in
// keeps it and hands it out again; when the plug-in goes away (unloaded or replaced) the window closes itself.

#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/editor/modulepanel.h"

namespace tubeforge
{
class editorProxyPseudoModal : public jpseudomodaldialog, private juce::Timer, private juce::ComponentListener
{
public:
    static constexpr int checkMs = 250;

    // editor: the hosted plug-in's editor (kept by the plug-in); moduleState: the module's shared state tree.
    editorProxyPseudoModal (juce::Component* editor, juce::ValueTree moduleState);
    ~editorProxyPseudoModal() override;

    juce::Component* getHostedEditor() const { return editor.getComponent(); }
    void defaultButtonPressed() override;

private:
    void timerCallback() override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

    juce::Component::SafePointer<juce::Component> editor;
    juce::ValueTree moduleState;
    juce::Component::SafePointer<juce::Component> movedComponent;
};

class jModuleGUI3rdParty : public jModuleGUI
{
public:
    // Menu ids of the plug-in menu (the scanned plug-ins have positive ids of their own).
    enum pluginMenuId
    {
        scanItem = -1,
        removeItem = -2,
        manageItem = -4
    };
    static constexpr int openEditorDelayMs = 500;

    jModuleGUI3rdParty (jcModule* module, jSimpleArchive* archive, int kind, juce::Component* owner,
                        bool disableWhenOutputTmx);
    ~jModuleGUI3rdParty() override;

    void say (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {},
              const juce::var& v3 = {}) override;
    juce::var ask (const juce::String& category, const juce::var& key = {}, const juce::var& = {},
                   const juce::var& = {}) override;
    void resized() override;
    void paintOverlay (juce::Graphics& g) override;

    // The plug-in menu as it would open now, and one of its answers (tests drive both).
    juce::PopupMenu buildPluginMenu();
    void pluginMenuChoice (int id);
    // Opens the hosted plug-in's editor window; "GUI" (automatic false) closes an open one instead.
    void openPluginEditor (bool automatic);
    editorProxyPseudoModal* getEditorWindow() const { return window.getComponent(); }

private:
    void forgetWindowPlace();

    juce::Component::SafePointer<editorProxyPseudoModal> window;
    juce::OwnedArray<juce::TextButton> plainKeys;
};
} // namespace tubeforge
