/*
 * Supplies the control tests with a scripted panel and generated artwork. The recording panel
 * stores every message it is sent and answers questions from a table the test fills beforehand, so
 * a control can be exercised without a real host behind it. The archive helper draws its pictures
 * in memory, stacks multi-frame ones vertically, and writes them into a temporary folder that is
 * read as an archive. The drawing functions and the encoder must agree on frame size and count,
 * since the same numbers are passed separately to both.
 */
#include "controltestsupport.h"

#include "gui/panel/builderrules.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
void recordingPanel::say (const juce::String& name, const juce::var& a, const juce::var& b, const juce::var& c)
{
    said.push_back ({ name, a, b, c });
}

// The key depends on the question: ask ("jControl", "gain") looks up "gain", while ask ("min",
// "gain") looks up "min|gain". The last two arguments play no part in it. A key without an entry
// gives a void var rather than failing the test.
juce::var recordingPanel::ask (const juce::String& name, const juce::var& a, const juce::var&, const juce::var&)
{
    const auto key = name == "jControl" ? a.toString() : name + "|" + a.toString();
    const auto found = answers.find (key);
    return found == answers.end() ? juce::var() : found->second;
}

// Gives the values in the order they were said, repeats included, so a test can check both how
// often and in what sequence a control reported.
std::vector<juce::var> recordingPanel::saidValues (const juce::String& mapName) const
{
    std::vector<juce::var> values;
    for (const auto& m : said)
        if (m.name == "jControl" && m.a.toString() == mapName)
            values.push_back (m.b);
    return values;
}

// Writes the fields of the entry directly. The value is stored as given, with no clamping to lo ..
// hi, so a caller can also set up a value outside the range.
void setRealRange (jControl& control, double lo, double hi, double value)
{
    auto& e = control.getEntry (0);
    e.isInteger = false;
    e.fMin = lo;
    e.fMax = hi;
    e.value = value;
}

// The press position and time equal those of the event itself, and the drag flag is false, so a
// handler sees a drag distance of zero. A test of dragging needs an event with a separate
// mouse-down position.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods, int clicks)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p.toFloat(), juce::Time::getCurrentTime(),
                             clicks, false);
}

juce::File guiFixture (const juce::String& name)
{
    return sourceTree().getChildFile ("tests/gui/fixtures").getChildFile (name);
}

namespace
{
const juce::Colour amber (0xffe8a33c);

juce::Image ledPicture (int size, juce::Colour colour, bool lit)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto r = juce::Rectangle<float> (2.0f, 2.0f, (float) size - 4.0f, (float) size - 4.0f);
    // The radial gradient starts 2 pixels up and left of the centre, which gives the lens an
    // off-centre highlight. The corners outside the ellipse stay transparent because the image was
    // created cleared.
    g.setGradientFill (juce::ColourGradient (lit ? colour.brighter (0.8f) : colour.darker (2.5f), r.getCentreX() - 2,
                                             r.getCentreY() - 2, lit ? colour : colour.darker (4.0f), r.getRight(),
                                             r.getBottom(), true));
    g.fillEllipse (r);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (r, 1.0f);
    return image;
}

juce::Image meterPicture (int w, int h, bool lit)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    for (int y = 0; y < h; y += 4)
    {
        // t is the height above the bottom as a fraction, and it picks the colour. With h = 100,
        // row 12 gives 0.88 (red), row 36 gives 0.64 (amber) and row 60 gives 0.4 (green). Each
        // bar fills 3 of its 4 rows, leaving a transparent gap.
        const float t = 1.0f - (float) y / (float) h;
        auto c = t > 0.85f ? juce::Colour (0xffe8412c) : (t > 0.6f ? amber : juce::Colour (0xff8bc34a));
        g.setColour (lit ? c : c.darker (2.2f).withAlpha (0.9f));
        g.fillRect (1, y + 1, w - 2, 3);
    }
    return image;
}
} // namespace

juce::Image fixtureArchive::knobFrames (int w, int h, int count)
{
    juce::Image frames (juce::Image::ARGB, w, h * count, true);
    juce::Graphics g (frames);
    // The 28 pixels taken from the height leave room above and below the knob: a 60 x 76 frame
    // gives min (60, 48) - 4 = 44. Heights of 32 or less would leave no diameter.
    const float d = (float) std::min (w, h - 28) - 4.0f;
    for (int i = 0; i < count; ++i)
    {
        const float y0 = (float) (i * h);
        const auto r = juce::Rectangle<float> (d, d).withCentre ({ (float) w / 2.0f, y0 + (float) h / 2.0f });
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (r.translated (1.5f, 2.5f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5550), r.getX(), r.getY(), juce::Colour (0xff141312),
                                                 r.getRight(), r.getBottom(), false));
        g.fillEllipse (r);
        g.setColour (juce::Colour (0xff2a2826));
        g.drawEllipse (r.reduced (3.0f), 1.5f);
        // The pointer sweeps 270 degrees over the strip. With 31 frames that is 9 degrees a frame:
        // frame 0 at -135, frame 15 straight up, frame 30 at +135. The max keeps a single frame
        // from dividing by zero.
        const float angle = juce::degreesToRadians (-135.0f + 270.0f * (float) i / (float) std::max (1, count - 1));
        const auto c = r.getCentre();
        const float len = r.getWidth() * 0.42f;
        g.setColour (amber);
        // The angle runs clockwise from straight up, so x takes the sine and y subtracts the
        // cosine, as y grows downwards in an image.
        g.drawLine (c.x + std::sin (angle) * len * 0.35f, c.y - std::cos (angle) * len * 0.35f,
                    c.x + std::sin (angle) * len, c.y - std::cos (angle) * len, 3.0f);
    }
    return frames;
}

