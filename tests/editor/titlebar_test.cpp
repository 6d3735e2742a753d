// The title bar's keys on the editor with the default preset: the dialogs it opens (one at a time where that is
// the rule), saving over the current preset through its question, stepping between presets, and the naming of an
// analysed instrument profile. Mouse events go through the window as real clicks would.

#include "tests/editor/editorfixture.h"

#include "engine/engine.h"
#include "gui/controls/bubble.h"
#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/dialogs/dialognotifier.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/editor/profilenaming.h"
#include "gui/editor/titlebar.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/kinds/mixerdialog.h"
#include "gui/options/optionsdialog.h"
#include "gui/presets/presetmanager.h"
#include "storage/bankstore.h"

#include <vector>

namespace tubeforge::test
{
namespace
{
jControl* titleKey (editorWorld& w, const juce::String& name)
{
    std::vector<jControl*> controls;
    w.gui().getTitleBar()->getControls (controls);
    for (auto* c : controls)
        if (c->getNumEntries() > 0 && c->getMapName (0) == name)
            return c;
    return nullptr;
}

// Clicks a key of the bar as the player would (the key says its value once its pressed frame is drawn).
void pressKey (editorWorld& w, const juce::String& name)
{
    auto* key = titleKey (w, name);
    ASSERT_NE (key, nullptr) << name;
    w.window->mouseMove (w.centreOf (*key));
    w.click (*key);
    pump (60);
}

// Clicks the index-th of the bar's preset step keys (0: the previous preset, 1: the next).
void pressStepKey (editorWorld& w, int index)
{
    std::vector<jControl*> controls, steps;
    w.gui().getTitleBar()->getControls (controls);
    for (auto* c : controls)
        if (c->getNumEntries() > 0 && c->getMapName (0) == "PRESETSTEP")
            steps.push_back (c);
    ASSERT_GT ((int) steps.size(), index);
    w.window->mouseMove (w.centreOf (*steps[(size_t) index]));
    w.click (*steps[(size_t) index]);
    pump (60);
}

// Clicks the first (left) or second button of a dialog's button bar.
void clickDialogButton (editorWorld& w, jpseudomodaldialog& dialog, int index)
{
    auto* bar = dialog.getButtonBar();
    ASSERT_NE (bar, nullptr);
    const juce::Point<int> p (bar->getWidth() * (2 * index + 1) / (2 * bar->getButtonCount()), bar->getHeight() / 2);
    w.window->mouseMove (w.where (*bar, p));
    w.window->click (w.where (*bar, p));
    pump (60);
}

// A click on the dimmed area beside a dialog (its default answer).
void clickBeside (editorWorld& w)
{
    w.window->click ({ 3, w.window->content().getHeight() - 3 });
    pump (60);
}

struct listenerRecord : genericlistener
{
    void say (const juce::String& name, const juce::var& v1, const juce::var&, const juce::var&) override
    {
        said.add (name + "=" + v1.toString());
    }
    juce::var ask (const juce::String&, const juce::var&, const juce::var&, const juce::var&) override { return {}; }
    juce::StringArray said;
};

//======================================================================================================================
struct trackedDialogCase
{
    const char* key;
    juce::Component* (jTitleGUI::*open)() const;
    bool (*isRightKind) (juce::Component*);
};

std::ostream& operator<< (std::ostream& os, const trackedDialogCase& c) { return os << c.key; }

class trackedDialog : public ::testing::TestWithParam<trackedDialogCase>
{
};

TEST_P (trackedDialog, opensOnceWhileOpenAndAgainAfterItClosed)
{
    editorWorld w;
    auto* bar = w.gui().getTitleBar();
    const auto& c = GetParam();
    EXPECT_EQ ((bar->*c.open)(), nullptr);
    pressKey (w, c.key);
    juce::Component::SafePointer<juce::Component> first ((bar->*c.open)());
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_TRUE (c.isRightKind (first.getComponent()));
    EXPECT_EQ ((int) bar->ask ("jControl", c.key), 0);
    bar->say ("jControl", c.key);
    EXPECT_EQ ((bar->*c.open)(), first.getComponent());
    snapshot (w.window->content(), juce::String ("title_bar_") + c.key);
    clickBeside (w);
    EXPECT_TRUE (pumpUntil ([&] { return first == nullptr; }));
    EXPECT_EQ ((bar->*c.open)(), nullptr);
    bar->say ("jControl", c.key);
    EXPECT_NE ((bar->*c.open)(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    titleBar, trackedDialog,
    ::testing::Values (
        trackedDialogCase { "presetmanager", &jTitleGUI::getOpenPresetManager,
                            [] (juce::Component* c) { return dynamic_cast<presetmanagerPRESETS*> (c) != nullptr; } },
        trackedDialogCase { "about", &jTitleGUI::getOpenAbout,
                            [] (juce::Component* c) { return dynamic_cast<jAbout*> (c) != nullptr; } },
        trackedDialogCase { "options", &jTitleGUI::getOpenOptions,
                            [] (juce::Component* c) { return dynamic_cast<optionsdialog*> (c) != nullptr; } }),
    [] (const auto& info) { return juce::String (info.param.key).toStdString(); });

TEST (titleBar, everyMixerPressOpensANewMixerAndTheBarFollowsTheNewest)
{
    editorWorld w;
    auto* bar = w.gui().getTitleBar();
    pressKey (w, "mixer_in");
    juce::Component::SafePointer<juce::Component> input (bar->getOpenMixer());
    ASSERT_NE (dynamic_cast<mixerio_forced*> (input.getComponent()), nullptr);
    bar->say ("jControl", "mixer_out");
    EXPECT_NE (bar->getOpenMixer(), nullptr);
    EXPECT_NE (bar->getOpenMixer(), input.getComponent());
    EXPECT_NE (input.getComponent(), nullptr); // the first stays open
}

TEST (titleBar, itsKeysOfferNoMidiLearnAndOtherCategoriesGetNoAnswer)
{
    editorWorld w;
    auto* bar = w.gui().getTitleBar();
    EXPECT_EQ ((int) bar->ask ("jControl", "midi_mapping_enabled"), 0);
    EXPECT_TRUE (bar->ask ("cpuusage", "amps_a").isVoid());
    EXPECT_EQ ((int) bar->ask ("jControl", "presetmanager"), 0);
}

TEST (titleBar, clearingThePresetAsksFirstAndOnlyContinueClearsIt)
{
    editorWorld w;
    auto* bar = w.gui().getTitleBar();
    const int modules = w.gui().getNumModulesShown();
    ASSERT_GT (modules, 0);
    bar->say ("jControl", "clearcurrentpreset");
    auto* question = findOpen<dovivovaQuestionDialog> (w.window->content());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessage(),
               "This will clear the entire preset and there is no way to undo.\nAre you sure you want to continue?");
    clickDialogButton (w, *question, 1); // "Cancel"
    EXPECT_EQ (findOpen<dovivovaQuestionDialog> (w.window->content()), nullptr);
    EXPECT_EQ (w.gui().getNumModulesShown(), modules);
    bar->say ("jControl", "clearcurrentpreset");
    question = findOpen<dovivovaQuestionDialog> (w.window->content());
    ASSERT_NE (question, nullptr);
    clickDialogButton (w, *question, 0); // "Continue"
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getNumModulesShown() == 0; }));
}

