// Every factory module's front panel, built from the packed module archive of the factory data folder (with the GUI
// folder as its parent) and bound to the module itself: each control must find its pictures and a parameter of its
// module, and the panel is rendered at zoom 1 and 1.5 into build/gui-screenshots/factoryPanel_*.png.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/registry/registerall.h"
#include "engine/module.h"
#include "gui/controls/control.h"
#include "gui/controls/textlabel.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// A panel that routes its controls to one module, as the editor's module panel does.
class moduleBoundPanel : public jControlPanel
{
public:
    explicit moduleBoundPanel (jcModule& m) : module (m) {}

    juce::var ask (const juce::String& name, const juce::var& v1, const juce::var&, const juce::var&) override
    {
        return name == "jControl" ? module.getParameterValue (v1.toString()) : juce::var();
    }
    void say (const juce::String& name, const juce::var& v1, const juce::var& v2, const juce::var&) override
    {
        if (name == "jControl")
            module.paramToCore (v1.toString(), v2);
    }

private:
    jcModule& module;
};

struct factoryPanelCase
{
    std::string archive;   // below the data folder's "modules"
    std::string panelFile; // "gui_rack.xml" or "gui_pedal.xml"
};

// One case per module source (content/modules), so that every factory module, those added later included, has its
// panel built and drawn. A module without a panel file gets "gui_rack.xml", which then fails as missing.
std::vector<factoryPanelCase> everyFactoryModule()
{
    std::vector<factoryPanelCase> cases;
    auto folders = sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
    {
        const bool pedal = folder.getChildFile ("gui_pedal.xml").existsAsFile()
                           && ! folder.getChildFile ("gui_rack.xml").existsAsFile();
        cases.push_back ({ (folder.getFileName() + ".sa").toStdString(), pedal ? "gui_pedal.xml" : "gui_rack.xml" });
    }
    return cases;
}

class factoryPanel : public ::testing::TestWithParam<factoryPanelCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (data.isReady()) << "the build makes the factory data folder with its GUI folder";
        registerAllCircuits();
        const auto path = dataFolderLocation::factory().getChildFile ("modules").getChildFile (GetParam().archive.c_str());
        auto archive = openSimpleArchive (path.getFullPathName());
        ASSERT_NE (archive, nullptr) << path.getFullPathName();
        archive->parent = guiArchive();
        const juce::String panelFile (GetParam().panelFile);
        panelXml = juce::parseXML (archive->readText (panelFile));
        ASSERT_NE (panelXml, nullptr) << panelFile << " is missing or not XML";
        module = std::make_unique<jcModule> (nullptr, archive.release(), juce::ValueTree ("module"),
                                             juce::MemoryBlock(), "00000000000000000000000000000000", 0, 1, false);
        panel = std::make_unique<moduleBoundPanel> (*module);
        panel->loadFromXml (module->getArchive(), panelFile);
        panel->repollControls (false);
    }

    // The strip a filmstrip kind loads for its place on the panel.
    juce::String stripName (const juce::XmlElement& e, const juce::String& suffix, int threshold) const
    {
        return e.getStringAttribute ("filmstrip_p")
               + panelxml::positionLetter (panel->getWidth(), e.getIntAttribute ("x"), e.getIntAttribute ("cx"),
                                           threshold)
               + suffix;
    }

    factoryDataFolder data;
    std::unique_ptr<juce::XmlElement> panelXml;
    std::unique_ptr<jcModule> module;
    std::unique_ptr<moduleBoundPanel> panel;
};

TEST_P (factoryPanel, buildsEveryControlItDescribes)
{
    EXPECT_GT (panel->getWidth(), 0);
    EXPECT_GT (panel->getHeight(), 0);
    EXPECT_TRUE (panel->getBackgroundImage().isValid()) << "every factory panel has a faceplate";
    EXPECT_TRUE (panel->getLoadProblems().isEmpty()) << panel->getLoadProblems().joinIntoString ("\n");
    int described = 0;
    for (auto* e : panelXml->getChildIterator())
        if (! e->hasTagName ("TextButton"))
            ++described;
    std::vector<jControl*> controls;
    panel->getControls (controls);
    EXPECT_EQ ((int) controls.size(), described);
}

