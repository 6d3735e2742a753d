/*
 * Shows the processor load as rows of varying brightness, one stored value per row. The timer only
 * invalidates the face; renderFace itself asks the listener for new samples, folds them in through
 * addSamples and then draws, so the history advances with drawing. updateValue turns the rows back
 * into a percentage in entry 0, taken from holdSums while the mouse button is held and from the
 * fading history otherwise.
 */
#include "gui/kinds/cpugauge.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
const char* const jControlCPUguage::currentText =
    "Current CPU usage: %.1f %%^The graph includes an historical representation of the CPU usage in 1 core. A narrow "
    "line means the cpu usage is even, and drawn-out areas indicate spikes. The visual scale is not linear.\n\nClick "
    "and hold CPU meter to average over time.";
const char* const jControlCPUguage::averageText =
    "Average CPU usage: %.2f %%^The graph includes an historical representation of the CPU usage in 1 core. A narrow "
    "line means the cpu usage is even, and drawn-out areas indicate spikes.";

jControlCPUguage::jControlCPUguage()
{
    startTimer (refreshTimer, 100);
}

void jControlCPUguage::setUp()
{
    auto& e = getEntry (0);
    e.isInteger = false;
    e.fMin = 0.0;
    e.fMax = 100.0;
    e.value = 0.0;
    tipformat = currentText;
}

void jControlCPUguage::fitHistory()
{
    // A height of 2 or less gives no rows, and the loops over the history then do nothing. Rows
    // gained by growing start at 0.
    history.resize ((size_t) juce::jmax (0, getHeight() - 2), 0.0f);
}

void jControlCPUguage::addSamples (const float* samples, int count)
{
    fitHistory();
    const int r = (int) history.size() - 1;
    // holdSums gets its size at the press. After a change of height the sizes differ, and the sums
    // are then left alone so that j stays within them.
    const bool holdMatches = holding && holdSums.size() == history.size();
    for (int i = 0; i < count && ! history.empty(); ++i)
    {
        const float l = juce::jlimit (0.0f, 1.0f, samples[i]);
        const float p = juce::jlimit (0.0f, 1.0f, lastLoad);
        // These are the rows of the previous and the current load on the square-root scale: with r
        // = 100, a load of 0.25 lands on row 50 and a load of 1 on row 100.
        const int s0 = juce::jlimit (0, r, (int) ((float) r * std::sqrt (p)));
        const int s1 = juce::jlimit (0, r, (int) ((float) r * std::sqrt (l)));
        const int a = juce::jlimit (0, r, (int) ((float) r * l));
        const int b = juce::jlimit (0, r, (int) ((float) r * p));
        // The weight shrinks with the linear distance between the two loads. With r = 100, a step
        // from 0.25 to 1 gives rows 50 to 100 a weight of 1/76 each, while a steady load gives its
        // single row the full 1.
        const float w = 1.0f / (float) (std::abs (a - b) + 1);
        for (int j = 0; j <= r; ++j)
        {
            const float term = j >= juce::jmin (s0, s1) && j <= juce::jmax (s0, s1) ? w : 0.0f;
            auto& h = history[(size_t) j];
            h = h * 0.9f + 0.1f * term;
            // A fading row would end in subnormal numbers, which many processors handle slowly, so
            // it is set to 0.
            if (std::fpclassify (h) == FP_SUBNORMAL)
                h = 0.0f;
            // These sums do not fade, so each sample since the press counts alike, which makes the
            // value an average.
            if (holdMatches)
                holdSums[(size_t) j] += 0.1f * term;
        }
        lastLoad = l;
    }
    updateValue();
}

void jControlCPUguage::updateValue()
{
    const auto& rows = holding && holdSums.size() == history.size() ? holdSums : history;
    const double r = (double) history.size() - 1.0;
    double s = 0.0, t = 0.0;
    for (size_t j = 0; j < rows.size(); ++j)
    {
        s += rows[j];
        t += rows[j] * (double) j * (double) j;
    }
    // Squaring the row index undoes the square-root scale: with r = 100, a single lit row 50 gives
    // 2500 / 10000, or 25 percent. Empty rows, or a single row where r is 0, give 0 and avoid a
    // division by zero.
    getEntry (0).value = s > 0.0 && r > 0.0 ? t / s / (r * r) * 100.0 : 0.0;
    refreshBubble();
}

void jControlCPUguage::renderFace()
{
    fitHistory();
    if (listener != nullptr)
    {
        const auto answer = listener->ask ("jControl", "cpuusage", {}, {});
        // The answer is a block of raw floats, so its byte size gives the count. Any other kind of
        // answer adds nothing to the history.
        if (auto* block = answer.getBinaryData())
            addSamples (static_cast<const float*> (block->getData()), (int) (block->getSize() / sizeof (float)));
        else
            updateValue();
    }
    clearImageRect (&faceImage, -1, -1, -1, -1);
    updateGlassImage (this, glass, getWidth(), getHeight(), 0.66f, 1.0f);
    {
        juce::Graphics g (faceImage);
        const auto base = juce::Colour ((juce::uint8) 255, (juce::uint8) 95, (juce::uint8) 0);
        for (size_t j = 0; j < history.size(); ++j)
        {
            // The square root lifts weak rows: 0.01 is drawn at about a fifth of full brightness,
            // and 0.25 already reaches the limit.
            const float brightness = juce::jmin (1.0f, base.getBrightness() * 2.0f * std::sqrt (history[j]));
            g.setColour (base.withBrightness (brightness));
            g.drawHorizontalLine (getHeight() - (int) j - 1, 3.0f, (float) getWidth() - 3.0f);
        }
    }
    if (glass != nullptr)
        blendImageOver (&faceImage, glass.get(), 0, 0, getWidth(), getHeight());
}

void jControlCPUguage::timerCallbackOther (int id)
{
    if (id == refreshTimer)
        invalidateFace();
}

void jControlCPUguage::controlMouseDown (const juce::MouseEvent&)
{
    holding = true;
    holdSums.assign (history.size(), 0.0f);
    tipformat = averageText;
}

void jControlCPUguage::controlMouseUp (const juce::MouseEvent&)
{
    holding = false;
    holdSums.clear();
    tipformat = currentText;
}

jControl* buildCpuGauge (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlCPUguage();
    panel.addControlFromXml (control, &element);
    control->setUp();
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