// The player's round: open the preset manager from the bar and close it, save over the current preset through
// the bar's question, step to the other preset of the bank and back with the bar's keys.
TEST (titleBar, presetManagerSaveAndSteppingBetweenPresetsWithTheMouse)
{
    editorWorld w;
    auto& engine = w.engine();
    // Presets without a power supply, whose stored supply voltages a reload would move in their last digits.
    engine.clearEverythingRelatedToPreset();
    const auto bank = createBank ("Title bar round");
    ASSERT_TRUE (bank.isNotEmpty());
    auto insertPreamp = [&] {
        w.gui().say ("Insert UUID", getModuleUuidByName ("Tubeforge Preamp"), 0); // brings the cabinet along
        engine.getParamThread().drainQueue();
    };
    insertPreamp();
    const auto first = engine.savePresetAs (bank, "First", true);
    insertPreamp();
    const auto second = engine.savePresetAs (bank, "Second", true);
    const int secondCount = w.gui().getNumModulesShown();
    ASSERT_TRUE (first.isNotEmpty() && second.isNotEmpty());
    ASSERT_TRUE (writeSortFile (userBankFolder().getChildFile (bank).getChildFile ("sort.txt"),
                                juce::StringArray (first, second)));
    ASSERT_TRUE (engine.loadPreset (bank, first));
    engine.getParamThread().drainQueue();
    pump (60);

    pressKey (w, "presetmanager");
    juce::Component::SafePointer<juce::Component> manager (w.gui().getTitleBar()->getOpenPresetManager());
    ASSERT_NE (manager.getComponent(), nullptr);
    EXPECT_TRUE (manager->isShowing());
    snapshot (w.window->content(), "title_bar_preset_manager");
    clickBeside (w);
    EXPECT_TRUE (pumpUntil ([&] { return manager == nullptr; }));

    // A change to the first preset, kept by saving over it.
    insertPreamp();
    insertPreamp();
    const int changedCount = w.gui().getNumModulesShown();
    ASSERT_NE (changedCount, secondCount);
    pressKey (w, "savecurrentpreset");
    auto* question = findOpen<dovivovaQuestionDialog> (w.window->content());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessage(), "This will overwrite the preset " + engine.getCurrentPresetAndBankName()
                                           + "\nThere is no way to undo.");
    snapshot (w.window->content(), "title_bar_overwrite_question");
    clickDialogButton (w, *question, 0); // "Overwrite"
    EXPECT_FALSE (engine.isPresetModified());
    engine.getParamThread().drainQueue();
    juce::MemoryBlock saved;
    w.processor->getStateInformation (saved);

    // The bar's second step key goes to the bank's next preset, its first back.
    pressStepKey (w, 1);
    EXPECT_TRUE (pumpUntil ([&] { return engine.getCurrentPresetName().startsWith ("Second"); }))
        << engine.getCurrentPresetName();
    EXPECT_EQ (w.gui().getNumModulesShown(), secondCount);
    pressStepKey (w, 0);
    EXPECT_TRUE (pumpUntil ([&] { return engine.getCurrentPresetName().startsWith ("First"); }))
        << engine.getCurrentPresetName();
    engine.getParamThread().drainQueue();
    EXPECT_EQ (w.gui().getNumModulesShown(), changedCount);
    juce::MemoryBlock back;
    w.processor->getStateInformation (back);
    EXPECT_EQ (back, saved);
    snapshot (w.window->content(), "title_bar_after_round");
}

