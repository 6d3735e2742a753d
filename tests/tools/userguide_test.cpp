// The user guide as the build typesets it: a section for every factory module, with a picture of its panel and
// what each of its controls does, and the chapters a newcomer looks for; groff typesets it without a complaint.

#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
TEST (userGuide, hasASectionWithAPictureForEveryFactoryModuleAndTypesetsCleanly)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName() << " is not built";
    const juce::File source (TUBEFORGE_TEST_SOURCE_ROOT), binary (TUBEFORGE_TEST_BINARY_ROOT);
    const auto images = binary.getChildFile ("content/userguide");
    test::temporaryFolder here;
    const auto chapter = here.file ("modules.ms");
    int code = -1;
    const auto written = test::runProgram ({ test::cliBinary().getFullPathName(), "module-guide",
                                             source.getChildFile ("content/modules").getFullPathName(), chapter.getFullPathName() },
                                           code);
    ASSERT_EQ (code, 0) << written;
    juce::StringArray lines;
    lines.addLines (chapter.loadFileAsString());

    int modules = 0;
    for (const auto& folder : source.getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false))
    {
        const auto meta = parseXml (folder.getChildFile ("meta.xml").loadFileAsString());
        ASSERT_NE (meta, nullptr) << folder.getFullPathName();
        const auto name = meta->getStringAttribute ("name");
        ++modules;
        const int heading = lines.indexOf (name);
        ASSERT_GT (heading, 0) << name << " has no section";
        EXPECT_EQ (lines[heading - 1], ".NH 3") << name;
        juce::String picture;
        int controls = 0;
        for (int i = heading + 1; i < lines.size() && ! lines[i].startsWith (".NH"); ++i)
        {
            if (lines[i].startsWith (".PIC "))
                picture = lines[i].fromFirstOccurrenceOf (".PIC ", false, false).upToFirstOccurrenceOf (" ", false, false);
            if (lines[i].startsWith (".IP "))
            {
                ++controls;
                // Every control is described: more than its range ("From 0 to 10.") or nothing.
                const auto text = lines[i + 1];
                const auto bounds = text.fromFirstOccurrenceOf ("From ", false, false).dropLastCharacters (1);
                const bool rangeOnly = text.startsWith ("From ") && text.endsWithChar ('.') && bounds.contains (" to ")
                                       && bounds.removeCharacters ("0123456789.- ").replace ("to", "").isEmpty();
                EXPECT_FALSE (rangeOnly || text == "\\&") << name << ": " << lines[i] << " has no description (\"" << text << "\")";
            }
        }
        EXPECT_TRUE (picture.isNotEmpty()) << name << "'s section has no picture of its panel";
        EXPECT_TRUE (images.getChildFile (picture).existsAsFile()) << name << ": " << images.getChildFile (picture).getFullPathName();
        // A panel with controls besides its power switch.
        const auto panels = folder.getChildFile ("gui_rack.xml").loadFileAsString() + folder.getChildFile ("gui_pedal.xml").loadFileAsString();
        const bool hasControls = panels.replace ("MapName=\"MODULE_ENABLE\"", "").contains ("MapName=");
        if (hasControls)
            EXPECT_GT (controls, 0) << name << "'s section says nothing of its controls";
        else
            EXPECT_EQ (controls, 0) << name;
    }
    EXPECT_GE (modules, 29);

    // The chapters a newcomer looks for, the modules' among them.
    const auto guide = source.getChildFile ("content/userguide/userguide.ms").loadFileAsString();
    EXPECT_TRUE (guide.contains ("\n.so \\*[modules]\n")) << "the guide leaves out the chapter on the modules";
    for (const char* chapter : { "The factory modules", "Presets", "MIDI learn and live mode", "Tone matching",
                                 "The schematic page", "The stand-alone program: JACK, ALSA and latency", "Installing and the plug-ins",
                                 "The command line", "When something goes wrong" })
        EXPECT_TRUE (guide.contains (juce::String (".NH\n") + chapter)) << "no chapter \"" << chapter << "\"";

    // Typeset as the build does: a PDF, and no warning from groff (a missing picture, a broken request).
    const auto pdf = here.file ("guide.pdf"), errors = here.file ("groff.txt");
    const auto command = "groff -ms -Tpdf -ww -dimages='" + images.getFullPathName() + "' -dmodules='" + chapter.getFullPathName()
                         + "' '" + source.getChildFile ("content/userguide/userguide.ms").getFullPathName() + "' > '"
                         + pdf.getFullPathName() + "' 2> '" + errors.getFullPathName() + "'";
    test::runProgram ({ "sh", "-c", command }, code);
    EXPECT_EQ (code, 0) << errors.loadFileAsString();
    EXPECT_EQ (errors.loadFileAsString(), "");
    EXPECT_GT (pdf.getSize(), 100000) << "the pictures are missing from the typeset guide";
    EXPECT_TRUE (pdf.loadFileAsString().startsWith ("%PDF"));
}
} // namespace
} // namespace tubeforge
