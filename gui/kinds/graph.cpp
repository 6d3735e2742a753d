/*
 * Keeps sample curves and draws them over a cached grid image, mapping between sample index, x
 * value and pixel. On each render, polled blocks go through setCurve(), which stores the samples,
 * may refit the y range and empties the cached points; the grid is then rebuilt if dirty, and
 * missing points are built just before their curve is drawn. Zooming only replaces the active
 * ranges that the mappings read, so whatever changes a range must also mark the grid dirty and
 * drop the points. The read-out uses the same mappings in the other direction.
 */
#include "gui/kinds/graph.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
namespace
{
const juce::Colour gridColour (0x20ffffff), axisColour (0x80ffffff), valueColour (0xc0ffffff);

// The value scaled to its prefix: the factor and the prefix letter.
std::pair<double, const char*> prefixOf (double a, bool micro)
{
    // Expects a magnitude; the sign stays with the caller's value. With micro, 0.0005 becomes 500
    // "u"; without it, the same value becomes 0.5 "m".
    if (a < 0.001 && micro)
        return { 1000000.0, "u" };
    if (a < 1.0)
        return { 1000.0, "m" };
    if (a < 1000.0)
        return { 1.0, "" };
    if (a < 1000000.0)
        return { 0.001, "k" };
    if (a < 1000000000.0)
        return { 0.000001, "M" };
    return { 0.000000001, "G" };
}
} // namespace

juce::String jGraph::formatY (double v)
{
    // Zero has no magnitude to choose a prefix by and would otherwise come out as "0.0 u".
    if (v == 0.0)
        return "0.0 ";
    const auto [factor, prefix] = prefixOf (std::abs (v), true);
    // The blank sits between number and prefix, so 1500 gives "1.5 k" and -0.25 gives "-250.0 m".
    return juce::String::formatted ("%.1f ", v * factor) + prefix;
}

juce::String jGraph::formatX (double v)
{
    if (v == 0.0)
        return "0.0";
    const auto [factor, prefix] = prefixOf (std::abs (v), false);
    return juce::String::formatted ("%.1f", v * factor) + prefix;
}

juce::String jGraph::formatReadOut (double v)
{
    if (v == 0.0)
        return "0.0";
    const auto [factor, prefix] = prefixOf (std::abs (v), true);
    return juce::String::formatted ("%.3f", v * factor) + prefix;
}

jGraph::jGraph() = default;

void jGraph::setMargins (int l, int r, int t, int b)
{
    left = l;
    right = r;
    top = t;
    bottom = b;
    invalidateFace();
}

void jGraph::setBackgroundColour (juce::Colour c)
{
    background = c;
    dirty = true;
    invalidateFace();
}

void jGraph::setXAxis (float lo, float hi, bool logarithmic, const juce::String& unit, const juce::String& label)
{
    xLo = lo;
    xHi = hi;
    logX = logarithmic;
    xUnit = unit;
    xLabel = label;
    dirty = true;
}

void jGraph::recomputeRange()
{
    double lo = 1.0, hi = -1.0;
    for (size_t s = 0; s < curves.size(); ++s)
    {
        const auto& samples = curves[s].samples;
        for (size_t k = 0; k + 1 < samples.size(); ++k)
        {
            if (s == 0 && k == 0)
                lo = hi = samples[0];
            lo = std::min (lo, samples[k]);
            hi = std::max (hi, samples[k]);
        }
    }
    // lo starts above hi as a mark that no sample was visited; the axis then falls back to -6 ..
    // 6.
    if (lo > hi)
        lo = -6.0, hi = 6.0;
    yAxis.lo = (float) lo;
    yAxis.hi = (float) hi;
}

