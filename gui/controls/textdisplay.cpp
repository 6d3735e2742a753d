/*
 * Renders a value as a line of text over a cached background and passes clicks on as a command.
 * The setters change the content or drop the cache, resized() rebuilds the background when there
 * is none, and renderFace() combines it with the fitted text. getShownText() picks the text from
 * the list or the value and shortens it; the hover bubble uses the longer library form of the same
 * shortening.
 */
#include "gui/controls/textdisplay.h"

#include "gui/controls/controlfont.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// The text before the last occurrence of an ending (any case); unchanged without it.
juce::String cutBeforeLast (const juce::String& text, const juce::String& ending)
{
    // Whatever follows the ending goes too: "a.wav (2)" becomes "a".
    const int at = text.lastIndexOfIgnoreCase (ending);
    return at < 0 ? text : text.substring (0, at);
}

juce::String withoutAudioEnding (juce::String text)
{
    // The endings are cut one after another, so "x.wav.ogg" ends up as "x".
    for (const auto* ending : { ".ogg", ".opus", ".wav" })
        text = cutBeforeLast (text, ending);
    return text;
}
} // namespace

juce::String shortenFileName (const juce::String& path, bool libraryForm)
{
    auto text = path.replaceCharacter ('\\', '/');
    juce::String result;
    // The last archive in the path counts. "C:\ir\cabs.sa\Green 4x12.wav" splits into
    // "C:/ir/cabs", reduced to "cabs", and "Green 4x12". Without a slash before the archive name
    // the search gives -1, and adding 1 keeps the whole name.
    const int at = text.lastIndexOfIgnoreCase (".sa/");
    if (at >= 0)
    {
        auto archive = text.substring (0, at);
        archive = archive.substring (archive.lastIndexOfChar ('/') + 1);
        const auto rest = withoutAudioEnding (text.substring (at + 4));
        result = libraryForm ? rest + "^Part of the \"" + archive + "\" library." : archive + ": " + rest;
    }
    else
    {
        // Outside an archive the folders stay: "dir/a.wav" becomes "dir/a".
        result = withoutAudioEnding (text);
    }
    // A caret separates title from explanation, and the short form keeps just the title. Text
    // without a caret passes unchanged.
    if (! libraryForm)
        result = result.upToFirstOccurrenceOf ("^", false, false);
    return result;
}

jControlTextDisplay::jControlTextDisplay()
{
    getEntry (0).value = "Please wait...";
}

void jControlTextDisplay::setBackgroundImage (juce::Image image)
{
    backgroundImage = image;
    cachedBackground.reset();
}

void jControlTextDisplay::setCentred (bool centred)
{
    bCentreText = centred;
    resized();
}

void jControlTextDisplay::setFont (juce::Colour colour, double size, juce::Typeface::Ptr tf, float scale, bool b)
{
    textColour = colour;
    fontSize = size;
    typeface = tf;
    horizontalScale = scale;
    bold = b;
    font = controlFont (typeface, (float) fontSize, horizontalScale, bold);
    invalidateFace();
}

void jControlTextDisplay::setBackgroundAmount (double amount)
{
    // resized() builds a background only when none is cached, so the old one must go first for the
    // new amount to take effect.
    backgroundAmount = amount;
    cachedBackground.reset();
    resized();
}

void jControlTextDisplay::setCommand (const juce::String& c, bool doubleClick)
{
    command = c;
    doubleClickCommand = doubleClick;
}

void jControlTextDisplay::setTextList (const juce::StringArray& list)
{
    texts = list;
    auto& e = getEntry (0);
    e.isInteger = true;
    e.iMin = 0;
    e.iMax = texts.size() - 1;
    // An integer value is what makes getShownText() look in the list, so the first entry shows
    // until another value arrives.
    e.value = 0;
    invalidateFace();
}

juce::String jControlTextDisplay::getShownText() const
{
    const auto& v = getEntry (0).value;
    juce::String text;
    // Only an integer picks from the list, and an index outside it shows "...". Other values
    // appear as their own text even when there is a list.
    if (v.isInt() && ! texts.isEmpty())
    {
        const int i = (int) v;
        text = i >= 0 && i < texts.size() ? texts[i] : juce::String ("...");
    }
    else
    {
        text = v.toString();
    }
    return shortenFileName (text, false);
}

void jControlTextDisplay::resized()
{
    if (cachedBackground == nullptr && getWidth() > 0 && getHeight() > 0)
    {
        if (backgroundImage.isValid())
        {
            cachedBackground = std::make_unique<juce::Image> (
                backgroundImage.rescaled (getWidth(), getHeight(), juce::Graphics::mediumResamplingQuality)
                    .convertedToFormat (juce::Image::ARGB));
            generatedBackground = false;
        }
        else
        {
            updateGlassImage (this, cachedBackground, getWidth(), getHeight(), (float) backgroundAmount, 1.0f);
            generatedBackground = true;
        }
    }
    faceDirty = true;
    jControl::resized();
}

