/*
 * Turns the names of the title bar's controls into actions and answers what state those controls
 * should show. A press arrives in say, which tries the name as a view, then as a dialog command in
 * openDialog, then as a picker or preset step, and at last passes it to the engine as a parameter.
 * ask goes through the names in a similar order, so the bar's own keys are settled before the
 * engine is reached. Dialogs are held by pointers that become null when the dialog is deleted,
 * which is how a second one is held back and a later one allowed.
 */
#include "gui/editor/titlebar.h"

#include "engine/engine.h"
#include "gui/editor/enginegui.h"
#include "gui/dialogs/messageboxes.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/editor/modulepicker.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/kinds/mixerdialog.h"
#include "gui/look/palette.h"
#include "gui/options/optionsdialog.h"
#include "gui/options/shellopen.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/unsavedchanges.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/bankstore.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// Indexed by chain, then sub-chain. The same strings serve as component ids, as commands in say
// and as state keys in ask, so a changed name or order must suit all of these and the panel file.
const char* const viewNames[2][3] = { { "stomps_a", "amps_a", "effects_a" }, { "stomps_b", "amps_b", "effects_b" } };
const char* const viewLabels[3] = { "Stomps", "Amps", "Effects" };
// Keys of the bar that never show a lit state and are not engine parameters.
const char* const dialogKeys[] = { "presetmanager", "savecurrentpreset", "mixer_in", "mixer_out", "mixerio", "about",
                                   "options" };
} // namespace

// Indices out of range are clamped, not refused: viewName (5, -1) gives "stomps_b".
const char* jTitleGUI::viewName (int chain, int subChain)
{
    return viewNames[juce::jlimit (0, 1, chain)][juce::jlimit (0, 2, subChain)];
}

// The plain buttons are built only when the archive is null, has no panel file or fails to load
// it. Their order in the array matters, because resized and paintOverlay find them by index: 0 to
// 5 are the views, 6 to 10 the command keys.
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
            // A click must not flip the lit state by itself; paintOverlay sets it from the view
            // that is really shown.
            b->setClickingTogglesState (false);
            b->setRadioGroupId (1);
            const juce::String name = viewNames[chain][sub];
            b->onClick = [this, name] { say ("jControl", name); };
            addAndMakeVisible (b);
        }
    const std::pair<const char*, const char*> keys[] = {
        { "+ Module", "modulepicker" }, { "Presets", "presetmanager" }, { "Save", "savecurrentpreset" },
        { "Options", "options" },       { "?", "about" } };
    for (const auto& [label, command] : keys)
    {
        auto* b = buttons.add (new juce::TextButton (label));
        b->setComponentID (command);
        const juce::String name (command);
        b->onClick = [this, name] { say ("jControl", name); };
        addAndMakeVisible (b);
    }
    // Comes last, since the size change calls resized, which needs both the plain flag and the
    // finished button array.
    setSize (jEngineGUI::logicalWidth, plainHeight);
}

jTitleGUI::~jTitleGUI() = default;

void jTitleGUI::resized()
{
    // Controls loaded from the panel file keep the places given there.
    if (! plain)
        return;
    int x = 140;
    for (int i = 0; i < buttons.size(); ++i)
    {
        // Views are 56 wide, command keys 52 and the "?" key 20, each followed by a gap of 2. With
        // the extra 12 before buttons 3 and 6, the views start at 140 and 326, the command keys at
        // 512 and "?" at 728.
        const int width = i < 6 ? 56 : i == 10 ? 20 : 52;
        if (i == 3 || i == 6)
            x += 12;
        buttons[i]->setBounds (x, 10, width, 24);
        x += width + 2;
    }
}

// Also brings the view buttons up to date, so a change of view shows once the bar is repainted.
// Index i is split into chain i / 3 and sub-chain i % 3: 4 gives "amps_b". The state is set
// without notification, so that painting sends no command.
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
    g.drawText ("TUBEFORGE 4", 12, 0, 128, getHeight(), juce::Justification::centredLeft);
    // The lit view button follows the shown view.
    for (int i = 0; i < 6 && i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) ask ("jControl", viewNames[i / 3][i % 3]) == 1, juce::dontSendNotification);
}