TEST_P (factoryPanel, everyControlIsBoundToAParameterOfItsModule)
{
    // Only the printed labels show a fixed text; every other control shows or sets a parameter.
    std::vector<jControl*> controls;
    panel->getControls (controls);
    ASSERT_FALSE (controls.empty());
    int bound = 0;
    for (auto* c : controls)
    {
        const bool label = dynamic_cast<jControlTextLabel*> (c) != nullptr;
        for (int i = 0; i < c->getNumEntries(); ++i)
        {
            const auto name = c->getMapName (i);
            if (name.isEmpty() && label)
                continue;
            ASSERT_TRUE (name.isNotEmpty()) << "a control without binding at " << c->getX() << ", " << c->getY();
            EXPECT_FALSE (module->getParameterValue (name).isVoid()) << "no parameter " << name;
            ++bound;
        }
    }
    EXPECT_GE (bound, 2);
}

// A printed word names one control: two labels reading the same (two switches both called "MATCH") leave the player
// guessing which is which. Arrows and other signs may repeat.
TEST_P (factoryPanel, noTwoPrintedLabelsReadTheSame)
{
    std::vector<jControl*> controls;
    panel->getControls (controls);
    juce::StringArray seen;
    for (auto* c : controls)
        if (auto* label = dynamic_cast<jControlTextLabel*> (c))
        {
            const auto text = label->getText().trim();
            if (! text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                continue;
            EXPECT_FALSE (seen.contains (text)) << "\"" << text << "\" printed twice";
            seen.add (text);
        }
}

// Every printed label lies whole on the panel and over no other label.
TEST_P (factoryPanel, printedLabelsLieOnThePanelAndOverNoOtherLabel)
{
    std::vector<jControl*> controls;
    panel->getControls (controls);
    std::vector<jControlTextLabel*> labels;
    for (auto* c : controls)
        if (auto* label = dynamic_cast<jControlTextLabel*> (c); label != nullptr && label->getText().trim().isNotEmpty())
            labels.push_back (label);
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_TRUE (panel->getLocalBounds().contains (labels[i]->getBounds()))
            << "\"" << labels[i]->getText() << "\" at " << labels[i]->getBounds().toString();
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE (labels[i]->getBounds().intersects (labels[j]->getBounds()))
                << "\"" << labels[i]->getText() << "\" over \"" << labels[j]->getText() << "\"";
    }
}

// A control's reset value ("fInitialValue", "iInitialValue") is the module's own default: resetting a knob gives the
// sound the module starts with.
TEST_P (factoryPanel, everyControlResetsToItsModulesDefault)
{
    for (auto* e : panelXml->getChildIterator())
    {
        const auto name = e->getStringAttribute ("MapName");
        const bool knob = e->hasAttribute ("fInitialValue"), button = e->hasAttribute ("iInitialValue");
        if (name.isEmpty() || name == "MODULE_ENABLE" || ! (knob || button))
            continue;
        const auto value = module->getParameterValue (name);
        ASSERT_FALSE (value.isVoid()) << name;
        const double expected = knob ? e->getDoubleAttribute ("fInitialValue") : (double) e->getIntAttribute ("iInitialValue");
        EXPECT_NEAR ((double) value, expected, 1e-6 * std::max (1.0, std::abs (expected)))
            << name << " resets to " << expected << ", the module starts at " << value.toString();
    }
}

