/*
 * Joins a module's front panel to the module and its engine. The face comes from XML in the
 * module's archive or, failing that, is drawn plain. Control changes arrive in say() and go to the
 * module, polls are answered in ask(), and a 100 ms timer picks up what other threads left behind.
 * Right clicks lead through buildMenu() to menuChoice(), which changes the module at once or posts
 * a command message. Deleting and reloading take the posted route because the panel goes away with
 * its module. Menu, chooser and question callbacks hold a SafePointer, since they can outlast the
 * panel.
 */
#include "gui/editor/modulepanel.h"

#include "engine/engine.h"
#include "gui/controls/control.h"
#include "gui/controls/midimapping.h"
#include "engine/module3rdparty.h"
#include "gui/editor/enginegui.h"
#include "gui/editor/hostedpluginpanel.h"
#include "gui/editor/moduleselectoverlay.h"
#include "gui/editor/routinglanes.h"
#include "gui/look/palette.h"
#include "gui/tweak/tweakui.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/catalogue.h"
#include "storage/options.h"

#include <atomic>

namespace tubeforge
{
namespace
{
// Shared by all panels of the process: mouseDown() sets it before a menu opens and the menu's
// callback clears it, also when the menu is dismissed without a choice.
std::atomic<bool> menuOpen { false };

// Zero must stay unused, since JUCE reports a dismissed menu as 0. The impedance items must stay
// consecutive, because menuChoice() gets the setting by subtracting the first id.
enum menuId
{
    headingItem = 1000,
    deleteItem = 1,
    tweakItem = 2,
    moveItem = 3,
    foldItem = 4,
    expandItem = 5,
    replaceItem = 6,
    neverResampleItem = 10,
    upsampleItem = 11,
    downsampleItem = 12,
    resetQualityItem = 13,
    bypassItem = 15,
    enableItem = 16,
    monoItem = 17,
    stereoItem = 18,
    impedanceFirstItem = 20,
    impedanceLastItem = 23,
    impedanceNoteItem = 24,
    loadPresetItem = 30,
    savePresetItem = 31,
    resetItem = 32,
    explorePresetsItem = 33
};

modulePanel* buildPanel (jcModule& module, juce::Component* parent, int kind)
{
    // The tone matching flag is kept in the catalogue entry, so it is looked up by UUID here and
    // handed to the constructor.
    const auto entry = findModuleByUuid (module.getModuleUuid());
    if (dynamic_cast<jcModule3rdParty*> (&module) != nullptr)
        return new jModuleGUI3rdParty (&module, module.getArchive(), kind, parent, entry.disableWhenOutputTmx);
    return new jModuleGUI (&module, module.getArchive(), kind, parent, entry.disableWhenOutputTmx);
}
} // namespace

void installModulePanelFactory()
{
    setModulePanelFactory (&buildPanel);
}

bool jModuleGUI::isMenuOpen()
{
    return menuOpen.load();
}

// Both module and engine may be null. The cast also gives null when the module's engine is no
// jcEngine, so the methods that use the engine test it first.
jModuleGUI::jModuleGUI (jcModule* m, jSimpleArchive* archive, int k, juce::Component* owner, bool disableWhenTmx)
    : module (m), engine (dynamic_cast<jcEngine*> (m != nullptr ? m->getEngine() : nullptr)), kind (k),
      disableWhenOutputTmx (disableWhenTmx)
{
    setOwner (owner);
    // A negative kind is settled before anything is loaded, because the choice of file, the plain
    // size and the folding all depend on it. With -1, an archive holding gui_rack.xml gives 1; one
    // without it gives 0, and gui_pedal.xml is tried next.
    if (kind < 0)
        kind = archive != nullptr && archive->contains ("gui_rack.xml") ? 1 : 0;
    bool loaded = false;
    if (archive != nullptr && (kind == 0 || kind == 1 || kind == 2))
    {
        const juce::String file = kind == 0 ? "gui_pedal.xml" : "gui_rack.xml";
        // Only the module's own panel file counts: the GUI archive behind it holds no module's panel.
        if (archive->contains (file))
            loaded = loadFromXml (archive, file);
    }
    // Reached without an archive, without a fitting file, when loading fails and for a kind above
    // 2. Everything but kind 0 gets the rack size.
    if (! loaded)
    {
        plain = true;
        if (kind == 0)
            setSize (plainPedalWidth, plainPedalHeight);
        else
            setSize (plainRackWidth, plainRackHeight);
    }
    // The full size must be recorded before updateFoldedSize() runs. Taken afterwards, a unit that
    // starts folded would remember the strip's height and could not unfold again.
    unfoldedBounds = getLocalBounds();
    badges = std::make_unique<inconsistencyBadges> (*this);
    updateFoldedSize();
    // The timer starts last and only with a module, because timerCallback() uses both the badges
    // and the module without testing them.
    if (module != nullptr)
        startTimer (100);
}

void jModuleGUI::timerCallback()
{
    // The exchange reads and clears the request in one step, so a request that another thread
    // makes during the re-read stays set and is served on the next tick.
    if (repollPending.exchange (false))
        jControlPanel::repollControls (false);
    // Reads what the processing side published and one engine value: no lock of the chain is taken here.
    badges->update (module->getPublishedInconsistencyError(), module->getPublishedHeldInconsistencyError());
    if (disableWhenOutputTmx && engine != nullptr)
        followToneMatching ((int) engine->getParameterValue ("profileenable") == 1);
}

// The timer calls this about ten times a second, so an unchanged state has to leave at once;
// otherwise each tick would request a rebuild of the editor.
void jModuleGUI::followToneMatching (bool now)
{
    if (now == disabled)
        return;
    disabled = now;
    updateFoldedSize();
    repaint();
    // A rack unit may just have changed its height, so the editor has to arrange its views again.
    if (auto* editor = findEditor())
        editor->requestRebuild();
}

// The timer stops first, so that no tick meets a half destroyed panel. The MIDI dialog was given
// this panel as a plain pointer and is therefore told to go as well; the SafePointer is already
// null if the dialog has been deleted before.
jModuleGUI::~jModuleGUI()
{
    stopTimer();
    chooser.reset();
    if (midiLearn != nullptr)
        if (auto* dialog = dynamic_cast<jpseudomodaldialog*> (midiLearn.getComponent()))
            dialog->discardAsync();
}

// The owner is tried first, then the component tree. The result is null while the panel belongs to
// no editor, so callers have to test it.
jEngineGUI* jModuleGUI::findEditor() const
{
    if (auto* editor = dynamic_cast<jEngineGUI*> (getOwner()))
        return editor;
    return findParentComponentOfClass<jEngineGUI>();
}

// If either side is a string, both are compared as text: "2" against the number 2 counts as
// unchanged, "2.0" against 2 as a change. Otherwise both are compared as doubles without a
// tolerance, so true equals 1.
bool jModuleGUI::changesParameter (const juce::String& name, const juce::var& value) const
{
    const auto current = module->getParameterValue (name);
    if (value.isVoid() || current.isVoid())
        return true; // a button without a value, or a name the module does not answer
    if (value.isString() || current.isString())
        return value.toString() != current.toString();
    return (double) value != (double) current;
}

void jModuleGUI::markModified (const juce::String& label)
{
    if (engine != nullptr)
        engine->markPresetModified (true, label);
}

// Only a control's first map entry is compared; a name found in a later entry does not match. With
// several matching controls the first in the list wins.
jControl* jModuleGUI::findControl (const juce::String& name, bool skipDisplayOnly) const
{
    for (auto* c : controls)
        if (c->getNumEntries() > 0 && c->getMapName (0) == name && ! (skipDisplayOnly && c->isDisplayOnly()))
            return c;
    return nullptr;
}

// Callable from any thread. Away from the message thread only an atomic flag is set, so several
// requests between two ticks end in a single re-read.
void jModuleGUI::repollControls()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        jControlPanel::repollControls (false);
    else
        repollPending.store (true); // another thread (a MIDI controller applied): the timer re-reads the controls
}

