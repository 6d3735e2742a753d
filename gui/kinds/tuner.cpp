/*
 * Shows a detected pitch against the strings of a tuning, as a row of circles on a line with a dot
 * moving along it. A timer polls the listener; a new reference pitch rebuilds the note table, and
 * a new reference or tuning derives the strings again. Drawing then works from this stored state
 * alone: matchedString finds the circle, inTuneString lights it, and dotPosition turns the
 * frequency into a place. Circles and dot share the measures of layOut, so they line up.
 */
#include "gui/kinds/tuner.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
namespace
{
constexpr double window = 1.029;     // about half a semitone
constexpr double outerWindow = 1.058; // about a semitone
} // namespace

jControlTunerUI::jControlTunerUI()
{
    // Room for 8 octaves of 12 notes, at 0 to 95, and the two fixed frequencies at 96 and 97.
    notes.resize (98);
}

void jControlTunerUI::startPolling()
{
    startTimer (pollTimer, 100);
    invalidateFace();
}

void jControlTunerUI::buildNoteTable()
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int octave = 0; octave < 8; ++octave)
        for (int k = 0; k < 12; ++k)
        {
            const int j = 12 * octave + k;
            // Equal temperament, counted from the A three semitones below C0, which is the
            // reference divided by 32. A4 has j = 57, so the factor is 2 to the power 60 / 12 = 32
            // and the result is the reference itself. With a reference of 440, C0 comes to about
            // 16.35.
            notes[(size_t) j] = { reference / 32.0 * std::pow (1.0594630943592953, (double) (j + 3)),
                                  juce::String (names[k]) + juce::String (octave) };
        }
    // These two do not follow the reference pitch. A tuning can name them like notes.
    notes[96] = { 50.0, "50Hz" };
    notes[97] = { 60.0, "60Hz" };
}

void jControlTunerUI::deriveStrings()
{
    strings.clear();
    // Only what follows the colon counts: "Standard: E2 A2 D3" gives three strings. Without a
    // colon the list stays empty, and the face shows no circles.
    const int colon = tuning.indexOfChar (':');
    if (colon < 0)
        return;
    juce::StringArray tokens;
    tokens.addTokens (tuning.substring (colon + 1), " \t\r\n", "\"");
    tokens.removeEmptyStrings();
    for (auto token : tokens)
    {
        // A token that names no note is dropped. The others keep their order, which becomes the
        // order of the circles from left to right, and a repeated note gives a circle each time.
        token = token.unquoted();
        for (const auto& note : notes)
            if (note.name.equalsIgnoreCase (token))
                strings.push_back (note);
    }
}

void jControlTunerUI::pollOnce()
{
    // Without a listener there is nobody to ask, and the last state stays as it is.
    if (listener == nullptr)
        return;
    const double ref = (double) listener->ask ("jControl", "a_reference", {}, {});
    if (ref != reference)
    {
        // The order matters: the table is computed from the reference, and the strings hold copies
        // of its frequencies, so they must be derived again after it.
        reference = ref;
        buildNoteTable();
        deriveStrings();
    }
    const auto text = listener->ask ("jControl", "tuner_standard", {}, {}).toString();
    if (text != tuning)
    {
        tuning = text;
        deriveStrings();
    }
    detected = (double) listener->ask ("jControl", "tuner_frequency", {}, {});
    cents = (double) listener->ask ("jControl", "tuner_cents", {}, {});
    // Rounding a value that is not finite has no defined result, and offsetText rounds the cents.
    if (! std::isfinite (cents))
        cents = 0.0;
    // Kept within 0 to 1 because drawing takes its square root and uses that as opacity and as a
    // colour mix.
    lock = juce::jlimit (0.0, 1.0, (double) listener->ask ("jControl", "tuner_lock", {}, {}));
    invalidateFace();
}

void jControlTunerUI::timerCallbackOther (int id)
{
    if (id == pollTimer)
        pollOnce();
}

int jControlTunerUI::matchedString() const
{
    // Stays -1 when no string is near. A string at 110 Hz takes in about 106.9 to 113.2. Strings a
    // semitone apart do not overlap, as 1.029 squared is just below the semitone's 1.0595; where
    // closer ones do, the last wins.
    int matched = -1;
    for (size_t i = 0; i < strings.size(); ++i)
        if (detected >= strings[i].frequency / window && detected <= strings[i].frequency * window)
            matched = (int) i;
    return matched;
}

int jControlTunerUI::inTuneString() const
{
    const int matched = matchedString();
    // Either the matched string or -1, never another string: the pitch must be near a string and
    // the cents within the limit.
    return matched >= 0 && std::abs (cents) <= inTuneCents ? matched : -1;
}

