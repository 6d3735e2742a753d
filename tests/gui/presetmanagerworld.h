#pragma once
// The preset manager tests' world: a temporary data folder with banks and presets, an engine and the manager open
// on it, and every file below a folder.

#include "guitestsupport.h"

#include "engine/engine.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/unsavedchanges.h"
#include "gui/presets/presetstrip.h"
#include "gui/presets/searchstrip.h"
#include "gui/presets/texteditor.h"
#include "storage/options.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/bankstore.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tubeforge::test
{
// Every file below a folder, relative to it.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        out.add (entry.getFile().getRelativePathFrom (folder));
    out.sort (false);
    return out;
}

// The manager over a window standing in for the editor, on a data folder with two banks:
// "Rhythm" (Clean, Crunch) and "Lead" (Solo), each preset saved by a real engine.
struct managerWorld
{
    temporaryFolder root;
    juce::File data = root.file ("data");
    juce::File exchange = root.file ("exchange"); // where exports go and imports come from
    recordingNotifier notes;
    std::unique_ptr<scopedNotifier> notifierScope;
    std::unique_ptr<jcEngine> engine;
    std::unique_ptr<testWindow> window;
    juce::Component::SafePointer<presetmanagerPRESETS> dialog;
    juce::String rhythm, lead;
    std::map<juce::String, juce::String> ids; // preset name -> uuid

    managerWorld()
    {
        data.getChildFile ("presets").createDirectory();
        exchange.createDirectory();
        dataFolderLocation::setOverride (data);
        notifierScope = std::make_unique<scopedNotifier> (notes);
        engine = std::make_unique<jcEngine> (nullptr);
        rhythm = createBank ("Rhythm");
        lead = createBank ("Lead");
        for (const auto* name : { "Clean", "Crunch" })
            ids[name] = engine->savePresetAs (rhythm, name, true);
        ids["Solo"] = engine->savePresetAs (lead, "Solo", true);
        // A known order in the bank (the listing order of unsorted presets is the file system's).
        writeSortFile (data.getChildFile ("presets").getChildFile (rhythm).getChildFile ("sort.txt"),
                       juce::StringArray (ids["Clean"], ids["Crunch"]));
        window = std::make_unique<testWindow> (800, 700);
        open();
    }

    ~managerWorld()
    {
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (20);
        window.reset();
        engine.reset();
        clearFileChoiceForTesting();
        dataFolderLocation::setOverride ({});
    }

    void open()
    {
        dialog = new presetmanagerPRESETS (&window->content(), engine.get(), nullptr);
        pumpMessages (20);
    }

    bankbackgroundpanel& list() { return *dialog->getBankList(); }
    bankwithpresetspanel* panel (const juce::String& bankId) { return list().findBankPanel (bankId); }

    void unfold (const juce::String& bankId)
    {
        panel (bankId)->getBankStrip()->say ("jControl", "unfold", 1);
        pumpMessages (20);
    }

    presetstrip* row (const juce::String& bankId, const juce::String& name)
    {
        if (auto* p = panel (bankId))
            for (auto* r : p->getRows())
                if (r->getPreset().id.isNotEmpty() && r->getShownName() == name)
                    return r;
        return nullptr;
    }

    juce::Point<int> inWindow (juce::Component& c, juce::Point<int> local)
    {
        return window->content().getLocalPoint (&c, local);
    }
    juce::Point<int> centreOf (juce::Component& c) { return inWindow (c, c.getLocalBounds().getCentre()); }

    // The names of a bank's presets on disk, in the bank's order, joined by ", ".
    juce::String orderOnDisk (const juce::String& bankId)
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        juce::StringArray names;
        for (const auto& b : banks)
            if (b.id == bankId)
            {
                std::vector<presetentry> presets;
                b.listPresets (presets);
                for (const auto& p : presets)
                    names.add (p.meta.getProperty ("name").toString());
            }
        return names.joinIntoString (", ");
    }

    // The same, sorted.
    juce::String namesOnDisk (const juce::String& bankId)
    {
        auto names = juce::StringArray::fromTokens (orderOnDisk (bankId), ",", {});
        names.trim();
        names.removeEmptyStrings();
        names.sort (false);
        return names.joinIntoString (", ");
    }

    juce::StringArray bankNamesOnDisk()
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        juce::StringArray names;
        for (const auto& b : banks)
            names.add (b.meta.getProperty ("name").toString());
        names.sort (false);
        return names;
    }

    void chooseFiles (const juce::File& file)
    {
        setFileChoiceForTesting ({ [file] (const juce::String&, bool, const juce::File&) { return file; } });
    }

    // A mouse event of a row at a point of the window (the row is the component the press began on).
    juce::MouseEvent rowEvent (presetstrip& row, juce::Point<int> inWindowPoint, juce::ModifierKeys mods)
    {
        const auto local = row.getLocalPoint (&window->content(), inWindowPoint).toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &row, &row, juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1,
                                 true);
    }

    // A press on the row held until the drag starts, drag steps to each point, and the release at the last one
    // (events go to the row that was pressed, as the framework sends them).
    void drag (presetstrip& row, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys extra = {})
    {
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        const auto start = centreOf (row);
        row.mouseDown (rowEvent (row, start, held));
        pumpMessages (presetstrip::dragDelayMs / 2);
        ASSERT_FALSE (row.isDragArmed()) << "a press held for less than 444 ms starts no drag";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return row.isDragArmed(); })) << "a press held for 444 ms starts the drag";
        for (const auto& p : path)
            row.mouseDrag (rowEvent (row, p, held));
        row.mouseUp (rowEvent (row, *(path.end() - 1), extra));
        pumpMessages (50);
    }

    void typeAndReturn (jTextEditor* editor, const juce::String& text, juce::TextEditor::Listener& owner)
    {
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        owner.textEditorReturnKeyPressed (*editor);
        pumpMessages (20);
    }
};
} // namespace tubeforge::test