TEST (titleBar, savingWithoutACurrentPresetOpensThePresetManagerWithoutAQuestion)
{
    editorWorld w;
    w.engine().clearEverythingRelatedToPreset();
    ASSERT_TRUE (w.engine().getCurrentPresetAndBankName().isEmpty());
    w.gui().getTitleBar()->say ("jControl", "savecurrentpreset");
    EXPECT_EQ (findOpen<dovivovaQuestionDialog> (w.window->content()), nullptr);
    EXPECT_NE (findOpen<presetmanagerPRESETS> (w.window->content()), nullptr);
}

// The editor opens on the factory default preset, which no SAVE may write over: the press offers the manager, where
// the preset is saved as a new one, without first asking to overwrite what cannot be overwritten.
TEST (titleBar, savingAFactoryPresetOpensThePresetManagerAtOnce)
{
    editorWorld w;
    ASSERT_TRUE (w.engine().getCurrentPresetAndBankName().isNotEmpty());
    ASSERT_TRUE (isFactoryBankId (w.engine().getStateTree().getProperty ("bank_uuid").toString()));
    pressKey (w, "savecurrentpreset");
    EXPECT_EQ (findOpen<dovivovaQuestionDialog> (w.window->content()), nullptr);
    auto* manager = findOpen<presetmanagerPRESETS> (w.window->content());
    ASSERT_NE (manager, nullptr);
    EXPECT_TRUE (manager->isShowing());
    snapshot (w.window->content(), "title_bar_save_on_a_factory_preset");
}

// The share of the area's pixels that differ between two pictures of one component.
double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0.0;
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += storedPixel (a, x, y) != storedPixel (b, x, y) ? 1 : 0;
    return (double) changed / (double) (area.getWidth() * area.getHeight());
}

// A player turned the rig and presses "next preset": the question shows over the editor before anything is lost;
// "Cancel" keeps the turned rig, "Load" goes on to the next preset.
TEST (titleBar, steppingAwayFromUnsavedChangesAsksOnScreenFirst)
{
    editorWorld w;
    auto& engine = w.engine();
    const auto before = engine.getCurrentPresetName();
    ASSERT_FALSE (engine.isPresetModified());
    engine.paramToCore ("chain_mix", 0.3, true, true);
    engine.getParamThread().drainQueue();
    ASSERT_TRUE (engine.isPresetModified());
    pump (60);
    const auto turned = engine.getCurrentPresetName();
    const auto plain = snapshot (w.window->content(), "title_bar_before_unsaved_question");

    pressStepKey (w, 1);
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<dovivovaQuestionDialog> (w.window->content()) != nullptr; }))
        << "the next preset loaded without a word about the changes";
    auto* question = findOpen<dovivovaQuestionDialog> (w.window->content());
    EXPECT_TRUE (question->getMessage().startsWith ("\"" + before.upToFirstOccurrenceOf ("^", false, false)
                                                   + "\" has changes that are not saved."))
        << question->getMessage();
    pump (100);
    const auto asked = snapshot (w.window->content(), "title_bar_unsaved_question");
    const auto area = w.window->content().getLocalArea (question, question->getLocalBounds());
    EXPECT_GT (changedShare (plain, asked, area), 0.6) << "the question's place on the editor looks as before";
    EXPECT_EQ (engine.getCurrentPresetName(), turned);

    clickDialogButton (w, *question, 1); // "Cancel"
    pump (200);
    EXPECT_EQ (engine.getCurrentPresetName(), turned);
    EXPECT_TRUE (engine.isPresetModified());

    pressStepKey (w, 1);
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<dovivovaQuestionDialog> (w.window->content()) != nullptr; }));
    clickDialogButton (w, *findOpen<dovivovaQuestionDialog> (w.window->content()), 0); // "Load"
    EXPECT_TRUE (pumpUntil ([&] { return engine.getCurrentPresetName() != turned && ! engine.isPresetModified(); }))
        << engine.getCurrentPresetName();
}

