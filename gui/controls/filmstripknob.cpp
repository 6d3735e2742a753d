/*
 * Shows one bound value as a frame of a filmstrip and turns drag, wheel and key movement back into
 * that value. getKnobPosition maps the value to a travel of 0..1, from which renderFace picks the
 * frames; input handlers move along the same travel and go back through positionToValueTaper. A
 * drag is driven by a timer: controlMouseDown sets the anchor and starts it, and each tick of
 * timerCallbackOther handles the movement since the last one and re-arms the timer while needed.
 * Integer entries also keep animatedValue, a fractional value in which small movements add up
 * until the next step is reached.
 */
#include "gui/controls/filmstripknob.h"

#include "gui/controls/controlfont.h"
#include "gui/controls/hittest.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
jControlFilmstrip::jControlFilmstrip()
{
    inertia = 0.69f;
    setWantsKeyboardFocus (true);
}

bool jControlFilmstrip::keyPressed (const juce::KeyPress& key)
{
    // Returning false for other keys, a disabled knob or a knob without entries leaves the key
    // press to others.
    const bool up = key.isKeyCode (juce::KeyPress::upKey), down = key.isKeyCode (juce::KeyPress::downKey);
    if ((! up && ! down) || ! isEnabled() || getNumEntries() == 0)
        return false;
    buttonDown = false;
    stopTimer (dragTimerId);
    auto& e = getEntry (0);
    // Reversal flips the direction because renderFace mirrors the picture too: with the minimum
    // below the maximum, Up turns towards the last frame either way.
    const int direction = (up ? 1 : -1) * (reversed ? -1 : 1);
    if (e.isInteger)
    {
        receiveValue (e.MapName, (int) e.value + direction);
    }
    else
    {
        const double step = key.getModifiers().isShiftDown() ? 0.01 : 0.05;
        // The step is taken in travel, not in value, so it turns the knob equally far under any
        // taper. From 0.98, Up gives 1.03, which is limited to 1.0.
        const double position = juce::jlimit (0.0, 1.0, getKnobPosition() + direction * step);
        receiveValue (e.MapName, e.fMin + positionToValueTaper (position) * (e.fMax - e.fMin));
    }
    invalidateFace();
    sayValue (true, 0);
    showValueBubble();
    return true;
}

void jControlFilmstrip::setStrip (juce::Image image, int count, juce::Image background, float scale, bool twoPart)
{
    if (twoPart)
    {
        twoPartStrip = image;
        plainStrip = {};
        // A two-part strip has to be folded with the reflection colour before it can be drawn; a
        // null currentStrip tells renderFace to do so.
        currentStrip = nullptr;
    }
    else
    {
        plainStrip = image;
        twoPartStrip = {};
        currentStrip = &plainStrip;
    }
    foldedStrip = {};
    frameCount = count;
    backgroundScale = scale;
    scaledBackground = {};
    // The control's size may not be known yet, so the picture waits here until renderFace scales
    // it. An invalid picture removes the old one.
    pendingBackground = background.isValid() ? background : juce::Image();
    invalidateFace();
}

void jControlFilmstrip::setLabels (const juce::String& top, const juce::String& bottom, double size,
                                   double horizontalScale, bool bold, juce::Colour colour, juce::Typeface::Ptr tf)
{
    topText = top;
    bottomText = bottom;
    labelSize = std::max (4.0, size);
    labelScale = horizontalScale;
    boldLabels = bold;
    labelColour = colour;
    labelTypeface = tf;
    topLabel = {};
    bottomLabel = {};
    // Without a width there is nothing to fit the text into; renderFace then makes up for the
    // missing labels.
    if (getWidth() > 0)
        renderLabels();
    invalidateFace();
}

void jControlFilmstrip::setReflectionColour (juce::Colour colour)
{
    reflection = colour;
    foldedStrip = {};
    // Only the folded picture contains the reflection colour, so a plain strip stays in use while
    // a two-part one is folded again at the next drawing.
    if (twoPartStrip.isValid())
        currentStrip = nullptr;
    invalidateFace();
}

void jControlFilmstrip::setReversed (bool r)
{
    reversed = r;
    invalidateFace();
}

int jControlFilmstrip::getMidiMappingType()
{
    if (getNumEntries() == 0)
        return midimappingtype::notMappable;
    const auto& e = getEntry (0);
    return e.isInteger || e.value.isInt() ? midimappingtype::switchType : midimappingtype::continuous;
}