juce::String jControlTunerUI::offsetText() const
{
    if (matchedString() < 0 || inTuneString() >= 0)
        return {};
    const int c = (int) std::lround (cents);
    // Negative numbers bring their own sign, so only the plus is added: 12.4 gives "+12" and -7.6
    // gives "-8".
    return c > 0 ? "+" + juce::String (c) : juce::String (c);
}

jControlTunerUI::layout jControlTunerUI::layOut (int width, int height) const
{
    const int n = (int) strings.size();
    layout l;
    if (n == 0)
        return l;
    // The circles are as large as the height less 14 allows, unless gaps of at least 10 need the
    // width. Six strings on 400 by 60 give min (46, 330 / 6 = 55) = 46, and then gaps of (400 -
    // 276) / 7 = 17. The check above avoids dividing by zero strings.
    l.diameter = juce::jmin (height - 14, (width - 10 * (n + 1)) / n);
    l.gap = (width - n * l.diameter) / (n + 1);
    return l;
}

float jControlTunerUI::dotPosition (int width, int height) const
{
    const auto l = layOut (width, height);
    const int n = (int) strings.size();
    if (n == 0)
        return 0.0f;
    // Pairs of frequency and x, joined by straight lines. A string's window spans just its circle:
    // with 110 Hz in a circle from 20 to 60, 110 lies at 40, 113.19 at 60, and 111.6 at about 50.
    // The stretches between circles cover the pitches between windows.
    std::vector<std::pair<double, double>> table;
    table.emplace_back (strings.front().frequency / outerWindow, 6.0);
    for (int i = 0; i < n; ++i)
    {
        const double f = strings[(size_t) i].frequency, left = l.left (i);
        table.emplace_back (f / window, left);
        table.emplace_back (f, left + l.diameter / 2);
        table.emplace_back (f * window, left + l.diameter);
    }
    table.emplace_back (strings.back().frequency * outerWindow, width - 6.0);
    // A tuning may run from high to low as well. The two ends decide the direction, and before
    // turns its comparison round to suit.
    const bool rising = table.front().first < table.back().first;
    auto before = [rising] (double a, double b) { return rising ? a <= b : a >= b; };
    // Pitches beyond either end stop 6 pixels from the edge, so the dot stays in view.
    if (before (detected, table.front().first))
        return (float) table.front().second;
    if (before (table.back().first, detected))
        return (float) table.back().second;
    for (size_t k = 1; k < table.size(); ++k)
        if (before (detected, table[k].first))
        {
            const auto& [f0, x0] = table[k - 1];
            const auto& [f1, x1] = table[k];
            // Two entries of equal frequency would divide by zero, so the right-hand place is
            // taken.
            return (float) (f1 == f0 ? x1 : x0 + (detected - f0) / (f1 - f0) * (x1 - x0));
        }
    // Reached only by a frequency for which each comparison fails, such as one that is not a
    // number.
    return (float) table.back().second;
}