void jGraph::setCurve (const float* samples, int count, bool invalidate, int slot, juce::Colour colour)
{
    // The slot indexes the array directly, so it must lie in 0 .. slots - 1.
    auto& c = curves[(size_t) slot];
    if (samples != nullptr && count != 0)
    {
        c.samples.assign (samples, samples + count);
        c.colour = colour;
        c.visible = true;
        // Empty points are the sign for renderFace() to build them again from the new samples.
        c.points.clear();
    }
    else
        c.visible = false;
    // All curves share the y axis, so one new curve can move the points of the others too; every
    // cached point list is dropped, not just this slot's.
    if (yAxis.autoRange)
    {
        recomputeRange();
        dropPoints();
    }
    dirty = true;
    if (invalidate)
        invalidateFace();
}

float jGraph::pixelToX (float p) const
{
    const auto x = activeX();
    const int W = plotW();
    if (! logX)
        return x.x + p / (float) W * (x.y - x.x);
    // Equal pixel steps multiply x by a constant factor, so both ends of a logarithmic axis must
    // be above zero. With 5 .. 22050 and a plot 500 pixels wide, pixel 250 gives the geometric
    // mean, about 332.
    const double step = std::pow ((double) x.y / x.x, 1.0 / W);
    return (float) (x.x * std::pow (step, (double) p));
}

float jGraph::valueToY (float v) const
{
    const auto y = activeY();
    const float H = (float) plotH();
    // A range without height would divide by zero below; its values are put on the middle line
    // instead.
    if (y.y == y.x)
        return H / 2.0f;
    // Pixel rows grow downwards while values grow upwards. For a range of -6 .. 6 and H = 100, the
    // value 3 gives 100 - 9 / 12 * 100 = 25.
    return H - (v - y.x) / (y.y - y.x) * H;
}

void jGraph::dropPoints()
{
    for (auto& c : curves)
        c.points.clear();
}

void jGraph::buildPoints (curve& c)
{
    c.points.clear();
    const int n = (int) c.samples.size(), W = plotW();
    const float H = (float) plotH();
    const auto x = activeX();
    // Samples are spread over the full range xLo .. xHi, not the zoomed one, so zooming never
    // changes the frequency a sample stands for. With 1000 samples over 5 .. 22050, sample 100
    // lies at about 2209.5.
    auto xOf = [&] (int k) { return xLo + (float) k / (float) n * (xHi - xLo); };
    // Values below the visible range are held at the bottom edge of the plot.
    auto yOf = [&] (int k) { return std::min (H, valueToY ((float) c.samples[(size_t) k])); };
    // With fewer samples than pixel columns each sample gets its own point; otherwise each column
    // picks one sample, which bounds the number of lines to draw by the plot width.
    if (n < W)
    {
        for (int k = 0; k < n; ++k)
        {
            const float v = xOf (k);
            float p = 0.0f;
            // The inverse of pixelToX(). Zero and negative values have no place on a logarithmic
            // axis and are skipped.
            if (! logX)
                p = (v - x.x) / (x.y - x.x) * (float) W;
            else if (v > 0.0f)
                p = (float) (std::log ((double) v / x.x) / std::log ((double) x.y / x.x) * W);
            else
                continue;
            c.points.emplace_back (p, yOf (k));
        }
        return;
    }
    int previous = -1;
    for (int p = 0; p < W; ++p)
    {
        // The inverse of xOf. The limit is needed because x = xHi gives n, one past the last
        // sample, and a zoomed or rounded x may fall just outside as well.
        const int k = juce::jlimit (0, n - 1, (int) ((pixelToX ((float) p) - xLo) / (xHi - xLo) * (float) n));
        // Neighbouring columns often hit the same sample: with 1000 samples over 5 .. 22050 on a
        // 500 pixel logarithmic axis, about the first hundred columns all map to sample 0. Keeping
        // only the first column of such a run joins the samples by sloping lines instead of steps.
        if (k != previous)
            c.points.emplace_back ((float) p, yOf (k));
        previous = k;
    }
}