double jControlFilmstrip::getKnobPosition() const
{
    const auto& e = getEntry (0);
    double p;
    if (e.isInteger)
    {
        if (e.iMax == e.iMin)
            return 0.5;
        // The ends are sorted because iMin may be the larger one and jlimit needs its limits in
        // order.
        const double lo = std::min (e.iMin, e.iMax), hi = std::max (e.iMin, e.iMax);
        const double a = juce::jlimit (lo, hi, animatedValue);
        const double r = std::nearbyint (a);
        const double span = (double) (e.iMax - e.iMin);
        // One part actual drag position and two parts nearest step make the knob cling to its
        // steps. With a range of 0..4 and animatedValue at 1.3, the result is (0.325 + 0.5) / 3 =
        // 0.275, close to the 0.25 of step 1.
        p = ((a - e.iMin) / span + 2.0 * (r - e.iMin) / span) / 3.0;
    }
    else
    {
        p = getNormalised (0);
    }
    return logTaperPosition (p, e.fLog);
}

double jControlFilmstrip::positionToValueTaper (double p) const
{
    const auto& e = getEntry (0);
    if (e.fLog < 0.01)
        return p;
    return juce::jlimit (0.0, 1.0, logTaperValue (p, e.fLog));
}

juce::Image jControlFilmstrip::renderLabel (const juce::String& text) const
{
    // The text is drawn at twice the size and scaled down for smoother edges: a 50 pixel wide knob
    // with size 12 draws into 100 x 24 and ends up with 50 x 12.
    const int w = std::max (1, 2 * getWidth());
    const int h = std::max (1, (int) std::ceil (2.0 * labelSize));
    juce::Image big (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (big);
        g.setFont (controlFont (labelTypeface, (float) (2.0 * labelSize), (float) labelScale, boldLabels));
        g.setColour (labelColour);
        g.drawFittedText (text, 0, 0, w, h, juce::Justification::centred, 1, 0.6f);
    }
    return big.rescaled (std::max (1, w / 2), std::max (1, h / 2), juce::Graphics::highResamplingQuality);
}

void jControlFilmstrip::renderLabels()
{
    topLabel = topText.isNotEmpty() ? renderLabel (topText) : juce::Image();
    bottomLabel = bottomText.isNotEmpty() ? renderLabel (bottomText) : juce::Image();
    if (scaledBackground.isValid())
        tintImage (&scaledBackground, labelColour);
}

void jControlFilmstrip::renderFace()
{
    const int W = getWidth(), H = getHeight();
    if (pendingBackground.isValid())
    {
        const int bw = std::max (1, (int) (W * backgroundScale / 100.0f));
        const int bh = std::max (1, (int) (H * backgroundScale / 100.0f));
        // The copy matters: juce::Image shares its pixels, and the tinting below would otherwise
        // recolour the caller's picture.
        scaledBackground = pendingBackground.getWidth() == bw && pendingBackground.getHeight() == bh
                               ? pendingBackground.createCopy()
                               : pendingBackground.rescaled (bw, bh, juce::Graphics::highResamplingQuality);
        if (scaledBackground.getFormat() != juce::Image::ARGB)
            scaledBackground = scaledBackground.convertedToFormat (juce::Image::ARGB);
        tintImage (&scaledBackground, labelColour);
        pendingBackground = {};
    }
    clearImageRect (&faceImage, 0, 0, -1, -1);
    // Centred, even when larger than the knob: at width 60 and a scale of 150 the picture is 90
    // wide and starts at -15.
    if (scaledBackground.isValid())
        copyImageWithOpacity (&faceImage, &scaledBackground, labelColour.getFloatAlpha(),
                              (W - scaledBackground.getWidth()) / 2, (H - scaledBackground.getHeight()) / 2,
                              scaledBackground.getWidth(), scaledBackground.getHeight());
    if ((topText.isNotEmpty() && ! topLabel.isValid()) || (bottomText.isNotEmpty() && ! bottomLabel.isValid()))
        renderLabels();
    {
        juce::Graphics g (faceImage);
        if (topLabel.isValid())
            g.drawImageAt (topLabel, W / 2 - topLabel.getWidth() / 2, 0);
        if (bottomLabel.isValid())
            g.drawImageAt (bottomLabel, W / 2 - bottomLabel.getWidth() / 2, H - bottomLabel.getHeight());
    }
    if (currentStrip == nullptr && twoPartStrip.isValid())
    {
        foldedStrip = foldImageHalves (twoPartStrip, reflection);
        currentStrip = &foldedStrip;
    }
    if (currentStrip == nullptr || frameCount <= 0)
        return;
    double p = getKnobPosition();
    if (reversed)
        p = 1.0 - p;
    // With 5 frames and p = 0.3, f is 1.2: frame 1 gets weight 0.8 and frame 2 the rest. At p = 1
    // both indices are 4. Frames are stacked downwards and found at multiples of H, so the knob
    // must be as tall as one frame.
    const float f = (float) (frameCount - 1) * (float) p;
    const int k = (int) std::floor (f);
    const int l = juce::jlimit (0, frameCount - 1, k);
    const int u = std::min (l + 1, frameCount - 1);
    const float weight = 1.0f + (float) k - f;
    blendCrossfadeOver (&faceImage, currentStrip, currentStrip, weight, 0, 0, W, H, 0, l * H, 0, u * H);
    shownFrame = l;
}