// Returns false and leaves the range untouched when no adjustable control carries the name. Entry
// 0 is sure to exist, as findControl() passes over controls without entries.
bool jModuleGUI::describeControl (const juce::String& parameterName, mappingRange& range)
{
    auto* c = findControl (parameterName, true);
    if (c == nullptr)
        return false;
    const auto& e = c->getEntry (0);
    range.targetType = e.isInteger ? targetSwitch : targetContinuous;
    range.minimum = (float) e.fMin;
    range.maximum = (float) e.fMax;
    range.tipMinimum = (float) e.fTipMin;
    range.tipMaximum = (float) e.fTipMax;
    range.logFactor = (float) e.fLog;
    range.integerMinimum = e.iMin;
    range.integerMaximum = e.iMax;
    return true;
}

// Pedals keep their size. For a rack unit, tone matching forces the fold without touching the
// module's own folded state, so the unit returns to what the user chose. A plain unit goes from
// 748 x 90 to 748 x 24 and back.
void jModuleGUI::updateFoldedSize()
{
    if (kind != 1 && kind != 2)
        return;
    const bool folded = disabled || (module != nullptr && module->isFoldedUp());
    setSize (unfoldedBounds.getWidth(), folded ? foldedHeight : unfoldedBounds.getHeight());
}