void jGraph::rebuildGrid()
{
    const int width = getWidth(), height = getHeight(), W = plotW(), H = plotH();
    grid = newSoftwareImage (juce::jmax (1, width), juce::jmax (1, height));
    fillImageWithColour (&grid, background);
    juce::Graphics g (grid);
    const juce::Font font (10.5f);
    g.setFont (font);
    const auto y = activeY();
    // Spacing is H divided by one more than the whole twenties in it, so it stays below 20 pixels
    // and the lines meet both edges. H = 162 gives ny = 8 and sy = 18, with lines at j = 0 .. 9.
    const int ny = (int) std::floor (H / 20.0);
    const float sy = (float) H / (float) (ny + 1);
    if (yAxis.label.isNotEmpty())
    {
        const auto title = yAxis.label + (yAxis.unit.isNotEmpty() ? " (" + yAxis.unit + ")" : juce::String());
        g.setColour (axisColour);
        g.drawText (title, left + 8, (int) ((float) top - 6.0f + 0.5f * sy), font.getStringWidth (title), 12,
                    juce::Justification::bottomLeft, false);
        for (int j = 0; j <= ny + 1; ++j)
        {
            const float yj = (float) top + (float) j * sy;
            g.setColour (gridColour);
            g.drawLine ((float) left, yj, (float) (width - right), yj);
            g.setColour (axisColour);
            g.drawLine ((float) left - 3.0f, yj, (float) left, yj);
            // The value is taken from the active range, so the labels follow a zoom.
            const auto text = formatY (y.x + (y.y - y.x) * ((float) H - (float) j * sy) / (float) H);
            g.setColour (valueColour);
            g.drawSingleLineText (text, left - font.getStringWidth (text) - 2, (int) (yj + 0.25f * font.getHeight()));
        }
    }
    const int nx = (int) std::floor (W / 40.0);
    const float sx = (float) W / (float) (nx + 1);
    for (int i = 0; i <= nx + 1; ++i)
    {
        const float xi = (float) left + (float) i * sx;
        g.setColour (gridColour);
        g.drawLine (xi, (float) top, xi, (float) (height - bottom + 5));
        g.setColour (axisColour);
        g.drawLine (xi, (float) (height - bottom), xi, (float) (height - bottom + 5));
        // The lines are evenly spaced in pixels, so on a logarithmic axis the labels are uneven
        // numbers, each computed from its line's position.
        const auto text = formatX (pixelToX ((float) i * sx));
        g.setColour (valueColour);
        g.drawText (text, (int) ((float) left + 3.0f + (float) i * sx - (float) (font.getStringWidth (text) / 2)),
                    height - bottom + 5, font.getStringWidth (text), 12, juce::Justification::bottomLeft, false);
    }
    const auto xTitle = xLabel + (xUnit.isNotEmpty() ? " (" + xUnit + ")" : juce::String());
    g.setColour (valueColour.withMultipliedAlpha (0.66f));
    g.drawText (xTitle, width / 2 - font.getStringWidth (xTitle) / 2, (int) ((float) (height - bottom - 6) - 0.5f * sy),
                font.getStringWidth (xTitle), 12, juce::Justification::bottomLeft, false);
    g.setColour (axisColour);
    g.drawLine ((float) left, (float) (height - bottom), (float) (width - right), (float) (height - bottom));
    if (yAxis.unit.isNotEmpty())
        g.drawLine ((float) left, (float) (height - bottom), (float) left, (float) top);
}