// Tests the alpha of the frame on show, so clicks on its transparent surroundings miss the knob.
// Before the first folding the two-part strip is tested instead.
bool jControlFilmstrip::hitTest (int x, int y)
{
    if (currentStrip == nullptr)
        return twoPartStrip.isValid() && alphaAt (twoPartStrip, x, y + shownFrame * getHeight()) > opaqueEnoughForClick;
    return alphaAt (*currentStrip, x, y + shownFrame * getHeight()) > opaqueEnoughForClick;
}

void jControlFilmstrip::valueChanged()
{
    const auto& e = getEntry (0);
    // During a drag animatedValue holds the fraction gathered so far; taking over the rounded
    // value here would throw it away and slow movements would never reach the next step.
    if (e.isInteger && ! isButtonDown())
        animatedValue = (int) e.value;
}

void jControlFilmstrip::controlMouseDown (const juce::MouseEvent& e)
{
    showBubbleNow();
    if (e.mods.isLeftButtonDown())
    {
        anchor = e.getPosition();
        ticksLeft = 100;
        startTimer (dragTimerId, dragTickMs);
    }
}

void jControlFilmstrip::timerCallbackOther (int id)
{
    if (id != dragTimerId)
        return;
    // The timer works as a one-shot: it is stopped first and started again below only if the drag
    // or the coasting goes on.
    stopTimer (dragTimerId);
    auto& e = getEntry (0);
    const float s = reversed ? -0.01f : 0.01f;
    float d;
    // A knob more than 2 pixels wider than tall is dragged sideways, others upwards. One pixel is
    // a hundredth of the travel.
    if (getHeight() + 2 < getWidth())
        d = s * (float) (lastMousePosition.x - anchor.x);
    else
        d = s * (float) (anchor.y - lastMousePosition.y);
    // Moving the anchor along makes each tick count only new movement.
    anchor = lastMousePosition;
    if (e.isInteger)
        d = d * 5.0f / (float) std::max (1, std::abs (e.iMax - e.iMin));
    if (shiftDown)
        d *= 0.05f;
    const float g = buttonDown ? d : 0.0f;

    double position;
    if (e.isInteger)
    {
        position = normaliseInteger (animatedValue, 0) + g;
        velocity = 0.0f;
    }
    else
    {
        const float decay = 0.9f * inertia;
        // With inertia 0.69 a held knob keeps 0.621 of its velocity per tick and adds 0.41 of the
        // movement. After release the factor is squared to about 0.386, so 0.1 falls to 0.039,
        // then 0.015.
        velocity = buttonDown ? velocity * decay + (1.1f - inertia) * g : velocity * decay * decay;
        position = getKnobPosition() + velocity;
    }

    if (e.isInteger)
    {
        animatedValue = e.iMin + position * (e.iMax - e.iMin);
        const int rounded = (int) std::nearbyint (animatedValue);
        if (rounded != (int) e.value)
        {
            receiveValue (e.MapName, rounded);
            sayValue (true, 0);
            refreshBubble();
        }
        invalidateFace();
    }
    else
    {
        const double v = positionToValueTaper (juce::jlimit (0.0, 1.0, position));
        // The old value is copied since e refers to the live entry. Comparing after receiveValue
        // means that only a value that really changed is said, not each tick of a resting mouse.
        const juce::var before = e.value;
        receiveValue (e.MapName, e.fMin + v * (e.fMax - e.fMin));
        invalidateFace();
        if (! (e.value == before))
        {
            sayValue (true, 0);
            refreshBubble();
        }
    }

    // Holding the button keeps the count at 10, which limits the coasting after release to ten
    // ticks.
    ticksLeft = buttonDown ? 10 : ticksLeft - 1;
    if (ticksLeft > 0 && buttonDown)
    {
        startTimer (dragTimerId, dragTickMs);
        return;
    }
    if (e.isInteger)
    {
        velocity = 0.0f;
        // Once released, an integer knob drops its leftover fraction and settles on its step.
        animatedValue = (int) e.value;
        invalidateFace();
    }
    if (ticksLeft <= 0 || std::abs (velocity) < 0.001f)
        velocity = 0.0f;
    else
        startTimer (dragTimerId, dragTickMs);
}

void jControlFilmstrip::controlMouseDoubleClick (const juce::MouseEvent&)
{
    auto& e = getEntry (0);
    if (e.isInteger)
        return;
    // The clicks themselves started a drag; ending it and its velocity keeps a later tick from
    // moving the knob off the middle.
    buttonDown = false;
    stopTimer (dragTimerId);
    velocity = 0.0f;
    // Half of the travel, not of the value range: the two differ as soon as the entry has a taper.
    const double p = positionToValueTaper (0.5);
    receiveValue (e.MapName, e.fMin + p * (e.fMax - e.fMin));
    sayValue (true, 0);
    showValueBubble();
}