// Returns true for every name it knows, even if nothing could be opened for lack of an editor or
// engine. say relies on this: false means the name is not a dialog command and may go on to the
// engine.
bool jTitleGUI::openDialog (const juce::String& command, const juce::var& value)
{
    juce::Component* parent = editor != nullptr ? editor->getContent() : nullptr;
    if (command == "presetmanager")
    {
        if (presetManager == nullptr && parent != nullptr && engine != nullptr)
            presetManager = openPresetManager (parent, engine);
    }
    else if (command == "savecurrentpreset")
    {
        if (engine == nullptr)
            return true;
        // Three cases: without a current preset there is nothing to overwrite, so the confirm
        // command runs at once and its failed save leads to the preset page; a factory bank leads
        // to the preset manager; any other preset is saved only after the question.
        const auto current = engine->getCurrentPresetAndBankName();
        if (current.isEmpty())
            say ("jControl", "savecurrentpreset_confirm");
        else if (isFactoryBankId (engine->getStateTree().getProperty ("bank_uuid").toString()))
        {
            // A factory preset is never written over: its SAVE offers saving it as a new preset at once.
            if (presetManager == nullptr && parent != nullptr)
                presetManager = openPresetManager (parent, engine);
        }
        else
            showQuestionDialog (parent, this, "Overwrite preset",
                                "This will overwrite the preset " + current + "\nThere is no way to undo.",
                                "Overwrite", "savecurrentpreset_confirm", "Cancel", "");
    }
    else if (command == "savecurrentpreset_confirm")
    {
        // A preset that cannot be saved in place (none is current, or it is gone) is saved elsewhere.
        if (engine != nullptr && ! engine->savePreset() && parent != nullptr)
            new presetmanagerPRESETS (parent, engine, nullptr);
    }
    else if (command == "clearcurrentpreset")
    {
        // The Continue button carries the name of the next command, so the clearing itself stays
        // in a branch of its own that is reached through say.
        showQuestionDialog (parent, this, "Clear everything",
                            "This will clear the entire preset and there is no way to undo.\n"
                            "Are you sure you want to continue?",
                            "Continue", "clearcurrentpreset_confirm", "Cancel", "");
    }
    else if (command == "clearcurrentpreset_confirm")
    {
        if (engine != nullptr)
            engine->clearEverythingRelatedToPreset();
    }
    else if (command == "mixer_in" || command == "mixer_out")
    {
        if (parent != nullptr && engine != nullptr)
            mixer = new mixerio_forced (parent, *engine, command == "mixer_in");
    }
    else if (command == "tmx_input_save_name_description" || command == "tmx_output_open_browser")
    {
        // The cast gives null when no mixer is open. A non-empty profile name is then still sent
        // to the engine, while the browser command does nothing.
        if (auto* open = dynamic_cast<mixerio_forced*> (mixer.getComponent()))
            open->say ("jControl", command, value, {});
        else if (command == "tmx_input_save_name_description" && value.toString().isNotEmpty() && engine != nullptr)
            engine->paramToCore ("user_profile_dropdown_save", value.toString(), true, true);
    }
    else if (command == "about")
    {
        // The archive is handed over to the dialog, so it lives as long as the box that shows its
        // pictures.
        if (about == nullptr && parent != nullptr)
            about = new jAbout (parent,
                                openSimpleArchive (dataFolderLocation::get().getChildFile ("gui/about").getFullPathName()),
                                "about_tubeforge.xml");
    }
    else if (command == "options")
    {
        if (options == nullptr && parent != nullptr)
            options = new optionsdialog (parent);
    }
    else if (command == "open_user_guide")
    {
        // The shell is tried only if the file exists; a missing file and a failed start both end
        // in the message.
        const auto guide = userGuideFile();
        if (! guide.existsAsFile() || ! openInShell (guide))
            showMessageBox (userGuideProblem (guide));
    }
    else
        return false;
    // Reached by every known command, including one ignored because its dialog is already open.
    return true;
}

// A negative index means adding a module, any other the place to replace. The picker is told that
// the view is empty only when adding: with no modules shown, -1 passes true and 2 passes false.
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

// The order of the tests matters, because whatever is not caught by name ends up as an engine
// parameter. A new command of the bar must therefore be handled before the last branch.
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
    if (command.isEmpty())
        return;
    for (int chain = 0; chain < 2; ++chain)
        for (int sub = 0; sub < 3; ++sub)
            if (command == viewNames[chain][sub])
            {
                if (editor != nullptr)
                    editor->showChain (chain, sub);
                // The plain view buttons read their lit state while painting, so without this the
                // old view would stay lit.
                repaint();
                return;
            }
    if (openDialog (command, value))
        return;
    if (command == "modulepicker")
        openPicker (-1);
    else if (command == "replacemodule")
        openPicker ((int) value);
    else if (command == "PRESETSTEP")
    {
        // A step of 0 is dropped here and does not fall through to the engine as a parameter.
        if (engine != nullptr && (int) value != 0)
            stepPresetAskingFirst (*this, *engine, (int) value);
    }
    else if (engine != nullptr)
        engine->paramToCore (command, value, true, true);
}

juce::var jTitleGUI::ask (const juce::String& category, const juce::var& name, const juce::var&, const juce::var&)
{
    // An empty var means no answer, as it does below without an engine; 0 is a real answer,
    // meaning not lit.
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
    if (key == "modulepicker" || key == "PRESETSTEP" || key == "midi_mapping_enabled")
        return 0;
    if (engine == nullptr)
        return {};
    // These two keys are computed from the current preset and must be caught before the general
    // parameter lookup.
    if (key == "current_preset_name")
        return engine->getCurrentPresetName();
    if (key == "PRESETSTEP_ENABLE")
        return engine->isPresetKnown() ? 1 : 0;
    return engine->getParameterValue (key);
}
} // namespace tubeforge