// The first argument selects the action and decides what v1 to v3 mean; an unknown name is
// ignored.
void jModuleGUI::say (const juce::String& name, const juce::var& v1, const juce::var& v2, const juce::var& v3)
{
    if (module == nullptr)
        return;
    if (name == "Move module")
    {
        // These are filled in by findModule() and read only after it has returned true, so they
        // need no starting values.
        int chain, sub, index;
        if (engine != nullptr && engine->findModule (module, chain, sub, index))
        {
            // The editor is fetched before the move, so the rebuild does not depend on where this
            // panel sits in the component tree afterwards.
            auto* editor = findEditor();
            engine->moveModuleWithinSubChain (chain, sub, index, (int) v1);
            if (editor != nullptr)
                editor->rebuildModuleViews();
        }
    }
    else if (name == "remove automation type")
        module->removeAutomationMapping (v1.toString());
    else if (name == "set automation type")
        module->addAutomationMapping (v1.toString(), (int) v2);
    else if (name == "remove midi mapping")
        module->removeMidiMapping (v1.toString());
    else if (name == "create midi mapping")
    {
        // The dialog goes into the owner, or into the panel itself when there is none. The member
        // is only a SafePointer: it does not own the dialog, it lets the destructor find it.
        juce::Component* parent = getOwner() != nullptr ? getOwner() : this;
        midiLearn = new midimapping (module, parent, this, v1.toString(), (int) v2, v3.toString());
    }
    else if (name == "jControl")
    {
        // Three parameter names are really commands. Load and reset are posted because the control
        // that sent them is still on the call stack, and a reset deletes the panel together with
        // that control. Saving leaves the panel in place and can start directly.
        const auto command = v1.toString();
        if (command.equalsIgnoreCase ("MODULE_PRESET_LOAD"))
            postCommandMessage (loadPresetCommand);
        else if (command.equalsIgnoreCase ("MODULE_PRESET_RESET"))
            postCommandMessage (resetCommand);
        else if (command.equalsIgnoreCase ("MODULE_PRESET_SAVE"))
            browseModulePreset (true);
        else
        {
            // The comparison has to come before paramToCore(). Afterwards the module would already
            // hold the new value, and a real change would look like none.
            const bool changes = changesParameter (command, v2);
            module->paramToCore (command, v2);
            // Only a parameter change marks the preset modified: a control that reports the value the module
            // already has (a list filled in as its panel opens) changes nothing the user did.
            if (changes)
                markModified ("jModuleGUI::say");
        }
    }
}

// An empty var means that there is no answer: no module, no engine for the CPU load, no automation
// type (a negative one from the module) or an unknown category.
juce::var jModuleGUI::ask (const juce::String& category, const juce::var& key, const juce::var&, const juce::var&)
{
    if (module == nullptr)
        return {};
    if (category == "cpuusage")
        return engine != nullptr ? engine->getParameterValue ("cpuusage") : juce::var();
    if (category == "get automation type")
    {
        const int type = module->getAutomationTypeFor (key.toString());
        return type < 0 ? juce::var() : juce::var (type);
    }
    if (category == "get midi automation string")
        return module->getMidiMappingText (key.toString());
    if (category == "jControl")
    {
        const auto name = key.toString();
        // Answered here with a fixed 1 and not passed on to the module as a parameter name.
        if (name.equalsIgnoreCase ("midi_mapping_enabled"))
            return 1;
        return module->getParameterValue (name);
    }
    return {};
}

void jModuleGUI::automationGestureBegin (int type)
{
    if (engine != nullptr)
        engine->automationGestureBegin (type);
}