//======================================================================================================================
TEST (profileNaming, isSizedAroundItsFieldsAndSaysTheNameThenDone)
{
    editorWorld w;
    listenerRecord listener;
    auto* dialog = new tmx_description_entry (w.gui().getContent(), &listener);
    EXPECT_EQ (dialog->getWidth(), 560);
    EXPECT_EQ (dialog->getHeight(), 155);
    EXPECT_EQ (dialog->getHint().getBottom(), dialog->getNameField().getY());
    snapshot (w.window->content(), "profile_naming");
    dialog->getNameField().setText ("My strat");
    clickDialogButton (w, *dialog, 0);
    EXPECT_EQ (listener.said, juce::StringArray ({ "tmx_input_save_name_description=My strat", "Done=" }));
}

TEST (profileNaming, aClickBesideItClosesItWithTheEmptyName)
{
    editorWorld w;
    listenerRecord listener;
    new tmx_description_entry (w.gui().getContent(), &listener);
    pump (20);
    clickBeside (w);
    EXPECT_EQ (listener.said, juce::StringArray ({ "tmx_input_save_name_description=", "Done=" }));
    EXPECT_EQ (findOpen<tmx_description_entry> (w.window->content()), nullptr);
}

TEST (profileNaming, withNoMixerOpenTheEditorHasTheEngineSaveTheProfileUnderTheName)
{
    editorWorld w;
    auto* notifier = dynamic_cast<dialogNotifier*> (&jNotifier::get());
    ASSERT_NE (notifier, nullptr);
    // An empty name saves nothing and says nothing.
    clickDialogButton (w, *new tmx_description_entry (w.gui().getContent(), &w.gui()), 0);
    pump (100);
    EXPECT_FALSE (notifier->isShowing());
    // A name that would leave the profile folder reaches the engine's save, which refuses it with a message.
    auto* dialog = new tmx_description_entry (w.gui().getContent(), &w.gui());
    dialog->getNameField().setText ("../outside");
    clickDialogButton (w, *dialog, 0);
    EXPECT_TRUE (pumpUntil ([&] { return notifier->isShowing(); }));
    EXPECT_FALSE (editorDataFolder().getChildFile ("profiles/outside.tmxprofile").exists());
}
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
// Every key of the bar says what it does when the mouse rests on it.
TEST (titleBar, everyKeyShowsWhatItDoesWhenHovered)
{
    editorWorld w;
    std::vector<jControl*> controls;
    w.gui().getTitleBar()->getControls (controls);
    int keys = 0;
    for (auto* c : controls)
    {
        if (dynamic_cast<jControlButton*> (c) == nullptr || ! c->isEnabled())
            continue;
        ++keys;
        const auto name = c->getNumEntries() > 0 ? c->getMapName (0) : juce::String();
        w.window->mouseMove (w.where (*c, { 2, c->getHeight() / 2 }));
        w.window->mouseMove (w.centreOf (*c));
        pumpUntil ([c] { return c->getBubble() != nullptr; }, 1000);
        ASSERT_NE (c->getBubble(), nullptr) << name << ": no bubble (" << c->buildValueBubbleText() << ", "
                                            << c->getEntry (0).value.toString() << ", " << (int) c->isEnabled() << ")";
        EXPECT_TRUE (c->getBubble()->getPlainText().trim().isNotEmpty()) << name << ": an empty bubble";
    }
    EXPECT_GE (keys, 13);
    if (! controls.empty())
        w.window->mouseMove (w.centreOf (*controls.back()));
    pump (300);
    snapshot (w.window->content(), "titleBar_hoveredKey");
}
} // namespace tubeforge::test
