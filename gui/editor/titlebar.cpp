#include "gui/editor/titlebar.h"

#include "engine/engine.h"
#include "gui/editor/enginegui.h"
#include "gui/editor/modulepicker.h"
#include "gui/look/palette.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
const char* const viewNames[2][3] = { { "stomps_a", "amps_a", "effects_a" }, { "stomps_b", "amps_b", "effects_b" } };
const char* const viewLabels[3] = { "Stomps", "Amps", "Effects" };
// Keys of the bar that open dialogs of their own (preset manager, mixers, about box): not engine parameters.
const char* const dialogKeys[] = { "presetmanager", "savecurrentpreset", "mixer_in", "mixer_out", "about" };
} // namespace

const char* jTitleGUI::viewName (int chain, int subChain)
{
    return viewNames[juce::jlimit (0, 1, chain)][juce::jlimit (0, 2, subChain)];
}

jTitleGUI::jTitleGUI (jEngineGUI* e, genericlistener* listener, jcEngine* en)
    : editor (e), editorListener (listener), engine (en)
{
    setOwner (editor != nullptr ? editor->getContent() : nullptr);
    auto* gui = guiArchive();
    if (gui != nullptr && gui->contains ("titlegui.xml") && loadFromXml (gui, "titlegui.xml"))
        return;

    plain = true;
    for (int chain = 0; chain < 2; ++chain)
        for (int sub = 0; sub < 3; ++sub)
        {
            auto* b = buttons.add (new juce::TextButton (juce::String (viewLabels[sub]) + (chain == 0 ? " A" : " B")));
            b->setComponentID (viewNames[chain][sub]);
            b->setClickingTogglesState (false);
            b->setRadioGroupId (1);
            const juce::String name = viewNames[chain][sub];
            b->onClick = [this, name] { say ("jControl", name); };
            addAndMakeVisible (b);
        }
    auto* add = buttons.add (new juce::TextButton ("+ Module"));
    add->setComponentID ("modulepicker");
    add->onClick = [this] { say ("jControl", "modulepicker"); };
    addAndMakeVisible (add);
    setSize (jEngineGUI::logicalWidth, plainHeight);
}

jTitleGUI::~jTitleGUI() = default;

void jTitleGUI::resized()
{
    if (! plain)
        return;
    int x = 150;
    for (int i = 0; i < buttons.size(); ++i)
    {
        const int width = i == 6 ? 84 : 72;
        if (i == 3 || i == 6)
            x += 12;
        buttons[i]->setBounds (x, 10, width, 24);
        x += width + 2;
    }
}

void jTitleGUI::paintOverlay (juce::Graphics& g)
{
    if (! plain)
        return;
    g.setGradientFill (juce::ColourGradient (palette::baseColour().brighter (0.2f), 0.0f, 0.0f,
                                             palette::darkColour(), 0.0f, (float) getHeight(), false));
    g.fillAll();
    g.setColour (juce::Colours::black);
    g.drawHorizontalLine (getHeight() - 1, 0.0f, (float) getWidth());
    g.setColour (palette::accentColour());
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("TUBEFORGE 4", 12, 0, 140, getHeight(), juce::Justification::centredLeft);
    // The lit view button follows the shown view.
    for (int i = 0; i < 6 && i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) ask ("jControl", viewNames[i / 3][i % 3]) == 1, juce::dontSendNotification);
}

void jTitleGUI::openPicker (int replaceIndex)
{
    if (editor == nullptr || picker != nullptr)
        return;
    const bool empty = editor->getNumModulesShown() == 0;
    auto* p = new moduleselect (editor->getContent(), editorListener, editor->getShownSubChain(), empty && replaceIndex < 0,
                                replaceIndex);
    picker = p;
    p->updateLayout();
}

void jTitleGUI::say (const juce::String& category, const juce::var& name, const juce::var& value, const juce::var& extra)
{
    if (category != "jControl")
    {
        // The mapping messages of the bar's controls go to the editor unchanged.
        if (editorListener != nullptr)
            editorListener->say (category, name, value, extra);
        return;
    }
    const auto command = name.toString();
    for (int chain = 0; chain < 2; ++chain)
        for (int sub = 0; sub < 3; ++sub)
            if (command == viewNames[chain][sub])
            {
                if (editor != nullptr)
                    editor->showChain (chain, sub);
                repaint();
                return;
            }
    for (auto* key : dialogKeys)
        if (command == key)
            return;
    if (command == "modulepicker")
        openPicker (-1);
    else if (command == "replacemodule")
        openPicker ((int) value);
    else if (command == "PRESETSTEP")
    {
        if (engine != nullptr && (int) value != 0)
            engine->reloadCurrentPreset ((int) value);
    }
    else if (engine != nullptr)
        engine->paramToCore (command, value, true, true);
}

juce::var jTitleGUI::ask (const juce::String& category, const juce::var& name, const juce::var&, const juce::var&)
{
    if (category != "jControl")
        return {};
    const auto key = name.toString();
    for (int chain = 0; chain < 2; ++chain)
        for (int sub = 0; sub < 3; ++sub)
            if (key == viewNames[chain][sub])
                return editor != nullptr && editor->isViewing (chain, sub) ? 1 : 0;
    // The bar's own keys are answered here, without the engine's locks.
    for (auto* k : dialogKeys)
        if (key == k)
            return 0;
    if (key == "modulepicker" || key == "PRESETSTEP")
        return 0;
    if (engine == nullptr)
        return {};
    if (key == "current_preset_name")
        return engine->getCurrentPresetName();
    if (key == "PRESETSTEP_ENABLE")
        return engine->isPresetKnown() ? 1 : 0;
    return engine->getParameterValue (key);
}
} // namespace tubeforge