TEST_P (factoryPanel, everyPictureItNamesExistsForTheControlsPlace)
{
    auto* archive = module->getArchive();
    for (auto* e : panelXml->getChildIterator())
    {
        const auto tag = e->getTagName().toLowerCase();
        juce::StringArray needed;
        if (tag == "jcontrolfilmstrip")
            needed.add (stripName (*e, ".r.filmstrip", panelxml::knobLetterThreshold));
        else if (tag == "jcontrolbutton")
            needed.add (stripName (*e, ".b.filmstrip", panelxml::buttonLetterThreshold));
        else if (tag == "jcontrolhslider")
            needed.add (stripName (*e, ".h.filmstrip", panelxml::buttonLetterThreshold));
        else if (tag == "jcontrolvslider")
            needed.add (stripName (*e, ".v.filmstrip", panelxml::buttonLetterThreshold));
        const auto bg = e->getStringAttribute ("bg");
        if (bg.isNotEmpty())
        {
            needed.add (panelxml::resolveImageName (archive, tag == "jcontrolfilmstrip" ? bg + ".png" : bg));
            if (tag == "jcontrolled")
                needed.add (panelxml::resolveImageName (archive, bg.replace ("led_", "ledbg_")));
        }
        for (const auto& name : needed)
        {
            EXPECT_TRUE (archive->contains (name)) << "<" << e->getTagName() << "> needs " << name;
            if (name.endsWith (".filmstrip"))
            {
                EXPECT_TRUE (panelxml::loadFilmstrip (archive, name).isValid()) << name;
            }
        }
    }
}

TEST_P (factoryPanel, rendersAtBothZoomsWithEveryControlDrawn)
{
    const auto name = "factoryPanel_" + juce::String (GetParam().archive).upToLastOccurrenceOf (".", false, false);
    ASSERT_GE (everyFactoryModule().size(), 4u) << "the preamp, both amplifiers and the cabinet at least";
    const auto plain = panel->getBackgroundImage();
    for (float zoom : { 1.0f, 1.5f })
    {
        const auto image = snapshot (*panel, name + (zoom == 1.0f ? "_100" : "_150"), zoom);
        ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) panel->getWidth() * zoom));
        std::vector<jControl*> controls;
        panel->getControls (controls);
        for (auto* c : controls)
        {
            // Somewhere in its area the control changed the faceplate: it drew its face.
            int changed = 0;
            const auto area = c->getBounds();
            for (int y = area.getY(); y < area.getBottom(); y += 2)
                for (int x = area.getX(); x < area.getRight(); x += 2)
                {
                    const auto shown = image.getPixelAt ((int) ((float) x * zoom), (int) ((float) y * zoom));
                    if (plain.getBounds().contains (x, y) && shown != plain.getPixelAt (x, y))
                        ++changed;
                }
            EXPECT_GT (changed, 0) << "nothing drawn by the control at " << area.toString() << " at zoom " << zoom;
        }
    }
}

// A control its panel fades while another value disables it (a channel's tone while the channel's volume is at 0)
// is drawn faded at the module's defaults when that value disables it, and at full strength once the value enables
// it: the player sees which controls cannot be heard where they stand.
TEST_P (factoryPanel, aControlFadedByAnotherValueIsDrawnAsThatValueStands)
{
    for (auto* e : panelXml->getChildIterator())
    {
        const auto condition = e->getStringAttribute ("cEnablementMapName");
        if (condition.isEmpty())
            continue;
        const int enabling = e->getIntAttribute ("iEnablementRequiredValue", 1);
        std::vector<jControl*> controls;
        panel->getControls (controls);
        jControl* control = nullptr;
        for (auto* c : controls)
            if (c->getMapName (0) == e->getStringAttribute ("MapName"))
                control = c;
        ASSERT_NE (control, nullptr) << e->getStringAttribute ("MapName");
        const auto drawn = [&] {
            control->timerCallback (jControl::enablementTimerId);
            return snapshot (*panel, "factoryPanel_faded_" + e->getStringAttribute ("MapName"));
        };
        const auto before = module->getParameterValue (condition);
        const bool enabledBefore = before.isDouble() ? ((double) before > 0.0 ? 1 : 0) == enabling : (int) before == enabling;
        const auto atDefaults = drawn();
        EXPECT_EQ (! control->isShownInactive(), enabledBefore) << e->getStringAttribute ("MapName");
        // A switch that decides what a later process does stays live to the mouse while it is faded.
        if (e->getIntAttribute ("bEnablementKeepsClicks") == 1)
            EXPECT_TRUE (control->isEnabled()) << e->getStringAttribute ("MapName") << " faded must stay clickable";
        // The other state: a real value (a knob, or a switch the module answers as a number) at its bottom or half
        // way up, an integer at the other value.
        if (before.isDouble())
            module->paramToCore (condition, (enabling != 0) == enabledBefore ? 0.0 : 0.5);
        else
            module->paramToCore (condition, enabledBefore ? 1 - enabling : enabling);
        if (module->getParameterValue (condition) == before)
            continue;  // a status the module answers itself (a profile running): only its state at the defaults
        const auto turned = drawn();
        EXPECT_NE (! control->isShownInactive(), enabledBefore) << e->getStringAttribute ("MapName") << " with " << condition << " "
                                                        << module->getParameterValue (condition).toString();
        // The faded face lets the faceplate through: the control's area differs between the two.
        int apart = 0;
        const auto area = control->getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto a = atDefaults.getPixelAt (x, y), b = turned.getPixelAt (x, y);
                if (std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
                        + std::abs ((int) a.getBlue() - (int) b.getBlue()) > 24)
                    ++apart;
            }
        EXPECT_GT (apart, area.getWidth() * area.getHeight() / 20)
            << e->getStringAttribute ("MapName") << " looks the same faded and live";
        module->paramToCore (condition, before);
        control->timerCallback (jControl::enablementTimerId);
    }
}

