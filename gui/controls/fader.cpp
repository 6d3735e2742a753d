#include "gui/controls/fader.h"

#include "gui/controls/controlfont.h"
#include "gui/controls/hittest.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
std::function<juce::MemoryBlock (const juce::String& name)> jControlHSlider::defaultStripSource = [] (const juce::String& name) {
    juce::MemoryBlock bytes;
    if (auto* archive = guiArchive())
        if (auto stream = archive->createInputStream (name))
            stream->readIntoMemoryBlock (bytes);
    return bytes;
};

jControlHSlider::jControlHSlider() : jControlHSlider (true) {}

jControlHSlider::jControlHSlider (bool isHorizontal) : horizontal (isHorizontal) {}

void jControlHSlider::setStrip (juce::Image image, int count, int w, int h)
{
    strip = image;
    frameCount = count;
    frameWidth = w;
    frameHeight = h;
}

void jControlHSlider::setLabel (const juce::String& text, float size, juce::Colour colour, juce::Typeface::Ptr tf)
{
    labelText = text;
    labelSize = size;
    labelColour = colour;
    labelTypeface = tf;
    hasLabel = text.isNotEmpty();
    labelHeight = hasLabel ? (int) size : 0;
    travel = horizontal ? getWidth() - frameWidth : getHeight() - frameHeight;
    invalidateFace();
}

double jControlHSlider::getCapPosition() const
{
    const auto& e = getEntry (0);
    return logTaperPosition (getNormalisedUnclamped (0), e.fLog);
}

void jControlHSlider::resized()
{
    if (! strip.isValid() && defaultStripSource)
    {
        const auto strip0 = panelxml::decodeFilmstrip (
            defaultStripSource (horizontal ? "horizdefaultfader_E.h.filmstrip" : "vertdefaultfader_E.v.filmstrip"));
        if (strip0.isValid())
            setStrip (strip0.image, strip0.frameCount, strip0.frameWidth, strip0.frameHeight);
    }
    if (horizontal)
    {
        if (frameHeight > 0 && frameHeight != getHeight())
        {
            setSize (getWidth(), frameHeight);
            return;
        }
        hasLabel = labelText.isNotEmpty();
        labelHeight = hasLabel ? (int) labelSize : 0;
        travel = getWidth() - frameWidth;
    }
    else
    {
        if (frameWidth > 0 && frameWidth != getWidth())
        {
            setSize (frameWidth, getHeight());
            return;
        }
        travel = getHeight() - frameHeight;
    }
    faceDirty = true;
    jControl::resized();
}

void jControlHSlider::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    const auto& e = getEntry (0);
    if (horizontal && hasLabel)
    {
        juce::Graphics g (faceImage);
        g.setFont (controlFont (labelTypeface, labelSize));
        g.setColour (labelColour);
        const double v = e.value.isDouble() || e.value.isInt() ? (double) e.value : 0.0;
        g.drawText (labelText.replace ("%1", juce::String (v, 2)), 0, 0, getWidth(), labelHeight,
                    juce::Justification::bottomLeft, false);
    }
    if (! strip.isValid() || frameCount <= 0)
        return;
    {
        juce::Graphics g (faceImage);
        g.setColour (juce::Colour (0x99000000));
        g.drawLine ((float) (frameWidth / 2), (float) (frameHeight / 2), (float) (getWidth() - frameWidth / 2),
                    (float) (getHeight() - frameHeight / 2), 1.0f);
    }
    const double p = getCapPosition();
    const double s = horizontal ? 1.0 : std::min (1.0, travel / 70.0);
    const float f = (float) ((frameCount - 1) * p * s);
    const int k = (int) std::floor (f);
    const int l = juce::jlimit (0, frameCount - 1, k);
    const int u = std::min (l + 1, frameCount - 1);
    const float weight = 1.0f + (float) k - f;
    const int o = (int) (p * travel);
    blendCrossfadeOver (&faceImage, &strip, &strip, weight, horizontal ? o : 0, horizontal ? 0 : o, frameWidth,
                        frameHeight, 0, l * frameHeight, 0, u * frameHeight);
    shownFrame = l;
}

bool jControlHSlider::hitTest (int x, int y)
{
    if (! strip.isValid())
        return false;
    const int offset = (int) (getCapPosition() * travel);
    if (horizontal)
        return alphaAt (strip, x - offset, y + shownFrame * frameHeight) > opaqueEnoughForClick;
    return alphaAt (strip, x, y + shownFrame * frameHeight - offset) > opaqueEnoughForClick;
}

void jControlHSlider::controlMouseDown (const juce::MouseEvent& e)
{
    anchor = e.getPosition();
}

void jControlHSlider::setPosition (double position)
{
    auto& e = getEntry (0);
    const double v = e.fLog >= 0.01 ? juce::jlimit (0.0, 1.0, logTaperValue (position, e.fLog)) : position;
    receiveValue (e.MapName, e.fMin + v * (e.fMax - e.fMin));
    invalidateFace();
    sayValue (true, 0);
}

void jControlHSlider::controlMouseDrag (const juce::MouseEvent& e)
{
    double delta = horizontal ? e.x - anchor.x : e.y - anchor.y;
    anchor = e.getPosition();
    if (e.mods.isShiftDown())
        delta *= 0.05;
    if (travel <= 0)
        return; // a fader exactly as long as its cap cannot move
    setPosition (juce::jlimit (0.0, 1.0, (delta + getCapPosition() * travel) / travel));
}

void jControlHSlider::controlMouseDoubleClick (const juce::MouseEvent&)
{
    buttonDown = false;
    setPosition (0.5);
}

jControl* jControlHSlider::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e,
                                  jControlHSlider* fader)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    panel.addControlFromXml (fader, &e);
    const auto base = readString (e, "filmstrip_p");
    if (base.isEmpty())
    {
        panel.giveUp (fader);
        return nullptr;
    }
    const auto name = base + positionLetter (panel.getWidth(), place.x, place.cx, buttonLetterThreshold)
                      + (fader->horizontal ? ".h.filmstrip" : ".v.filmstrip");
    auto strip = loadFilmstrip (archive, name);
    if (! strip.isValid())
    {
        panel.giveUp (fader);
        return nullptr;
    }
    fader->setStrip (strip.image, strip.frameCount, strip.frameWidth, strip.frameHeight);
    const auto text = readString (e, "cTopLabel");
    const auto size = (float) readDouble (e, "fLabelSize", 12.0);
    const auto colour = readColour (e, "colLabel", "0xff000000");
    juce::Typeface::Ptr typeface;
    if (fader->horizontal)
        typeface = panel.loadTypeface (readString (e, "typeface"), archive);
    fader->setLabel (text, size, colour, typeface);
    fader->setBounds (place.boundsOr (strip.frameWidth, strip.frameHeight));
    return fader;
}

jControl* jControlHSlider::buildHorizontal (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    return build (panel, archive, e, new jControlHSlider());
}

jControl* jControlHSlider::buildVertical (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    return build (panel, archive, e, new jControlVSlider());
}
} // namespace tubeforge
