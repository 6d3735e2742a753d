#include "gui/editor/hostedpluginpanel.h"

#include "engine/engine.h"
#include "gui/look/palette.h"
#include "gui/options/knownpluginlist.h"
#include "gui/options/pluginscandialogs.h"
#include "storage/options.h"

namespace tubeforge
{
//======================================================================================================================
editorProxyPseudoModal::editorProxyPseudoModal (juce::Component* hosted, juce::ValueTree state)
    : jpseudomodaldialog (nullptr, nullptr, "Tubeforge 4 hosting \"" + (hosted != nullptr ? hosted->getName() : "") + "\"",
                          {}, {}, {}, {}, {}, {}, getAlwaysOnTopPlugins()),
      editor (hosted), moduleState (state)
{
    movedComponent = getTopLevelComponent();
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->totalArea : juce::Rectangle<int> (0, 0, 1024, 768);
    const int x = moduleState.getProperty ("gui_x", area.getWidth() / 2 - 250);
    const int y = moduleState.getProperty ("gui_y", area.getHeight() / 2 - 250);
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (0, 0);
        addAndMakeVisible (editor.getComponent());
    }
    fitToChildren (false);
    if (movedComponent != nullptr)
    {
        movedComponent->setTopLeftPosition (x, y);
        movedComponent->addComponentListener (this);
    }
    setVisible (true);
    startTimer (checkMs);
}

editorProxyPseudoModal::~editorProxyPseudoModal()
{
    stopTimer();
    if (movedComponent != nullptr)
        movedComponent->removeComponentListener (this);
}

void editorProxyPseudoModal::componentMovedOrResized (juce::Component& c, bool wasMoved, bool)
{
    if (&c != movedComponent.getComponent() || ! wasMoved)
        return;
    moduleState.setProperty ("gui_x", c.getX(), nullptr);
    moduleState.setProperty ("gui_y", c.getY(), nullptr);
}

void editorProxyPseudoModal::timerCallback()
{
    if (editor == nullptr)
        defaultButtonPressed();
}

void editorProxyPseudoModal::defaultButtonPressed()
{
    stopTimer();
    if (isClosing())
        return;
    // The plug-in keeps its editor and hands it out again next time.
    if (editor != nullptr)
        removeChildComponent (editor.getComponent());
    editor = nullptr;
    sayAndClose ("Done");
}

//======================================================================================================================
jModuleGUI3rdParty::jModuleGUI3rdParty (jcModule* m, jSimpleArchive* archive, int k, juce::Component* owner,
                                        bool disableWhenOutputTmx)
    : jModuleGUI (m, archive, k, owner, disableWhenOutputTmx)
{
    // On the plain face and on a faceplate alike: the plug-in menu and the plug-in's own editor.
    for (const auto* command : { "LOAD", "GUI" })
    {
        auto* key = plainKeys.add (new juce::TextButton (command));
        key->setComponentID (command);
        const juce::String name (command);
        key->onClick = [this, name] { say ("jControl", name, 1); };
        addAndMakeVisible (key);
    }
    resized();
}

jModuleGUI3rdParty::~jModuleGUI3rdParty()
{
    if (window != nullptr)
        window->defaultButtonPressed();
}

void jModuleGUI3rdParty::resized()
{
    jModuleGUI::resized();
    for (int i = 0; i < plainKeys.size(); ++i)
        plainKeys[i]->setBounds (getWidth() - 150 + i * 66, getHeight() / 2 - 12, 60, 24);
}

void jModuleGUI3rdParty::paintOverlay (juce::Graphics& g)
{
    jModuleGUI::paintOverlay (g);
    if (getModule() == nullptr)
        return;
    // The face names the hosted plug-in, or asks for one: beside a faceplate's nameplate, or across the plain face.
    const auto name = getModule()->getPluginName();
    g.setColour (palette::accentColour());
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawFittedText (name.isNotEmpty() ? name.toUpperCase() : juce::String ("NO PLUG-IN LOADED"),
                      getLocalBounds().reduced (24, 8).withTrimmedRight (150).withTrimmedLeft (isPlain() ? 0 : 226),
                      juce::Justification::centredLeft, 2);
}