void jControlTunerUI::renderFace()
{
    const int W = getWidth(), H = getHeight();
    fillImagePixels (&faceImage, juce::Colour (0xaa000000));
    // The glass is kept between renders and made again only when the size has changed.
    if (glass == nullptr || glass->getWidth() != W || glass->getHeight() != H)
    {
        glass.reset();
        updateGlassImage (this, glass, W, H, 1.0f, 1.0f);
        pulse = 0.0;
    }
    const int n = (int) strings.size();
    if (n > 0)
    {
        juce::Graphics g (faceImage);
        const auto l = layOut (W, H);
        const int d = l.diameter, mid = H / 2;
        // The square root lifts weak locks: 0.25 becomes 0.5, so the dot is visible early.
        const float L = (float) std::sqrt (lock);
        const int matched = matchedString();
        const int inTune = inTuneString();
        // The offset beside the string, on the side the pitch is off to: flat to the left, sharp to the right, in the
        // gap on that side. Beside the outermost strings that gap ends at the face's frame, so the text's size is the
        // one at which the widest offset fits the gap less the frame: every offset shows whole, at one size. The
        // string line stops short of the text, so that a minus sign never reads as part of the line.
        const auto offset = offsetText();
        juce::Rectangle<int> offsetBox;
        juce::Font offsetFont ((float) d / 2.5f, juce::Font::bold);
        int textFrom = 0, textTo = 0;
        if (offset.isNotEmpty())
        {
            const float room = (float) (l.gap - frameWidth - 1), widest = offsetFont.getStringWidthFloat ("-00");
            // Shrinks in proportion: with a room of 18, a widest text of 24 and a height of 16,
            // the height becomes 12. Without room there is no usable scale, and the minimum of 7
            // below still applies.
            if (widest > room && room > 0.0f)
                offsetFont.setHeight (offsetFont.getHeight() * room / widest);
            offsetFont.setHeight (juce::jmax (7.0f, offsetFont.getHeight()));
            const int left = l.left (matched);
            const int x0 = juce::jmax (cents < 0.0 ? left - l.gap : left + d, frameWidth);
            const int x1 = juce::jmin (cents < 0.0 ? left : left + d + l.gap, W - frameWidth);
            offsetBox = { x0, mid - d / 2, juce::jmax (0, x1 - x0), d };
            const int textWidth = juce::jmin (offsetBox.getWidth(), (int) std::ceil (offsetFont.getStringWidthFloat (offset)));
            // Leaves one pixel free on each side of the text. With no offset both limits stay 0,
            // which tells the line to run unbroken.
            textFrom = offsetBox.getCentreX() - textWidth / 2 - 1;
            textTo = textFrom + textWidth + 2;
        }
        // Draws one stretch of the string line, leaving out the text. A stretch from 60 to 100
        // with text from 70 to 90 becomes 60 to 70 and 90 to 100.
        const auto line = [&] (int from, int to) {
            g.setColour (juce::Colour (0x77ffffff));
            if (textTo > textFrom && from < textTo && to > textFrom)
            {
                if (textFrom > from)
                    g.drawHorizontalLine (mid, (float) from, (float) textFrom);
                if (to > textTo)
                    g.drawHorizontalLine (mid, (float) textTo, (float) to);
            }
            else
                g.drawHorizontalLine (mid, (float) from, (float) to);
        };
        g.setFont (juce::Font ((float) d / 2.0f, juce::Font::bold));
        int previousRight = 0;
        for (int i = 0; i < n; ++i)
        {
            // Zero for each circle but the one in tune, which grows by up to a pixel each way and
            // turns from red to green as the lock firms up.
            const float e = i == inTune ? L : 0.0f;
            const int left = l.left (i);
            // The line is drawn from the previous circle's right edge to this one's left, so it
            // does not show through the half-transparent circles.
            line (previousRight, left);
            const juce::Rectangle<float> circle ((float) left - e, (float) (mid - d / 2) - e, (float) d + 2 * e,
                                                 (float) d + 2 * e);
            g.setColour (juce::Colour (0x33aa0000).interpolatedWith (juce::Colour (0xaa33ff44), e));
            g.fillEllipse (circle);
            g.setColour (juce::Colour (0x99ffffff).interpolatedWith (juce::Colour (0xffffffff), e));
            g.drawEllipse (circle, 1.0f + 0.5f * e);
            g.drawFittedText (strings[(size_t) i].name, left, mid - d / 2, d, d, juce::Justification::centred, 1, 1.0f);
            previousRight = left + d;
        }
        line (previousRight, W);
        if (offset.isNotEmpty())
        {
            g.setFont (offsetFont);
            // At least half opaque, so the offset can be read even while the lock is weak.
            g.setColour (juce::Colour (0xffff5555).withMultipliedAlpha (juce::jmax (0.5f, L)));
            g.drawFittedText (offset, offsetBox, juce::Justification::centred, 1, 0.5f);
        }
        if (inTune >= 0)
            pulse = 0.0;
        else
        {
            const float x = dotPosition (W, H);
            // The step is about a fifth of pi, and the absolute sine repeats after pi, so the dot
            // brightens and fades once in five renders.
            pulse += 0.628;
            const auto dot = juce::Rectangle<float> (x - 5.0f, (float) mid - 5.0f, 10.0f, 10.0f);
            g.setColour (juce::Colour (0xff992222)
                             .interpolatedWith (juce::Colour (0xffff5555), (float) std::abs (std::sin (pulse)))
                             .withMultipliedAlpha (L));
            g.fillEllipse (dot);
            g.setColour (juce::Colour (0xaaffffff).withMultipliedAlpha (L));
            g.drawEllipse (dot, 1.0f + 0.5f * L);
        }
    }
    // Laid on last, over circles, text and dot, and also when there are no strings.
    if (glass != nullptr)
        blendImageOver (&faceImage, glass.get(), 0, 0, W, H);
}

jControl* buildTuner (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlTunerUI();
    panel.addControlFromXml (control, &element);
    control->startPolling();
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
