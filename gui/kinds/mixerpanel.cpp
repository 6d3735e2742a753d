/*
 * Translates between a mixer's controls and the engine: say turns a control's message into engine
 * parameters, and ask answers what the controls poll. One class serves both sides, with isInput
 * choosing parameter names, matcher and profile list. Keys without a rule of their own pass
 * straight to the engine in both directions. The profile actions read their text back from the
 * panel's controls through heldText, so they work on what those controls hold at that moment.
 */
#include "gui/kinds/mixerpanel.h"

#include "engine/engine.h"
#include "gui/kinds/comboboxtext.h"
#include "platform/datafolder.h"

namespace tubeforge
{
std::function<void (mixerio_panel&, const juce::String&, const juce::String&, int, int)>
    mixerio_panel::profileBrowserOpener;

mixerio_panel::mixerio_panel (jcEngine& e, bool input) : engine (e), isInput (input)
{
    if (isInput)
    {
        engine.setTunerActive (true);
        engine.buildTunerNotes();
        // Read before this panel can change it, since TMX_BYPASS_PRESET writes the same parameter.
        // The destructor puts this value back.
        savedRouting = (int) engine.getParameterValue ("global_streaming_routing");
    }
}

mixerio_panel::~mixerio_panel()
{
    // Only the input side has something to undo. On the output side savedRouting is still its
    // initial 0, and writing it would change the routing for no reason.
    if (isInput)
    {
        engine.setTunerActive (false);
        set ("global_streaming_routing", savedRouting);
    }
}

void mixerio_panel::set (const juce::String& name, const juce::var& value)
{
    engine.paramToCore (name, value, true, true);
}

juce::var mixerio_panel::engineValue (const juce::String& name)
{
    return engine.getParameterValue (name);
}

juce::String mixerio_panel::heldText (const juce::String& mapName)
{
    // A value that is not a string counts as empty text, so callers need only test for an empty
    // name.
    const auto v = getControlValue (mapName);
    return v.isString() ? v.toString() : juce::String();
}

bool mixerio_panel::inputQuickProfileAvailable()
{
    const auto v = engineValue ("pickupprofilenowquickenabled");
    // A void answer from the engine counts as no, and so does every number other than 1.
    return ! v.isVoid() && (int) v == 1;
}

bool mixerio_panel::outputQuickProfileAvailable()
{
    const auto v = engineValue ("profilenowquickenabled");
    return ! v.isVoid() && (int) v == 1;
}

juce::String mixerio_panel::matchStatus()
{
    auto& unit = isInput ? engine.inputMatcher() : engine.outputMatcher();
    if (! unit.isFilterActive())
        return "No tone match";
    // The recording by its name (the target is a path of the data folder or of a bundle inside it).
    auto name = unit.getTargetName().replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    // Only the last extension goes: "takes/room.one.wav" becomes "room.one". A name that is
    // nothing but an extension, such as ".wav", ends up empty and is shown as "a recording".
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    return "Matching " + (name.isNotEmpty() ? name : juce::String ("a recording"));
}

void mixerio_panel::fillProfileLists()
{
    auto* combo = dynamic_cast<jControlComboBoxText*> (findControl (isInput ? "INPUT_SOURCE_PROFILES"
                                                                            : "OUTPUT_SOURCE_PROFILES"));
    // Null both when the panel has no such control and when the control is of another kind; either
    // way there is no list to fill.
    if (combo == nullptr)
        return;
    const bool quick = isInput ? inputQuickProfileAvailable() : outputQuickProfileAvailable();
    combo->clearItems (juce::sendNotificationAsync);
    combo->addItem (reuseProfileText, {}, quick);
    combo->addItem (recordProfileText);
    if (isInput)
    {
        auto files = dataFolderLocation::get().getChildFile ("profiles/input_options")
                         .findChildFiles (juce::File::findFiles, false, "*.tmxprofile");
        // The separator is added only when there are files to follow it. Each entry is the bare
        // file name, and that same text is what say later sends as the profile to load.
        if (! files.isEmpty())
        {
            combo->addItem (ComboBoxWithPopups::separatorText);
            for (const auto& f : files)
                combo->addItem (f.getFileNameWithoutExtension());
        }
    }
    // Preselects the reuse entry only when there is a recent profile to reuse, else the record
    // entry, so the setup button has a choice to act on from the start.
    combo->getCombo().setText (quick ? reuseProfileText : recordProfileText, juce::sendNotificationAsync);
}

void mixerio_panel::openInputProfileBrowser()
{
    if (! inputQuickProfileAvailable())
        return;
    // Called on the input panel, this rebuilds the list and puts it back on the reuse entry, even
    // if a saved profile was selected before.
    fillProfileLists();
    if (profileBrowserOpener)
        profileBrowserOpener (*this, "profiles/input", "*", 0, 1);
}

void mixerio_panel::openOutputProfileBrowser()
{
    if (! outputQuickProfileAvailable())
        return;
    fillProfileLists();
    if (profileBrowserOpener)
        profileBrowserOpener (*this, "profiles/output", "*", -1, 0);
}

void mixerio_panel::saveUserProfile()
{
    const auto name = heldText ("user_profile_dropdown");
    const auto description = heldText ("user_profile_description");
    // Name and description travel as one string: "Lead" and "bright pickup" are sent as
    // "Lead|bright pickup". Without a description the bar still follows the name.
    if (name.isNotEmpty())
        set ("user_profile_dropdown_save", name + "|" + description);
    else
        showMessage ("Please type a name in the drop down box.");
    triggerControl ("user_profile_dropdown");
}

void mixerio_panel::deleteUserProfile()
{
    const auto name = heldText ("user_profile_dropdown");
    if (name.isNotEmpty())
        set ("user_profile_dropdown_delete", name);
    else
        showMessage ("Please select a file from the drop down box.");
    // The drop-down is emptied only after its name has been read and sent. This also runs when
    // there was no name and just the message was shown.
    deliverValue ("user_profile_dropdown", juce::String());
    triggerControl ("user_profile_dropdown");
}

void mixerio_panel::say (const juce::String& name, const juce::var& value1, const juce::var& value2,
                         const juce::var& value3)
{
    // Messages from elsewhere than a control are commands, with their data in value3 except for
    // the gain, which is in value1. The controls are polled again afterwards, even for a command
    // that matched nothing, and the control rules below are not reached.
    if (! name.equalsIgnoreCase ("jControl"))
    {
        if (name.equalsIgnoreCase ("audition"))
            set ("audition", value3.toString());
        else if (name.equalsIgnoreCase ("audition_gain"))
            set ("audition_gain", value1);
        else if (name.equalsIgnoreCase ("quick compute"))
        {
            // The file name is sent first, so that it is already in the engine when the compute
            // request arrives.
            set (isInput ? "pickupprofilefilename" : "profilefilename", value3.toString());
            set (isInput ? "pickupprofilenowquick" : "profilenowquick", juce::String());
        }
        else if (name.equalsIgnoreCase ("file") || name.equalsIgnoreCase ("compute"))
        {
            // A recording's "Select" matches to it: from the sound recorded last when there is one, else (and for
            // "Compute") by recording the sound now, after which the match is built.
            const bool quick = name.equalsIgnoreCase ("file")
                               && (isInput ? inputQuickProfileAvailable() : outputQuickProfileAvailable());
            set (isInput ? "pickupprofilefilename" : "profilefilename", value3.toString());
            if (quick)
                set (isInput ? "pickupprofilenowquick" : "profilenowquick", juce::String());
            else
                set (isInput ? "pickupprofilenow" : "profilenow", 0);
        }
        repollControls (false);
        return;
    }
    // For a control's message, value1 is the key and value2 the value or the action, with extra
    // data in value3. The order of the tests matters: the first that fits wins, and the last
    // branch sends what is left to the engine under its own key.
    const auto key = value1.toString();
    auto is = [&key] (const char* k) { return key.equalsIgnoreCase (k); };
    const auto text = value2.toString();
    auto choiceOf = [this] (const char* list) { return heldText (list); };
    if (is ("INPUT_SOURCE_PROFILES"))
    {
        const auto choice = choiceOf ("INPUT_SOURCE_PROFILES");
        // Only the name of a saved profile loads at once. The two fixed entries are instructions
        // that wait for INPUT_TMX_SETUP, and sending their text as a profile name would ask for a
        // file that is not meant.
        if (choice.isNotEmpty() && choice != reuseProfileText && choice != recordProfileText)
            set ("user_profile_dropdown_load", choice);
    }
    else if (is ("OUTPUT_SOURCE_PROFILES"))
    {
    }
    else if (is ("INPUT_TMX_SETUP"))
    {
        // The setup button acts on the list's current choice: record a sound, browse with the
        // recent one, or load a saved profile and then browse.
        const auto choice = choiceOf ("INPUT_SOURCE_PROFILES");
        if (choice == recordProfileText)
            set ("pickupprofilenow", 1);
        else if (choice == reuseProfileText)
            openInputProfileBrowser();
        else
        {
            set ("user_profile_dropdown_load", choice);
            openInputProfileBrowser();
        }
    }
    else if (is ("OUTPUT_TMX_SETUP"))
    {
        // The list's own changes are swallowed by the empty branch above, which keeps them from
        // the final branch and so from the engine. Its choice counts only here, when setup is
        // pressed.
        const auto choice = choiceOf ("OUTPUT_SOURCE_PROFILES");
        if (choice == recordProfileText)
            set ("profilenow", 1);
        else if (choice == reuseProfileText)
            openOutputProfileBrowser();
    }
    else if (is ("TMX_BYPASS_PRESET"))
        set ("global_streaming_routing", (int) value2 == 1 ? 0 : 3);
    else if (is ("pickupprofilefilename") && text.equalsIgnoreCase ("compute"))
        set ("pickupprofilenow", 0);
    else if (is ("pickupprofilefilename") && text.equalsIgnoreCase ("quick compute"))
        set ("pickupprofilenowquick", value3.toString());
    else if (is ("profilefilename") && text.equalsIgnoreCase ("compute"))
        set ("profilenow", value3.toString());
    else if (is ("profilefilename") && text.equalsIgnoreCase ("quick compute"))
        set ("profilenowquick", value3.toString());
    else if (text.equalsIgnoreCase ("audition"))
        set ("audition", value3.toString());
    else if (is ("audition_gain"))
        set ("audition_gain", value2);
    else if (is ("deactivate_tmx"))
    {
        // The value tells the sides apart: 0 from the input mixer and 1 from the output mixer.
        // Polling at once brings controls such as the match status up to date.
        set ("deactivate_tmx", isInput ? 0 : 1);
        repollControls (false);
    }
    else if (is ("user_profile_create"))
        set ("pickupprofilenow", 1);
    else if (is ("engine_profile_create"))
        set ("profilenow", 0);
    else if (is ("user_profile_previous"))
        openInputProfileBrowser();
    else if (is ("engine_profile_previous"))
        openOutputProfileBrowser();
    else if (is ("user_profile_load"))
    {
        if (text.isNotEmpty())
        {
            set ("user_profile_dropdown_load", text);
            openInputProfileBrowser();
        }
    }
    else if (is ("tmx_input_save_name_description"))
    {
        // An empty text saves nothing but still opens the browser, unlike user_profile_load, where
        // an empty text does nothing at all.
        if (text.isNotEmpty())
            set ("user_profile_dropdown_save", text);
        openInputProfileBrowser();
    }
    else if (is ("tmx_output_open_browser"))
        openOutputProfileBrowser();
    else if (is ("user_profile_save"))
        saveUserProfile();
    else if (is ("user_profile_delete"))
        deleteUserProfile();
    else
        set (key, value2);
}

juce::var mixerio_panel::ask (const juce::String& category, const juce::var& keyValue, const juce::var&,
                              const juce::var&)
{
    if (! category.equalsIgnoreCase ("jControl"))
        return {};
    const auto key = keyValue.toString();
    auto is = [&key] (const char* k) { return key.equalsIgnoreCase (k); };
    if (is ("quickenabled"))
        return engineValue (isInput ? "pickupprofilenowquickenabled" : "profilenowquickenabled");
    if (is ("quick compute"))
        return 0;
    if (is ("tmx_match_status"))
        return matchStatus();
    // Saving needs a name as well as a recent recording: without a name the answer is 0, with one
    // it is the engine's own flag. Loading and deleting below need only the name.
    if (is ("user_profile_save_enable"))
        return heldText ("user_profile_dropdown").isNotEmpty() ? engineValue ("pickupprofilenowquickenabled")
                                                               : juce::var (0);
    if (is ("user_profile_load_enable") || is ("user_profile_delete_enable"))
        return heldText ("user_profile_dropdown").isNotEmpty() ? 1 : 0;
    // Counterpart of the rule in say, which writes 0 for a value of 1 and 3 for other values.
    // Reading is wider: each routing but 3 gives 1, so a routing of 2 also shows as 1.
    if (is ("TMX_BYPASS_PRESET"))
        return (int) engineValue ("global_streaming_routing") != 3 ? 1 : 0;
    // These texts are held by the panel's controls, where heldText finds them, so they are
    // answered with void instead of being asked of the engine.
    if (is ("user_profile_description") || is ("INPUT_SOURCE_PROFILES") || is ("OUTPUT_SOURCE_PROFILES"))
        return {};
    return engineValue (key);
}
} // namespace tubeforge