// The module is given the value first and the engine second; the begin and end of a gesture
// concern the engine alone.
void jModuleGUI::automationValueChanged (int type, float value)
{
    if (module != nullptr)
        module->cacheAutomationValue (type, value);
    if (engine != nullptr)
        engine->automationValueChanged (type, value);
}

void jModuleGUI::automationGestureEnd (int type)
{
    if (engine != nullptr)
        engine->automationGestureEnd (type);
}

bool jModuleGUI::isPluginHosted()
{
    return engine != nullptr && engine->isPluginHosted();
}

// Lets clicks pass through transparent parts of the face. A panel without a picture takes clicks
// all over if it is plain or has a fill colour that is not fully transparent.
bool jModuleGUI::hitTest (int x, int y)
{
    if (plain || ! backgroundImage.isValid())
        return plain || fillColour.getAlpha() > 0;
    // The point is scaled by the unfolded size, not the current one, so a folded unit tests the
    // top strip of its picture rather than the whole picture squeezed together. With a picture
    // 1496 wide on a panel 748 wide, x = 100 reads column 200. The lower limit of 1 prevents a
    // division by zero.
    const int bx = x * backgroundImage.getWidth() / juce::jmax (1, unfoldedBounds.getWidth());
    const int by = y * backgroundImage.getHeight() / juce::jmax (1, unfoldedBounds.getHeight());
    if (! backgroundImage.getBounds().contains (bx, by))
        return false;
    // The limit lies well above half opacity, so soft edges and shadows do not catch the mouse: a
    // pixel with alpha 128 lets the click through.
    return backgroundImage.getPixelAt (bx, by).getAlpha() > 160;
}

// The order matters: the plain face covers the panel and so comes first, then the lanes and the
// folded name, and the tone matching veil lies over them all.
void jModuleGUI::paintOverlay (juce::Graphics& g)
{
    if (module == nullptr)
        return;
    if (plain)
        paintPlainFace (g);
    paintRoutingLanes (g, getWidth(), getHeight(), kind == 0, module->m_iCurrentRoutingKind, module->getRoutingKind());
    // Left out while disabled, because the veil's text already names the module.
    if (! disabled && kind != 0 && module->isFoldedUp())
        paintFoldedName (g);
    if (disabled)
    {
        // Alpha 0x88 is 136 of 255, a little over half, so the panel stays visible beneath the
        // red.
        g.fillAll (juce::Colour (0x88ff0000));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawFittedText (module->getName()
                              + " has been temporarily disabled to save CPU while the Output TMX is running.",
                          getLocalBounds(), juce::Justification::centred, 3, 0.0f);
    }
}

void jModuleGUI::paintFoldedName (juce::Graphics& g)
{
    // A folded unit keeps only its top strip: its name on a dark label says which unit it is.
    const juce::Font font (14.0f, juce::Font::bold);
    const auto name = module->getName();
    const auto strip = getLocalBounds().withHeight (foldedHeight);
    // The label fits the text but leaves at least 4 pixels at each side of the strip. A name 100
    // pixels wide gives a label of 128 x 20, and 112 of that remain for the text after the inset
    // of 8 on both sides.
    const auto label = strip.withSizeKeepingCentre (juce::jmin (strip.getWidth() - 8, font.getStringWidth (name) + 28),
                                                    foldedHeight - 4);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRoundedRectangle (label.toFloat(), 4.0f);
    g.setColour (palette::accentColour());
    g.setFont (font);
    g.drawFittedText (name, label.reduced (8, 0), juce::Justification::centred, 1);
}