void jModuleGUI3rdParty::say (const juce::String& name, const juce::var& v1, const juce::var& v2, const juce::var& v3)
{
    if (name == "jControl" && v1.toString().equalsIgnoreCase ("LOAD"))
    {
        juce::Component::SafePointer<jModuleGUI3rdParty> self (this);
        buildPluginMenu().showMenuAsync (juce::PopupMenu::Options(), [self] (int id) {
            if (self != nullptr)
                self->pluginMenuChoice (id);
        });
        return;
    }
    if (name == "jControl" && v1.toString().equalsIgnoreCase ("GUI"))
    {
        openPluginEditor (false);
        return;
    }
    jModuleGUI::say (name, v1, v2, v3);
}

juce::var jModuleGUI3rdParty::ask (const juce::String& category, const juce::var& key, const juce::var&,
                                   const juce::var&)
{
    if (category != "jControl" || getModule() == nullptr)
        return {};
    if (key.toString().equalsIgnoreCase ("PLUGIN_NAME"))
        return getModule()->getPluginName();
    return getModule()->getParameterValue (key.toString());
}

juce::PopupMenu jModuleGUI3rdParty::buildPluginMenu()
{
    juce::PopupMenu menu;
    const auto hosted = getModule() != nullptr ? getModule()->getPluginName() : juce::String();
    if (hosted.isNotEmpty())
    {
        menu.addItem (removeItem, "Remove \"" + hosted + "\"");
        menu.addSeparator();
    }
    menu.addItem (scanItem, juce::String ("Scan system for ") + (sizeof (void*) == 8 ? "(64 bit)" : "(32 bit)")
                                + " VST3 and LV2 plug-ins...");
    menu.addItem (manageItem, "Manage scanned plug-ins...");
    menu.addSeparator();
    jKnownPluginList::fillPluginMenu (menu);
    return menu;
}

void jModuleGUI3rdParty::forgetWindowPlace()
{
    auto state = getModule()->getSharedState();
    state.removeProperty ("gui_x", nullptr);
    state.removeProperty ("gui_y", nullptr);
}

void jModuleGUI3rdParty::pluginMenuChoice (int id)
{
    auto* module = getModule();
    if (module == nullptr || id == 0)
        return;
    if (id == scanItem)
        new pluginScanFolders (getOwner() != nullptr ? getOwner() : this, pluginScanFiles::forFormat ("VST"));
    else if (id == removeItem)
    {
        module->paramToCore ("LOAD", juce::String());
        forgetWindowPlace();
        repaint();
    }
    else if (id == manageItem)
        jKnownPluginList::showDoNotUseList (getOwner() != nullptr ? getOwner() : this);
    else if (id > 0)
    {
        const auto chosen = jKnownPluginList::getChosenPlugin (id);
        if (chosen.isEmpty())
            return;
        // The module loads a plug-in by its file (a VST3 bundle) or its own identifier (an LV2 URI).
        juce::String identifier = chosen;
        {
            const juce::ScopedLock sl (jKnownPluginList::lock());
            if (auto type = jKnownPluginList::get().getTypeForIdentifierString (chosen))
                identifier = type->fileOrIdentifier;
        }
        forgetWindowPlace();
        module->paramToCore ("LOAD", identifier);
        repaint();
        juce::Component::SafePointer<jModuleGUI3rdParty> self (this);
        juce::Timer::callAfterDelay (openEditorDelayMs, [self] {
            if (self != nullptr)
                self->openPluginEditor (true);
        });
    }
}

void jModuleGUI3rdParty::openPluginEditor (bool automatic)
{
    if (window != nullptr)
    {
        if (! automatic)
            window->defaultButtonPressed();
        return;
    }
    auto* module = getModule();
    auto* editor = module != nullptr ? module->createPluginEditor() : nullptr;
    if (editor == nullptr)
        return;
    window = new editorProxyPseudoModal (editor, module->getSharedState());
}
} // namespace tubeforge