INSTANTIATE_TEST_SUITE_P (modules, factoryPanel, ::testing::ValuesIn (everyFactoryModule()),
                          [] (const auto& info) { return readableName (info.param.archive); });
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// The panels of the GUI folder and the about folder, built with the plain panel (it answers nothing) from their
// folder alone (the about folder has no parent): every control they describe is built, every picture they name
// exists, and they render at both zooms.
struct sharedPanelCase
{
    const char* folder;  // below the data folder's "gui"
    const char* panelFile;
};

class sharedPanel : public ::testing::TestWithParam<sharedPanelCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (data.isReady()) << "the build makes the factory data folder with its GUI folder";
        const auto folder = dataFolderLocation::factory().getChildFile ("gui").getChildFile (GetParam().folder);
        archive = openSimpleArchive (folder.getFullPathName());
        ASSERT_NE (archive, nullptr) << folder.getFullPathName();
    }
    factoryDataFolder data;
    std::unique_ptr<jSimpleArchive> archive;
};

TEST_P (sharedPanel, buildsEveryControlAndRendersAtBothZooms)
{
    jControlPanel panel;
    ASSERT_TRUE (panel.loadFromXml (archive.get(), GetParam().panelFile));
    EXPECT_TRUE (panel.getLoadProblems().isEmpty()) << panel.getLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (panel.getBackgroundImage().isValid());
    auto xml = juce::parseXML (archive->readText (GetParam().panelFile));
    ASSERT_NE (xml, nullptr);
    std::vector<jControl*> controls;
    panel.getControls (controls);
    EXPECT_EQ ((int) controls.size(), xml->getNumChildElements());
    for (auto* e : xml->getChildIterator())
    {
        const auto bg = e->getStringAttribute ("bg");
        juce::StringArray pictures;
        if (e->hasTagName ("jControlMeters"))
            pictures.addArray ({ bg + "_min.png", bg + "_max.png" });
        else if (bg.isNotEmpty())
            pictures.add (bg + (e->hasTagName ("jControlFilmstrip") ? ".png" : ""));
        for (const auto& picture : pictures)
            EXPECT_TRUE (panelxml::readImage (archive.get(), picture).isValid()) << picture;
    }
    const auto name = "sharedPanel_" + juce::String (GetParam().panelFile).upToLastOccurrenceOf (".", false, false);
    for (float zoom : { 1.0f, 1.5f })
    {
        const auto image = snapshot (panel, name + (zoom == 1.0f ? "_100" : "_150"), zoom);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) panel.getWidth() * zoom));
    }
}

INSTANTIATE_TEST_SUITE_P (guiFolder, sharedPanel,
                          ::testing::Values (sharedPanelCase { "tubeforge 4", "titlegui.xml" },
                                             sharedPanelCase { "tubeforge 4", "mixerio_panel_input.xml" },
                                             sharedPanelCase { "tubeforge 4", "mixerio_panel_output.xml" },
                                             sharedPanelCase { "about", "about_tubeforge.xml" }),
                          [] (const auto& info) { return readableName (info.param.panelFile); });
} // namespace
} // namespace tubeforge::test