// Uses the module without a test; paintOverlay() has already returned if there is none.
void jModuleGUI::paintPlainFace (juce::Graphics& g)
{
    // The plain face: a brushed plate (a pedal: an enclosure with a footswitch), the module's name engraved.
    auto area = getLocalBounds().toFloat();
    const auto base = kind == 0 ? juce::Colour (0xff6b5d4f) : palette::baseColour();
    g.setGradientFill (juce::ColourGradient (base.brighter (0.35f), 0.0f, 0.0f, base.darker (0.45f), 0.0f,
                                             area.getHeight(), false));
    g.fillRoundedRectangle (area.reduced (kind == 0 ? 6.0f : 1.0f), kind == 0 ? 12.0f : 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (area.reduced (kind == 0 ? 6.0f : 1.0f), kind == 0 ? 12.0f : 3.0f, 2.0f);
    g.setColour (palette::accentColour());
    if (kind == 0)
    {
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawFittedText (module->getName().toUpperCase(), getLocalBounds().reduced (16, 30).withHeight (60),
                          juce::Justification::centred, 2);
        // Measured from the bottom edge. On the plain pedal of 170 x 280 the centre is (85, 220),
        // so the switch spans 200 to 240 vertically, well below the lamp at 100 to 110.
        const float cx = area.getCentreX(), cy = area.getBottom() - 60.0f;
        g.setColour (juce::Colour (0xffc8c4be));
        g.fillEllipse (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f);
        g.setColour (juce::Colour (0xff55514c));
        g.drawEllipse (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f, 3.0f);
        g.setColour (module->isEnabled() ? palette::ledOnColour() : juce::Colour (0xff402020));
        g.fillEllipse (cx - 5.0f, area.getY() + 100.0f, 10.0f, 10.0f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        // Four screw heads, 10 pixels from the edges. On a unit 90 high the lower pair starts at
        // 74 and ends at 80.
        for (float y : { 10.0f, area.getBottom() - 16.0f })
        {
            g.fillEllipse (10.0f, y, 6.0f, 6.0f);
            g.fillEllipse (area.getRight() - 16.0f, y, 6.0f, 6.0f);
        }
        g.setColour (palette::accentColour());
        // The font shrinks with the unit so that the name still fits when folded: a height of 24
        // gives 18 instead of 20.
        g.setFont (juce::Font (juce::jmin (20.0f, area.getHeight() - 6.0f), juce::Font::bold));
        g.drawText (module->getName().toUpperCase(), getLocalBounds().reduced (30, 0), juce::Justification::centredLeft,
                    true);
    }
    if (! module->isEnabled())
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (area.reduced (1.0f), 3.0f);
    }
}

// Works without a module too: each entry before the early return tests for null or needs no
// module. The ticks show the state at the time of the call, so the menu has to be built anew for
// every opening.
juce::PopupMenu jModuleGUI::buildMenu()
{
    const int routing = module != nullptr ? module->getRoutingKind() : 0;
    const bool ordinary = routing == 0;
    juce::PopupMenu menu;
    menu.addItem (headingItem, "Options specific for this module", false);
    menu.addSeparator();
    menu.addItem (deleteItem, "Delete this module");
    menu.addItem (moveItem, "Move this module...", ordinary);
    menu.addItem (replaceItem, "Replace this module...", ordinary);
    menu.addItem (tweakItem, "Tweak schematic...", module != nullptr && ! module->getCircuits().empty());
    if (ordinary)
    {
        menu.addSeparator();
        juce::PopupMenu presets;
        presets.addItem (loadPresetItem, "Load...");
        presets.addItem (savePresetItem, "Save...");
        presets.addItem (resetItem, "Reset");
        presets.addSeparator();
        presets.addItem (explorePresetsItem, "Explore preset folder...");
        menu.addSubMenu ("Module presets...", presets);
    }
    const bool folded = module != nullptr && module->isFoldedUp();
    menu.addSeparator();
    menu.addItem (expandItem, "Expand GUI", true, ! folded);
    menu.addItem (foldItem, "Fold up GUI", true, folded);
    // A module with a routing kind other than 0 gets the short menu. This return also guarantees a
    // module for everything below, which is why the later lines do not test it.
    if (! ordinary || module == nullptr)
        return menu;

    // -1 stands for the factory default; 0, 1 and 2 are the user's explicit choices and tick the
    // matching entry.
    const int preference = module->getResamplePreference();
    juce::PopupMenu quality;
    quality.addItem (neverResampleItem, "Never resample", true, preference == 0);
    quality.addItem (upsampleItem, getQualityModeIgnoreSR() ? "Upsample, always" : "Upsample, if SR is less than 88kHz",
                     true, preference == 1);
    quality.addItem (downsampleItem, "Downsample, if SR is higher than 22kHz", true, preference == 2);
    quality.addSeparator();
    quality.addItem (resetQualityItem, "Reset quality mode to factory default", true, preference == -1);
    menu.addSeparator();
    menu.addSubMenu ("Quality mode...", quality);
    menu.addSeparator();
    menu.addItem (bypassItem, "Bypass module", true, ! module->isEnabled());
    menu.addItem (enableItem, "Enable module", true, module->isEnabled());
    menu.addSeparator();
    menu.addItem (monoItem, "Run in mono", true, module->getChannelsInUse() == 1);
    menu.addItem (stereoItem, "Run in stereo", true, module->getChannelsInUse() == 2);

    // Only a circuit that answers this parameter with an integer gets the submenu. The ids are the
    // setting plus 20, so menuChoice() turns 22 back into setting 2.
    const auto impedance = module->getCircuitParameter ("iImpedanceAlgorithm");
    if (impedance.isInt() || impedance.isInt64())
    {
        const int v = (int) impedance;
        juce::PopupMenu cabinet;
        cabinet.addItem (20, "Dynamic bass, clear high end", true, v == 0);
        cabinet.addItem (21, "Compressed bass, clear high end", true, v == 1);
        cabinet.addItem (22, "Compressed bass, smooth high end (*)", true, v == 2);
        cabinet.addItem (23, "Louder bass, clear high end", true, v == 3);
        cabinet.addSeparator();
        cabinet.addItem (impedanceNoteItem, "the text (*) means \"electrically correct\"", false);
        menu.addSeparator();
        menu.addSubMenu ("Cabinet impedance interaction...", cabinet);
    }
    return menu;
}

void jModuleGUI::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || findEditor() == nullptr || module == nullptr || disabled)
        return;
    bool expected = false;
    // Test and set happen in one step, so a right click on another panel does nothing while a menu
    // is open.
    if (! menuOpen.compare_exchange_strong (expected, true))
        return;
    juce::Component::SafePointer<jModuleGUI> self (this);
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                               [self] (int id)
                               {
                                   // Cleared before the panel is tested. If the panel was deleted
                                   // while its menu was open, the flag would otherwise stay set
                                   // and block the menus of all panels.
                                   menuOpen.store (false);
                                   if (self != nullptr && id != 0)
                                       self->menuChoice (id);
                               });
}