juce::String jControlFilmstrip::getShownName()
{
    if (topText.trim().isNotEmpty())
        return topText.trim();
    if (bottomText.trim().isNotEmpty())
        return bottomText.trim();
    return jControl::getShownName();
}

void jControlFilmstrip::controlMouseWheel (const juce::MouseEvent& event, float, float dy)
{
    buttonDown = false;
    stopTimer (dragTimerId);
    if (reversed)
        dy = -dy;
    auto& e = getEntry (0);
    if (e.isInteger)
    {
        // An integer entry moves one step per wheel event however large dy is; a continuous one
        // moves in proportion, so dy = 0.5 turns it by 0.165 of its travel.
        const int v = (int) e.value + (dy > 0 ? 1 : (dy < 0 ? -1 : 0));
        receiveValue (e.MapName, v);
    }
    else
    {
        const double position = getKnobPosition() + dy * (event.mods.isShiftDown() ? 0.05 : 0.33);
        const double v = positionToValueTaper (juce::jlimit (0.0, 1.0, position));
        receiveValue (e.MapName, e.fMin + v * (e.fMax - e.fMin));
        invalidateFace();
    }
    sayValue (true, 0);
    showValueBubble();
}

// Averages four points at a quarter and three quarters of the knob's area. A point outside the
// picture counts as black but is still divided by 4: three points of 200 and one outside give 150.
// Without a picture the result is transparent.
juce::Colour jControlFilmstrip::reflectionColour (const juce::Image& bg, int x, int y, int w, int h)
{
    if (! bg.isValid())
        return juce::Colour (0x00000000);
    int r = 0, g = 0, b = 0;
    for (const auto fy : { 0.25, 0.75 })
        for (const auto fx : { 0.25, 0.75 })
        {
            const int px = (int) (x + fx * w), py = (int) (y + fy * h);
            juce::Colour c (0x00000000);
            if (px >= 0 && py >= 0 && px < bg.getWidth() && py < bg.getHeight())
                c = bg.getPixelAt (px, py);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    return juce::Colour ((juce::uint8) (r / 4), (juce::uint8) (g / 4), (juce::uint8) (b / 4), (juce::uint8) 255);
}

jControl* jControlFilmstrip::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    auto* knob = new jControlFilmstrip();
    // This comes before the settings and before getEntry below, which reads the entry bound from
    // the XML.
    panel.addControlFromXml (knob, &e);
    const auto top = readString (e, "cTopLabel"), bottom = readString (e, "cBottomLabel");
    const double size = readDouble (e, "fLabelSize", 12.0), scale = readDouble (e, "fLabelSizeHorizScale", 1.0);
    const auto colour = readColour (e, "colLabel", "0xff000000");
    const auto typeface = panel.loadTypeface (readString (e, "typeface"), archive);
    const bool bold = readBool (e, "bUseInfo1", false);
    knob->bFloatTooltipIsLog = readBool (e, "bFloatTooltipIsLog", true);
    knob->setLabels (top, bottom, size, scale, bold, colour, typeface);
    knob->setReversed (readBool (e, "bUseInfo3", false));
    auto bgName = readString (e, "bg");
    juce::Image background;
    if (bgName.isNotEmpty())
    {
        if (! bgName.endsWithIgnoreCase (".png"))
            bgName += ".png";
        background = readImage (archive, bgName);
    }
    const float bgScale = (float) readDouble (e, "bgscale", 100.0);
    const auto base = readString (e, "filmstrip_p");
    if (base.isEmpty())
    {
        panel.giveUp (knob);
        return nullptr;
    }
    auto strip = loadFilmstrip (archive, base + positionLetter (panel.getWidth(), place.x, place.cx, knobLetterThreshold)
                                             + ".r.filmstrip");
    if (! strip.isValid())
    {
        panel.giveUp (knob);
        return nullptr;
    }
    knob->setStrip (strip.image, strip.frameCount, background, bgScale, strip.isTwoPart());
    // Samples the panel's picture, so that has to be set before its knobs are built.
    knob->setReflectionColour (reflectionColour (panel.getBackgroundImage(), place.x, place.y, strip.frameWidth, strip.frameHeight));
    knob->setBounds (place.boundsOr (strip.frameWidth, strip.frameHeight));
    const auto& entry = knob->getEntry (0);
    // Integer positions are computed from animatedValue, so it has to start at the bound value for
    // the first drawing to show the right step.
    if (entry.isInteger)
        knob->animatedValue = (int) entry.value;
    return knob;
}
} // namespace tubeforge