void jGraph::renderFace()
{
    // A resize is noticed here, by comparing the cached grid with the face about to be drawn.
    if (grid.isNull() || grid.getWidth() != faceImage.getWidth() || grid.getHeight() != faceImage.getHeight())
        dirty = true;
    const juce::Colour colours[] = { juce::Colour (0xff22ff44), juce::Colour (0xffff4422) };
    // Only the first two slots are fed from bindings. An entry that holds no binary block leaves
    // its curve as it was.
    for (int slot = 0; slot < juce::jmin (2, getNumEntries()); ++slot)
        if (auto* block = getEntry (slot).value.getBinaryData())
        {
            setCurve (static_cast<const float*> (block->getData()), (int) (block->getSize() / 4), false, slot,
                      colours[slot]);
            // The new samples may have moved the automatic y range, and with it the grid's labels.
            dirty = true;
        }
    if (grid.isNull() || dirty)
    {
        rebuildGrid();
        dirty = false;
    }
    copyImagePixels (&faceImage, &grid);
    {
        juce::Graphics g (faceImage);
        // Drawn from the last slot down, so that slot 0 ends up on top.
        for (int s = slots - 1; s >= 0; --s)
        {
            auto& c = curves[(size_t) s];
            if (! c.visible || c.samples.empty())
                continue;
            if (c.points.empty())
                buildPoints (c);
            g.setColour (c.colour);
            const juce::Point<float> offset ((float) left, (float) top);
            for (size_t k = 1; k < c.points.size(); ++k)
                g.drawLine (juce::Line<float> (c.points[k - 1] + offset, c.points[k] + offset), 0.5f);
        }
    }
    paintGlassFrame (faceImage);
}

juce::String jGraph::readOut (juce::Point<int> mouse) const
{
    const int px = mouse.x - left, py = mouse.y - top, W = plotW(), H = plotH();
    const auto& samples = curves[0].samples;
    // The empty text is what makes controlMouseMove() take the bubble away. Only curve 0 is read
    // out.
    if (px < 0 || py < 0 || px >= W || py >= H || samples.empty())
        return {};
    const int n = (int) samples.size();
    const float x = pixelToX ((float) px);
    const int i = juce::jlimit (0, n - 1, (int) ((float) n * (x - xLo) / (xHi - xLo)));
    const double g = samples[(size_t) i];
    const auto y = activeY();
    // This is the height of the mouse itself, while g is the curve's value at the same x; the text
    // shows both.
    const double ym = y.x + (double) (H - py) / H * (y.y - y.x);
    const auto xText = formatReadOut (x) + xUnit;
    auto text = "Cursor position: " + xText + " = " + formatReadOut (ym) + yAxis.unit + "\n\nGraph values: " + xText
                + " = " + formatReadOut (g) + yAxis.unit;
    // The band is measured from the sample under the mouse, not from the curve's peak. The search
    // walks outwards to the first sample at least 3 below it: from -2 it stops at -5 or less. If
    // only one side is found, the other keeps its "<" or ">", as in "< - 4200 Hz".
    if (yAxis.unit == "dB")
    {
        auto frequencyOf = [&] (int k) {
            return juce::String::formatted ("%.0f", xLo + (double) k / n * (xHi - xLo));
        };
        juce::String lower = "<", upper = ">";
        bool found = false;
        for (int k = i; k >= 0; --k)
            if (samples[(size_t) k] <= g - 3.0)
            {
                lower = frequencyOf (k);
                found = true;
                break;
            }
        for (int k = i; k < n; ++k)
            if (samples[(size_t) k] <= g - 3.0)
            {
                upper = frequencyOf (k);
                found = true;
                break;
            }
        if (found)
            text << "\nBandwidth: " << lower << " - " << upper << " Hz (+/-3dB)";
    }
    return text;
}

void jGraph::zoomOutFull()
{
    // Equal ends mean "not zoomed" to activeX() and activeY(), so cleared points bring the full
    // ranges back.
    zoomX = zoomY = {};
    selectionStart = selectionEnd = {};
    dirty = true;
    dropPoints();
    invalidateFace();
}