juce::Component* jModuleGUI::openTweakPage()
{
    auto* editor = findEditor();
    if (editor == nullptr || module == nullptr || module->getCircuits().empty())
        return nullptr;
    return new TweakUI (editor->getContent(), nullptr, module->getArchive(), module->getCircuits());
}

// Cases that break go on to mark the preset modified at the end. Cases that return skip this, for
// instance because an overlay, a file chooser or a posted command still has to do the work.
void jModuleGUI::menuChoice (int id)
{
    if (module == nullptr)
        return;
    auto* editor = findEditor();
    switch (id)
    {
        case deleteItem: postCommandMessage (deleteCommand); break;
        case moveItem:
            if (editor != nullptr)
            {
                auto* overlay = new moduleselectoverlay (editor->getContent(), this);
                overlay->startMove (editor, findModuleByName (module->getName()));
                overlay->updateLayout();
            }
            return;
        case foldItem:
        case expandItem:
            // Both entries share this code, and the id gives the new state: folding passes true,
            // expanding false.
            module->setFoldedUp (id == foldItem);
            updateFoldedSize();
            if (editor != nullptr)
                editor->rebuildModuleViews();
            break;
        case replaceItem:
            if (editor != nullptr)
                editor->replaceModule (module);
            break;
        case neverResampleItem: module->setPreferedResampling (0); break;
        case upsampleItem: module->setPreferedResampling (1); break;
        case downsampleItem: module->setPreferedResampling (2); break;
        case resetQualityItem: module->setPreferedResampling (-1); break;
        case bypassItem:
        case enableItem:
            module->setEnabled (id == enableItem);
            // Posted, so that controls showing the module's state are read again once this handler
            // is done.
            postCommandMessage (repollCommand);
            repaint();
            break;
        case monoItem: module->setChannelsInUse (1); break;
        case stereoItem: module->setChannelsInUse (2); break;
        case tweakItem: openTweakPage(); return;
        case loadPresetItem: postCommandMessage (loadPresetCommand); return;
        case savePresetItem: browseModulePreset (true); return;
        // Reloading replaces the module and with it this panel: it runs after this handler has returned.
        case resetItem: postCommandMessage (resetCommand); return;
        case explorePresetsItem:
        {
            const auto folder = presetFolder();
            if (folder.isDirectory())
            {
                // An argument vector, never a shell line: the module's name may hold anything.
                juce::ChildProcess opener;
                // With flags 0 no output of the program is collected. The ChildProcess goes out of
                // scope right away, which does not end the started program.
                opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
            }
            else
                jNotifier::showAlert ("There is currently no preset folder for this module. There are no presets.",
                                      jNotifier::programTitle);
            break;
        }
        default:
            // Only the four impedance ids are handled here; any other id leaves without marking
            // the preset.
            if (id >= impedanceFirstItem && id <= impedanceLastItem)
            {
                module->setCircuitParameter ("iImpedanceAlgorithm", id - impedanceFirstItem);
                module->reinitialise (1, true, true, true);
                break;
            }
            return;
    }
    markModified ("ModuleGUI menu popup");
}

