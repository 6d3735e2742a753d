/*
 * Draws the schematic symbols in code, some as SVG text and the others as images painted with
 * juce::Graphics, and returns both sets in maps keyed by name. The SVG symbols are put together
 * from small helpers that return elements as strings, which svgOf then wraps in a sized document.
 * For symbols that also have an entry in shapeOf, size and lead ends have to agree with it,
 * because wires are drawn to the pins given there. Change a coordinate in one place and the lead
 * no longer meets its wire.
 */
#include "tools/schematics/schematicwriter.h"

namespace tubeforge
{
namespace
{
// Wraps a body in a document of w by h. The group sets black 2 px strokes and no fill, which the
// elements inherit, so a solid shape has to carry its own fill. The almost transparent rectangle
// makes the drawing cover its whole box even where the body leaves the edges empty.
juce::String svgOf (int w, int h, const juce::String& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (w) + "\" height=\"" + juce::String (h)
           + "\" viewBox=\"0 0 " + juce::String (w) + " " + juce::String (h) + "\">\n"
           + "<rect x=\"0\" y=\"0\" width=\"" + juce::String (w) + "\" height=\"" + juce::String (h)
           + "\" fill=\"#ffffff\" fill-opacity=\"0.01\"/>\n"
           + "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"2\">\n" + body + "</g>\n</svg>\n";
}

juce::String line (float x1, float y1, float x2, float y2)
{
    return "<line x1=\"" + juce::String (x1) + "\" y1=\"" + juce::String (y1) + "\" x2=\"" + juce::String (x2)
           + "\" y2=\"" + juce::String (y2) + "\"/>\n";
}

// Takes a flat list of x and y in turn, so it needs an even count. SVG fills an open polyline as
// if it were closed, but the stroke closes only if the first point is repeated at the end.
juce::String polyline (std::initializer_list<float> xy, bool fill = false)
{
    juce::String points;
    for (auto v : xy)
        points << juce::String (v) << " ";
    return "<polyline points=\"" + points.trim() + "\"" + (fill ? " fill=\"#000000\"" : "") + "/>\n";
}

// The leads run from y 0 to 20 and from 76 to 96, and the body of 56 fills the space between (20 +
// 56 = 76). The outer ends 16,0 and 16,96 are the two pins of "res" in shapeOf.
juce::String resistorBody (bool hidden)
{
    return line (16, 0, 16, 20) + "<rect x=\"8\" y=\"20\" width=\"16\" height=\"56\"" + (hidden ? " fill=\"#000000\"" : "")
           + "/>\n" + line (16, 76, 16, 96);
}
} // namespace

// The names ending in "_x" hold the same symbol with its body blacked out, at the same size, so
// one can take the other's place without moving anything.
std::map<juce::String, juce::String> schematicSymbols()
{
    std::map<juce::String, juce::String> s;
    s["res"] = svgOf (32, 96, resistorBody (false));
    s["res_x"] = svgOf (32, 96, resistorBody (true));
    s["r_adjustable"] = svgOf (32, 96, resistorBody (false) + line (2, 84, 30, 12) + polyline ({ 22, 12, 30, 12, 30, 20 }));
    s["r_adjustable_x"] = svgOf (32, 96, resistorBody (true));
    // The wiper's lead starts at 48,48, the third pin of "r_pot", and the arrow's tip at x 26
    // stops just short of the body's right edge at 24.
    s["r_pot"] = svgOf (48, 96, resistorBody (false) + line (48, 48, 28, 48) + polyline ({ 34, 42, 26, 48, 34, 54 }, true));
    s["r_pot_x"] = svgOf (48, 96, resistorBody (true) + line (48, 48, 28, 48));
    // The plates lie at y 28 and 36. The black variant covers both with a block from y 26 to 38
    // and keeps the leads.
    const auto capBody = line (16, 0, 16, 28) + line (2, 28, 30, 28) + line (2, 36, 30, 36) + line (16, 36, 16, 64);
    s["cap"] = svgOf (32, 64, capBody);
    s["cap_x"] = svgOf (32, 64, capBody + "<rect x=\"2\" y=\"26\" width=\"28\" height=\"12\" fill=\"#000000\"/>\n");
    // The triangle repeats its first point, 4,20, to close its outline; its tip at y 42 points to
    // the bar at 44.
    s["diode"] = svgOf (32, 64, line (16, 0, 16, 20) + polyline ({ 4, 20, 28, 20, 16, 42, 4, 20 }, true)
                                    + line (4, 44, 28, 44) + line (16, 44, 16, 64));
    // The lead starts at 16,0, the point a ground flag stands on. The size of 32 by 24 is also the
    // box that the legibility check gives such a flag.
    s["gnd"] = svgOf (32, 24, line (16, 0, 16, 8) + line (2, 8, 30, 8) + line (8, 15, 24, 15) + line (13, 22, 19, 22));
    // The leads end at 64,0, 0,48 and 64,96, the pins of "triode". The tetrode adds one more
    // electrode with its lead out to 96,32 and leaves the rest as it is.
    const auto tube = juce::String ("<circle cx=\"52\" cy=\"48\" r=\"34\"/>\n") + line (64, 0, 64, 26) + line (50, 26, 78, 26)
                      + line (0, 48, 20, 48) + line (22, 48, 30, 48) + line (36, 48, 44, 48) + line (52, 48, 60, 48)
                      + line (68, 48, 76, 48) + polyline ({ 44, 76, 44, 70, 76, 70 }) + line (64, 70, 64, 96);
    s["triode"] = svgOf (96, 96, tube);
    s["tetrode"] = svgOf (96, 96, tube + line (30, 38, 80, 38) + line (80, 38, 80, 32) + line (80, 32, 96, 32));
    // The input marked plus is the upper one at y 32, the one marked minus is at y 64; shapeOf
    // lists their pins in this order, followed by the output at 96,48.
    const auto amp = juce::String ("<polygon points=\"14 8 14 88 86 48\"/>\n") + line (0, 32, 14, 32) + line (0, 64, 14, 64)
                     + line (86, 48, 96, 48) + line (18, 32, 28, 32) + line (23, 27, 23, 37) + line (18, 64, 28, 64);
    s["opamp"] = svgOf (96, 96, amp);
    s["opamp_x"] = svgOf (96, 96, "<polygon points=\"14 8 14 88 86 48\" fill=\"#000000\"/>\n");
    return s;
}

std::map<juce::String, juce::Image> schematicIcons()
{
    std::map<juce::String, juce::Image> icons;
    // Paints one image and files it under its name. The drawing function runs at once, so what it
    // captures need not outlive the call.
    auto make = [&icons] (const juce::String& name, int w, int h, const std::function<void (juce::Graphics&)>& draw)
    {
        // The last argument clears the pixels, so whatever isn't painted stays transparent.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        draw (g);
        icons[name] = image;
    };
    // The plus sign sits in the upper half, so the first pin is the positive end, as the first
    // node of a SPICE voltage source is.
    make ("fixed_voltage.png", 32, 64, [] (juce::Graphics& g) {
        g.drawLine (16, 0, 16, 16, 2);
        g.drawEllipse (2, 16, 28, 32, 2);
        g.drawLine (16, 48, 16, 64, 2);
        g.drawLine (10, 26, 22, 26, 2);
        g.drawLine (16, 20, 16, 32, 2);
        g.drawLine (10, 40, 22, 40, 2);
    });
    make ("inductance.png", 32, 96, [] (juce::Graphics& g) {
        g.drawLine (16, 0, 16, 16, 2);
        // Four loops of 16 px fill y 16 to 80: the last starts at 16 + 16 * 3 = 64 and ends where
        // the lower lead begins.
        for (int i = 0; i < 4; ++i)
            g.drawEllipse (10, 16 + 16 * (float) i, 14, 16, 2);
        g.drawLine (16, 80, 16, 96, 2);
    });
    make ("inductance_X.png", 32, 96, [] (juce::Graphics& g) { g.fillRect (8, 16, 16, 64); });
    // All three share one body with leads at 48,0, 0,32 and 48,64; just the arrow tells them
    // apart, and "njf.png" gets none.
    for (const char* name : { "npn.png", "pnp.png", "njf.png" })
        make (name, 64, 64, [name] (juce::Graphics& g) {
            g.drawEllipse (12, 8, 48, 48, 2);
            g.drawLine (0, 32, 28, 32, 2);
            g.drawLine (28, 16, 28, 48, 2);
            g.drawLine (28, 24, 48, 8, 2);
            g.drawLine (28, 40, 48, 56, 2);
            g.drawLine (48, 0, 48, 8, 2);
            g.drawLine (48, 56, 48, 64, 2);
            // Compared as juce::String, since == on two char pointers would compare addresses. The
            // arrow's head is at the second point: inwards for pnp, outwards for npn.
            if (juce::String (name) == "pnp.png")
                g.drawArrow ({ 48, 56, 32, 43 }, 2, 8, 8);
            else if (juce::String (name) == "npn.png")
                g.drawArrow ({ 32, 43, 48, 56 }, 2, 8, 8);
        });
    make ("diode_x.png", 32, 64, [] (juce::Graphics& g) {
        g.drawLine (16, 0, 16, 64, 2);
        g.fillRect (4, 20, 24, 24);
    });
    for (const char* name : { "exposed_value.png", "exposed_textreport.png" })
        make (name, 48, 32, [name] (juce::Graphics& g) {
            g.setColour (juce::Colour (0xffe8e0c0));
            g.fillRoundedRectangle (1, 1, 46, 30, 4);
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (1, 1, 46, 30, 4, 1.5f);
            g.setFont (14.0f);
            g.drawText (juce::String (name) == "exposed_value.png" ? "x=" : "i", 0, 0, 48, 32, juce::Justification::centred);
        });
    // The parts of the digital circuits' block schematics: filter sections with their response, the program of a
    // circuit compiled from source code, a parameter transformation.
    auto framed = [] (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xffeef4ff));
        g.fillRoundedRectangle (1, 1, 46, 30, 4);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (1, 1, 46, 30, 4, 1.5f);
    };
    // y grows downwards, so going from 22 up to 7 at x 24 and back draws a peak in the middle of a
    // flat response.
    make ("tweak_filter_2nd_icon.png", 48, 32, [framed] (juce::Graphics& g) {
        framed (g);
        juce::Path p;
        p.startNewSubPath (5, 22);
        p.lineTo (16, 22);
        p.cubicTo (21, 22, 21, 7, 24, 7);
        p.cubicTo (27, 7, 27, 22, 32, 22);
        p.lineTo (43, 22);
        g.strokePath (p, juce::PathStrokeType (2.0f));
    });
    // A single step instead: the curve leaves y 22 at x 15 and stays at 10 from x 33 on.
    make ("tweak_filter_1st_icon.png", 48, 32, [framed] (juce::Graphics& g) {
        framed (g);
        juce::Path p;
        p.startNewSubPath (5, 22);
        p.lineTo (15, 22);
        p.cubicTo (25, 22, 23, 10, 33, 10);
        p.lineTo (43, 10);
        g.strokePath (p, juce::PathStrokeType (2.0f));
    });
    make ("tweak_sourcecode.png", 48, 32, [framed] (juce::Graphics& g) {
        framed (g);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::bold));
        g.drawText ("{ }", 0, 0, 48, 32, juce::Justification::centred);
    });
    // The module's own input and output: a puzzle piece whose knob points along the signal (into the module at its
    // input, out of it at its output).
    for (const bool input : { true, false })
        make (input ? "module_input_puzzle.png" : "module_output_puzzle.png", 48, 48, [input] (juce::Graphics& g) {
            // Mirrors x to 48 - x: the knob moves from 28..44 to 4..20 and the body from 4..34 to
            // 14..44. It must be set before anything is painted.
            if (! input)
                g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f).translated (48.0f, 0.0f));
            const juce::Rectangle<float> body (4.0f, 8.0f, 30.0f, 32.0f), knob (28.0f, 16.0f, 16.0f, 16.0f);
            const juce::Colour yellow (0xfff2d64b);
            g.setColour (yellow);
            g.fillRoundedRectangle (body, 3.0f);
            g.fillEllipse (knob);
            g.setColour (juce::Colours::black);
            g.drawRoundedRectangle (body, 3.0f, 1.5f);
            g.drawEllipse (knob, 1.5f);
            // One outline around both: the body's edge under the knob and the knob's arc inside the body go.
            g.setColour (yellow);
            // The clip ends at x 33, just inside the body's right edge, so this fill removes the
            // knob's arc within the body and leaves its outline outside untouched.
            g.saveState();
            g.reduceClipRegion (body.reduced (1.0f).toNearestInt());
            g.fillEllipse (knob.reduced (0.8f));
            g.restoreState();
            // Needs the clip lifted, as it reaches from x 32.5 to 35.5. It paints over the body's
            // edge at x 34 between y 17.5 and 30.5, within the height of the knob.
            g.fillRect (juce::Rectangle<float> (32.5f, 17.5f, 3.0f, 13.0f));
        });
    make ("tweak_parameter_transform.png", 48, 32, [framed] (juce::Graphics& g) {
        framed (g);
        g.setFont (juce::Font (14.0f, juce::Font::italic));
        g.drawText ("f(x)", 0, 0, 48, 32, juce::Justification::centred);
    });
    return icons;
}
} // namespace tubeforge
