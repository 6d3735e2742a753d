/*
 * Composes three lines of text about the build and draws them into the control's face image. lines
 * gathers the text from compile-time values and the running system, renderFace scales it to the
 * control's height, and buildBuildInfo creates the control from a panel element.
 */
#include "gui/kinds/buildinfo.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/notifier.h"

namespace tubeforge
{
namespace
{
// The number of this build of the program.
constexpr int buildNumber = 400;

// The build's date as yy.mm.dd, from the compiler's date text ("Dec 18 2026").
juce::String buildDate()
{
    const juce::StringArray parts = juce::StringArray::fromTokens (__DATE__, " ", "");
    const juce::String months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Each month takes three letters, so its position divided by 3 counts from 0: "Dec" is found
    // at 33, and 33 / 3 + 1 = 12.
    const int month = months.indexOf (parts[0]) / 3 + 1;
    return parts[2].getLastCharacters (2) + "." + juce::String (month).paddedLeft ('0', 2) + "."
           + parts[1].paddedLeft ('0', 2);
}

juce::String buildYear()
{
    return juce::StringArray::fromTokens (__DATE__, " ", "")[2];
}
} // namespace

juce::StringArray jControlBuildInfo::lines()
{
#ifdef NDEBUG
    const juce::String kind = ", Release build";
#else
    const juce::String kind = ", Debug build";
#endif
    return { juce::String (jNotifier::programTitle) + ", " + buildYear() + " by the Tubeforge developers",
             juce::SystemStats::getJUCEVersion() + kind + " on Linux (" + juce::SystemStats::getOperatingSystemName()
                 + ")",
             juce::String (sizeof (void*) * 8) + " bit build, Build date: " + buildDate()
                 + ", Build number: " + juce::String (buildNumber) };
}

// The frame is drawn before the height test, so a control 20 units high or less shows the frame
// without text. The text uses the same half-transparent colour.
void jControlBuildInfo::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    juce::Graphics g (faceImage);
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (0.5f));
    g.drawRoundedRectangle (5.0f, 5.0f, (float) getWidth() - 10.0f, (float) getHeight() - 10.0f, 1.0f, 1.0f);
    // Three lines share the height less 10 at top and bottom; dividing by 3.1 leaves a little room
    // under the last. A height of 82 gives 62 / 3.1 = 20, with baselines at 30, 50 and 70.
    const float h = ((float) getHeight() - 20.0f) / 3.1f;
    if (h <= 0.0f)
        return;
    g.setFont (juce::Font (h));
    const auto text = lines();
    for (int i = 0; i < 3; ++i)
        g.drawSingleLineText (text[i], 10, 10 + (i + 1) * (int) h);
}

jControl* buildBuildInfo (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlBuildInfo();
    panel.addControlFromXml (control, &element);
    // Absent attributes count as 0, so an element without cx or cy gives a control with no area.
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 0), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