void jGraph::zoomTo (juce::Point<int> a, juce::Point<int> b)
{
    selectionStart = selectionEnd = {};
    invalidateFace();
    // A click without a drag ends here, with nothing done but clearing the selection.
    if (a == b)
        return;
    // Converted through the range still on show, so a second drag zooms further into the first.
    // zoomX must not be changed before both ends are computed.
    const float xa = pixelToX ((float) (std::min (a.x, b.x) - left));
    const float xb = pixelToX ((float) (std::max (a.x, b.x) - left));
    // A rectangle wholly to one side of the full x range selects nothing.
    if ((xa < xLo && xb < xLo) || (xa > xHi && xb > xHi))
        return;
    const auto y = activeY();
    const float H = (float) plotH();
    zoomX = { std::max (xLo, xa), std::min (xHi, xb) };
    // The larger pixel y is the lower value, hence max for the lower end. With -6 .. 6 and H =
    // 100, a drag over plot rows 25 to 75 gives -3 .. 3. A perfectly level drag gives equal ends,
    // which shows the full y range again.
    zoomY = { y.x + (y.y - y.x) * (H - (float) (std::max (a.y, b.y) - top)) / H,
              y.x + (y.y - y.x) * (H - (float) (std::min (a.y, b.y) - top)) / H };
    dirty = true;
    dropPoints();
}

void jGraph::paintOverlay (juce::Graphics& g)
{
    // The rectangle is built from two corners in any order, so a drag may go in any direction.
    const auto area = juce::Rectangle<int> (selectionStart, selectionEnd).toFloat();
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    g.setColour (juce::Colour (0xc0aaaaff));
    const float dashes[] = { 4.0f, 4.0f };
    for (const auto& line : { juce::Line<float> (area.getTopLeft(), area.getTopRight()),
                              juce::Line<float> (area.getTopRight(), area.getBottomRight()),
                              juce::Line<float> (area.getBottomLeft(), area.getBottomRight()),
                              juce::Line<float> (area.getTopLeft(), area.getBottomLeft()) })
        g.drawDashedLine (line, dashes, 2, 1.0f);
}

void jGraph::controlMouseMove (const juce::MouseEvent& e)
{
    const auto text = readOut (e.getPosition());
    if (text.isEmpty())
        dismissBubble();
    else
        showBubbleAt (text, e.getPosition());
}

void jGraph::controlMouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Zoom out full");
        // The menu answers later, when the graph may already be deleted; the pointer is then null
        // and the choice is dropped.
        juce::Component::SafePointer<jGraph> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int id) {
            if (id == 1 && self != nullptr)
                self->zoomOutFull();
        });
        return;
    }
    selectionStart = selectionEnd = e.getPosition();
    repaint();
}

void jGraph::controlMouseDrag (const juce::MouseEvent& e)
{
    // Dragging with another button leaves the selection alone, so the release finds equal points
    // and does not zoom.
    if (! e.mods.isLeftButtonDown())
        return;
    selectionEnd = e.getPosition();
    dismissBubble();
    repaint();
}

void jGraph::controlMouseUp (const juce::MouseEvent&)
{
    zoomTo (selectionStart, selectionEnd);
}

jControl* buildGraph (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jGraph();
    panel.addControlFromXml (control, &element);
    control->setBackgroundColour (panelxml::readColour (element, "colLabel", "0xff0a141e"));
    control->setPollPeriod (100);
    control->setXAxis (5.0f, 22050.0f, true, "Hz", "Frequency");
    const auto& entry = control->getEntry (0);
    // Equal limits count as none given, and the axis keeps its default. Limits taken over here
    // last only without automatic range, since setCurve() otherwise replaces them.
    if (entry.fMin != entry.fMax)
    {
        control->getYAxis().lo = (float) entry.fMin;
        control->getYAxis().hi = (float) entry.fMax;
    }
    control->getYAxis().autoRange = panelxml::readBool (element, "bUseInfo1", true);
    control->getYAxis().unit = "dB";
    control->getYAxis().label = "Level";
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 0));
    control->setMargins (40, 22, 14, 24);
    return control;
}
} // namespace tubeforge