void jControlTextDisplay::renderFace()
{
    // A cached background of another size survives resized(), so it is dropped here and rebuilt
    // before drawing.
    if (cachedBackground != nullptr
        && (cachedBackground->getWidth() != getWidth() || cachedBackground->getHeight() != getHeight()))
    {
        cachedBackground.reset();
        resized();
    }
    const int W = getWidth(), H = getHeight();
    if (cachedBackground != nullptr && cachedBackground->isValid())
    {
        if (generatedBackground)
            fillImageWithColour (&faceImage, juce::Colour (0xaa000000));
        else
            clearImageRect (&faceImage, 0, 0, -1, -1);
        blendImageOver (&faceImage, cachedBackground.get(), 0, 0, W, H);
    }
    else
    {
        clearImageRect (&faceImage, 0, 0, -1, -1);
        juce::Graphics g (faceImage);
        g.setColour (juce::Colour (0xff0000ff));
        g.drawRect (0, 0, W, H, 1);
    }
    const auto text = getShownText();
    juce::Graphics g (faceImage);
    // Works on a copy, so that squeezing one long text does not narrow the next.
    auto f = font;
    const float d = f.getStringWidthFloat (text);
    const float a = (float) W - 12.0f;
    float s = 1.0f;
    // Squeezing stops at about 91 percent. With W = 112 there is room for 100: a text 105 wide is
    // squeezed to fit, while one 120 wide still takes 109 and gets the fade below.
    if (d > a)
        s = std::max (a / d, 0.9090909f);
    if (d * s > a)
    {
        // The mask hides the first 6 pixels and fades in up to x = 20. It clips all later drawing
        // through g, so the background has to be finished by now.
        juce::Image mask (juce::Image::SingleChannel, std::max (1, W), std::max (1, H), true);
        {
            juce::Graphics mg (mask);
            mg.setGradientFill (juce::ColourGradient (juce::Colour (0x44ffffff), 6.0f, 0.0f, juce::Colours::white,
                                                      20.0f, 0.0f, false));
            mg.fillRect (6, 0, std::max (0, W - 6), H);
        }
        g.reduceClipRegion (mask, {});
    }
    // withHorizontalScale() replaces the font's scale instead of multiplying it, so the configured
    // scale has to be included.
    if (s < 0.99f)
        f = f.withHorizontalScale (s * horizontalScale);
    const float shownWidth = f.getStringWidthFloat (text);
    g.setFont (f);
    g.setColour (textColour);
    if (bCentreText)
        g.drawText (text, 2, 0, W - 4, H, juce::Justification::centred, false);
    else
        g.drawText (text, juce::Rectangle<float> ((float) W - shownWidth - 6.0f, 0.0f, shownWidth + 1.0f, (float) H),
                    juce::Justification::centredRight, false);
}

void jControlTextDisplay::controlMouseMove (const juce::MouseEvent&)
{
    // A button shows its caption from the text list, which says all there is; the bubble is for shown values such as
    // file names.
    const auto& v = getEntry (0).value;
    auto tip = v.isInt() && ! texts.isEmpty() ? juce::String() : shortenFileName (v.toString(), true);
    // The hint is added only to an existing tip, so list captions get no bubble text even when a
    // command is set.
    if (tip.isNotEmpty() && command.isNotEmpty())
        tip += doubleClickCommand ? "^Double click for more" : "^Click for more";
    tipformat = tip;
    showValueBubble();
}

void jControlTextDisplay::controlMouseDown (const juce::MouseEvent&)
{
    // A double click also delivers mouse-down events, so this handler leaves double-click commands
    // to the other one; otherwise they would be said more than once.
    if (command.isNotEmpty() && ! doubleClickCommand && listener != nullptr)
        listener->say ("jControl", command);
    pollNow();
}

void jControlTextDisplay::controlMouseDoubleClick (const juce::MouseEvent&)
{
    if (command.isNotEmpty() && doubleClickCommand && listener != nullptr)
        listener->say ("jControl", command);
}

jControl* jControlTextDisplay::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    auto* display = new jControlTextDisplay();
    panel.addControlFromXml (display, &e);
    const double size = readDouble (e, "fLabelSize", 12.0);
    const auto colour = readColour (e, "colLabel", "0xff000000");
    const auto typeface = panel.loadTypeface (readString (e, "typeface"), archive);
    const auto scale = (float) readDouble (e, "fAmount", 1.0);
    const bool bold = readBool (e, "bUseInfo1", true);
    const bool centred = readBool (e, "bUseInfo3", false);
    // The amount is set before the bounds so that the pane built for the final size already uses
    // it.
    display->setBackgroundAmount (readDouble (e, "fAmount2", 1.0));
    display->setBounds (place.boundsOr (0, 0));
    display->setCentred (centred);
    display->setFont (colour, size, typeface, scale, bold);
    juce::StringArray lines;
    lines.addLines (readString (e, "textDisplay"));
    // An empty attribute must give an empty list; a single blank entry would make integer values
    // look up the list instead of showing as numbers.
    if (readString (e, "textDisplay").isEmpty())
        lines.clear();
    display->setTextList (lines);
    display->setCommand (readString (e, "MapName2nd"), readBool (e, "bToggle", true));
    return display;
}
} // namespace tubeforge
