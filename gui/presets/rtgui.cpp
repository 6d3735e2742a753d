/*
 * Draws and updates a dialog whose content lives with its listener. refresh pulls the text,
 * picture and progress values into members, and paint lays them out from top to bottom with a
 * running y. The height that results is compared with the dialog's real size, and a mismatch
 * resizes it on a later message. An answer goes the other way, through beforeSend, which reports
 * it under the item's name.
 */
#include "gui/presets/rtgui.h"

#include "gui/panel/builderrules.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
rtgui_generic::rtgui_generic (juce::Component* parent, genericlistener* l, const juce::String& name,
                              const juce::String& caption1, const juce::String& caption2, const juce::String& caption3)
    : jpseudomodaldialog (parent, l, {}, caption1, caption1, caption2, caption2, caption3, caption3, true), listener (l),
      itemName (name)
{
    // The height of 30 is only a start: the first paint works out the real one. The text and
    // picture stay empty until the first refresh.
    centreInParent (600, 30);
    setVisible (true);
}

double rtgui_generic::progressFraction (double value, double from, double to)
{
    // A range of zero length divides by zero, and the infinite or NaN result becomes 0 below. A
    // falling range works too: value -15 from 0 to -60 gives 0.25.
    const double f = (value - from) / (to - from);
    return std::isfinite (f) ? juce::jlimit (0.0, 1.0, f) : 0.0;
}

juce::String rtgui_generic::progressLabel (double fraction, double value, const juce::String& unit)
{
    // Percentages are cut, not rounded, so 0.429 shows as "42%" and "100%" appears only when the
    // fraction reaches 1.
    if (unit == "%")
        return juce::String (juce::jlimit (0, 100, (int) (fraction * 100.0))) + "%";
    // Rounds to one decimal with halves going away from zero: -12.25 becomes 122.5 + 0.5 = 123, so
    // -12.3.
    const double rounded = (value < 0 ? -1.0 : 1.0) * std::floor (std::abs (value) * 10.0 + 0.5) / 10.0;
    return juce::String (rounded, 1) + " " + unit;
}

void rtgui_generic::refresh()
{
    if (listener == nullptr)
        return;
    const auto get = [this] (const char* key) { return listener->ask ("RTGUI", itemName, key); };
    text = get ("TEXT").toString();
    const auto name = get ("IMAGE").toString();
    // The picture is read from the archive again only when its name changes, since refresh runs
    // after every change of the item.
    if (! name.equalsIgnoreCase (imageName))
    {
        imageName = name;
        image = panelxml::readImage (guiArchive(), panelxml::resolveImageName (guiArchive(), name));
    }
    progressHeader = get ("PROGRESS_HEADER").toString();
    // An empty header means no bar. The old values then stay in the members, but paint does not
    // use them.
    if (progressHeader.isNotEmpty())
    {
        progressValue = (double) get ("PROGRESS_VALUE");
        progressFrom = (double) get ("PROGRESS_FROM");
        progressTo = (double) get ("PROGRESS_TO");
        progressUnit = get ("PROGRESS_UNIT").toString();
    }
    repaint();
}

void rtgui_generic::handleCommandMessage (int commandId)
{
    if (commandId == refreshCommand)
        refresh();
    else
        jpseudomodaldialog::handleCommandMessage (commandId);
}

void rtgui_generic::aboutToClose()
{
    // Every report that beforeSend makes from here on carries the tag "async".
    closingAsync = true;
}

void rtgui_generic::beforeSend (const juce::String& name, juce::var value1, juce::var, juce::var)
{
    if (listener == nullptr)
        return;
    // A string in value1 is the result; otherwise the message's own name is.
    const auto result = value1.isString() ? value1.toString() : name;
    listener->say ("RTGUI", itemName, result, closingAsync ? "async" : "");
}

void rtgui_generic::paint (juce::Graphics& g)
{
    int y = 0, textWidth = 540, width = 600;
    if (image.isValid())
    {
        // A picture wider than 250 sets the widths: 400 pixels give a text width of 460 and a
        // dialog width of 520. A smaller one is centred in the current width.
        if (image.getWidth() > 250)
        {
            textWidth = image.getWidth() + 60;
            width = image.getWidth() + 120;
        }
        else
            width = getWidth();
        g.drawImageAt (image, width / 2 - image.getWidth() / 2, 15);
        y = image.getHeight() + 15;
    }
    const auto colour = findColour (juce::ComboBox::textColourId);
    g.setColour (colour);
    if (text.isNotEmpty())
    {
        // Lays the text out once without drawing it, to learn the height it takes when wrapped to
        // textWidth.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (g.getCurrentFont(), text, 0.0f, 0.0f, (float) textWidth, 1000.0f,
                              juce::Justification::centredTop, 1000, 0.7f);
        const auto b = glyphs.getBoundingBox (0, -1, true);
        const int h = (int) (std::ceil (b.getBottom()) - std::floor (b.getY()));
        const int w = (int) (std::ceil (b.getRight()) - std::floor (b.getX()));
        g.drawFittedText (text, width / 2 - (int) b.getWidth() / 2, y + 15, w, h, juce::Justification::centredTop, 1000, 0.0f);
        y += 15 + h;
    }
    if (progressHeader.isNotEmpty())
    {
        const double fraction = progressFraction (progressValue, progressFrom, progressTo);
        auto font = g.getCurrentFont();
        font.setHorizontalScale (1.0f);
        g.setFont (font);
        y += 15;
        g.drawSingleLineText (progressHeader, 30, y + (int) font.getHeight());
        y += (int) font.getHeight();
        const juce::Rectangle<int> bar (30, y + 10, textWidth, 21);
        g.setColour (findColour (juce::ProgressBar::backgroundColourId));
        g.fillRect (bar);
        g.setColour (findColour (juce::ProgressBar::foregroundColourId));
        g.fillRect (30, y + 10, (int) (textWidth * fraction), 21);
        g.setColour (juce::Colours::black);
        g.drawRect (bar, 1);
        g.setColour (colour);
        g.drawFittedText (progressLabel (fraction, progressValue, progressUnit), bar, juce::Justification::centred, 1, 0.0f);
        // 31 is the gap of 10 above the bar plus its height of 21.
        y += 31;
    }
    y += 15;
    if (y != getHeight() || width != getWidth())
    {
        // The resize waits for the message loop, so the bounds do not change in the middle of
        // painting. The safe pointer covers a dialog deleted before then. Once the size matches,
        // paint posts nothing more.
        juce::Component::SafePointer<rtgui_generic> self (this);
        juce::MessageManager::callAsync ([self, width, y] {
            if (self != nullptr)
                self->centreInParent (width, y);
        });
    }
}
} // namespace tubeforge