juce::Image fixtureArchive::buttonFrames (int w, int h, int count)
{
    juce::Image frames (juce::Image::ARGB, w, h * count, true);
    juce::Graphics g (frames);
    for (int i = 0; i < count; ++i)
    {
        const auto r = juce::Rectangle<float> (1.0f, (float) (i * h) + 1.0f, (float) w - 2.0f, (float) h - 2.0f);
        // The last frame is the "on" state whatever the count, so a one-frame strip is drawn lit.
        // A hover frame exists just for strips of three, in the middle.
        const bool on = i == count - 1;
        const bool hover = count == 3 && i == 1;
        g.setGradientFill (juce::ColourGradient (on ? amber.brighter (0.3f) : juce::Colour (hover ? 0xff4a4642 : 0xff3a3734),
                                                 0, r.getY(), on ? amber.darker (0.6f) : juce::Colour (0xff1a1918), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
    }
    return frames;
}

juce::Image fixtureArchive::faderCap (int w, int h, int count)
{
    juce::Image frames (juce::Image::ARGB, w, h * count, true);
    juce::Graphics g (frames);
    for (int i = 0; i < count; ++i)
    {
        const auto r = juce::Rectangle<float> (1.0f, (float) (i * h) + 1.0f, (float) w - 2.0f, (float) h - 2.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9c2b8), 0, r.getY(), juce::Colour (0xff55504a), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (amber);
        // The amber line marks the middle of the cap. All frames of the strip look alike, as
        // nothing drawn depends on i beyond the offset.
        g.fillRect (r.withSizeKeepingCentre (r.getWidth(), 2.0f));
    }
    return frames;
}

fixtureArchive::fixtureArchive()
{
    // The folder exists by now because temp is declared before archive; for the same reason the
    // archive is destroyed before its folder.
    archive.open (temp.path().getFullPathName());
    for (const auto* letter : { "_A", "_B", "_C", "_D", "_E", "_F", "_G", "_H", "_I", "_J" })
    {
        addFilmstrip (juce::String ("knob") + letter + ".r.filmstrip", knobFrames (60, 76, 31), 60, 76, 31);
        addFilmstrip (juce::String ("button") + letter + ".b.filmstrip", buttonFrames (40, 22, 3), 40, 22, 3);
        addFilmstrip (juce::String ("fader") + letter + ".h.filmstrip", faderCap (18, 28, 4), 18, 28, 4);
        addFilmstrip (juce::String ("fader") + letter + ".v.filmstrip", faderCap (28, 18, 4), 28, 18, 4);
    }
    addImage ("led_red.png", ledPicture (18, juce::Colour (0xffff3a1e), true));
    addImage ("ledbg_red.png", ledPicture (18, juce::Colour (0xffff3a1e), false));
    addImage ("meter_min.png", meterPicture (12, 100, true));
    addImage ("meter_max.png", meterPicture (12, 100, false));

    juce::Image background (juce::Image::ARGB, 400, 160, true);
    {
        // The inner block ends the Graphics context before the image is handed on to be written.
        juce::Graphics g (background);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4541), 0, 0, juce::Colour (0xff24211f), 0, 160, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        for (int y = 0; y < 160; y += 3)
            g.drawHorizontalLine (y, 0.0f, 400.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRect (0, 0, 400, 160, 2);
    }
    addImage ("panel.png", background);
}

void fixtureArchive::addFixture (const juce::String& name)
{
    const auto source = guiFixture (name);
    // ASSERT_TRUE returns from this helper alone. The calling test is marked as failed but carries
    // on unless it checks for a fatal failure itself.
    ASSERT_TRUE (source.existsAsFile()) << source.getFullPathName();
    ASSERT_TRUE (source.copyFileTo (temp.file (name)));
}

void fixtureArchive::addText (const juce::String& name, const juce::String& text)
{
    ASSERT_TRUE (temp.file (name).replaceWithText (text));
}

void fixtureArchive::addImage (const juce::String& name, const juce::Image& image)
{
    auto file = temp.file (name);
    // A JUCE file output stream appends to an existing file, so without the deletion a second
    // picture of the same name would land behind the first one's bytes.
    file.deleteFile();
    auto out = file.createOutputStream();
    ASSERT_NE (out, nullptr);
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, *out));
}

void fixtureArchive::addFilmstrip (const juce::String& name, const juce::Image& frames, int w, int h, int count)
{
    const auto bytes = panelxml::encodeFilmstrip (frames, w, h, count);
    ASSERT_TRUE (temp.file (name).replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace tubeforge::test