void jModuleGUI::handleCommandMessage (int id)
{
    if (id == repollCommand || id == repollAfterChangeCommand)
        jControlPanel::repollControls (false);
    else if (id == loadPresetCommand)
        browseModulePreset (false);
    else if ((id == deleteCommand || id == resetCommand) && engine != nullptr && module != nullptr)
    {
        // Both delete this panel: nothing of it is touched afterwards.
        juce::Component::SafePointer<jEngineGUI> editor (findEditor());
        // Engine and module are copied to locals because the members vanish with the panel during
        // the call. The editor is held by a SafePointer for the same reason and tested before the
        // rebuild.
        auto* e = engine;
        auto* m = module;
        if (id == deleteCommand)
            e->deleteModule (m, true);
        else
            e->reloadModule (m);
        if (editor != nullptr)
            editor->rebuildModuleViews();
    }
}

void jModuleGUI::saveModulePresetAs (juce::File file)
{
    if (engine == nullptr || module == nullptr)
        return;
    // The ending is appended to the whole name and replaces nothing: "lead.v2" becomes
    // "lead.v2.t4module", while "LEAD.T4MODULE" stays as it is because case is ignored.
    if (! file.getFileName().endsWithIgnoreCase (".t4module"))
        file = file.getSiblingFile (file.getFileName() + ".t4module");
    if (! file.exists())
    {
        engine->saveModulePreset ((presetModule*) module, file);
        return;
    }
    juce::Component::SafePointer<jModuleGUI> self (this);
    jNotifier::get().ask (file.getFileName() + " already exists. Do you want to replace it?", jNotifier::programTitle,
                          { "Replace", "Cancel" },
                          [self, file] (int answer)
                          {
                              // Answer 0 is the first button, "Replace"; any other answer writes
                              // nothing. The panel may have gone while the question was open,
                              // hence the test.
                              if (answer == 0 && self != nullptr && self->engine != nullptr)
                                  self->engine->saveModulePreset ((presetModule*) self->module, file);
                          });
}

// Needs a module and only forms the path; browseModulePreset() creates the folder.
juce::File jModuleGUI::presetFolder() const
{
    return dataFolderLocation::get().getChildFile ("module presets").getChildFile (module->getName());
}

void jModuleGUI::browseModulePreset (bool save)
{
    const auto folder = presetFolder();
    // The folder is created for loading as well, so that the chooser has a place to open in. If
    // that fails, the user gets the reason and no chooser appears.
    if (! folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
        {
            showMessage ("Could not create folder for module presets.\n" + created.getErrorMessage());
            return;
        }
    }
    // Kept in a member because launchAsync() returns at once and the chooser has to live until the
    // user has answered. Opening another one replaces it.
    chooser = std::make_unique<juce::FileChooser> ("Module presets", folder, "*.t4module");
    // The overwrite question comes after the extension is appended, on the name that will be written.
    const int flags = (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<jModuleGUI> self (this);
    chooser->launchAsync (flags,
                          [self, save] (const juce::FileChooser& fc)
                          {
                              if (self == nullptr || self->engine == nullptr)
                                  return;
                              const auto file = fc.getResult();
                              // An empty file means that the user cancelled, which ends without a
                              // message.
                              if (file == juce::File())
                                  return;
                              if (save)
                                  self->saveModulePresetAs (file);
                              else if (! file.existsAsFile())
                                  jNotifier::showAlert ("There was no file selected, or the item selected was not a "
                                                        "file.");
                              else
                                  self->engine->loadModulePreset ((presetModule*) self->module, file);
                          });
}
} // namespace tubeforge
