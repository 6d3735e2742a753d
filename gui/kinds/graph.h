#pragma once
// jGraph: one or two curves of a level over frequency (blocks of 32-bit floats polled through the control's two
// bindings, evenly spaced over 5 .. 22050 Hz) on a cached grid with labelled axes. A read-out bubble follows the
// mouse with the value under it and the -3 dB bandwidth; dragging a rectangle zooms in, and the right-click menu
// zooms out again.

#include "gui/controls/control.h"

#include <array>
#include <vector>

namespace tubeforge
{
class jGraph : public jControl
{
public:
    static constexpr int slots = 8;

    struct curve
    {
        std::vector<double> samples;
        juce::Colour colour;
        bool visible = false;
        std::vector<juce::Point<float>> points; // plot coordinates; empty when stale
    };
    struct axis
    {
        float lo = 0.0f, hi = 1.0f;
        juce::String unit, label;
        bool autoRange = true;
    };

    jGraph();

    void setMargins (int left, int right, int top, int bottom);
    void setBackgroundColour (juce::Colour colour);
    void setXAxis (float lo, float hi, bool logarithmic, const juce::String& unit, const juce::String& label);
    axis& getYAxis() { return yAxis; }
    void setCurve (const float* samples, int count, bool invalidate, int slot, juce::Colour colour);
    const curve& getCurve (int slot) const { return curves[(size_t) slot]; }

    float pixelToX (float p) const;
    float valueToY (float v) const;
    // The read-out text at a mouse point ("" outside the plot or without samples).
    juce::String readOut (juce::Point<int> mouse) const;
    void zoomOutFull();
    // Zooms into the rectangle between two control points, as a drag does.
    void zoomTo (juce::Point<int> a, juce::Point<int> b);
    juce::Point<float> getXRange() const { return activeX(); }
    juce::Point<float> getYRange() const { return activeY(); }

    // Value texts of the axes and the read-out.
    static juce::String formatY (double v);
    static juce::String formatX (double v);
    static juce::String formatReadOut (double v);

    void renderFace() override;
    void paintOverlay (juce::Graphics& g) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;
    void controlMouseDrag (const juce::MouseEvent& e) override;
    void controlMouseUp (const juce::MouseEvent& e) override;

private:
    int plotW() const { return getWidth() - left - right; }
    int plotH() const { return getHeight() - top - bottom; }
    juce::Point<float> activeX() const { return zoomX.x != zoomX.y ? zoomX : juce::Point<float> (xLo, xHi); }
    juce::Point<float> activeY() const { return zoomY.x != zoomY.y ? zoomY : juce::Point<float> (yAxis.lo, yAxis.hi); }
    void rebuildGrid();
    void buildPoints (curve& c);
    void recomputeRange();
    void dropPoints();

    juce::Image grid;
    bool dirty = true;
    juce::Colour background { 0xff0a141e };
    int left = 55, right = 55, top = 45, bottom = 45;
    bool logX = false;
    float xLo = 0.0f, xHi = 1.0f;
    juce::String xUnit, xLabel;
    axis yAxis;
    juce::Point<float> zoomX, zoomY;
    juce::Rectangle<int> selection;
    juce::Point<int> selectionStart, selectionEnd;
    std::array<curve, slots> curves;
};
} // namespace tubeforge
