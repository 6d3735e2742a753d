/*
 * Runs a slide show as a cycle between two timers and the renderer. When the display timer fires,
 * it asks for a fade; renderFace() then starts the fade timer, whose ticks each advance the
 * fraction and ask for another rendering. At the end of the fade the next picture becomes the
 * current one, a further one is loaded, and the renderer restarts the display timer. Since the
 * renderer starts these timers, slow drawing stretches a fade instead of skipping steps.
 */
#include "gui/controls/slideshow.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"

#include <cmath>

namespace tubeforge
{
jControlSlideshow::jControlSlideshow() = default;

void jControlSlideshow::loadNext()
{
    if (slides.empty())
        return;
    // The index starts at -1, so the first call takes slide 0. The last slide wraps to the first,
    // and a single slide follows itself.
    index = (index + 1) % (int) slides.size();
    const auto& s = slides[(size_t) index];
    nextPicture = panelxml::readImage (archive, s.fileName);
    nextDisplayMs = s.displayMs;
    nextFadeMs = s.fadeMs;
}

void jControlSlideshow::setArchive (jSimpleArchive* a, const juce::String& descriptionFile)
{
    archive = a;
    // Everything is reset before the early returns, so a missing or unusable description leaves an
    // empty show with both timers stopped.
    slides.clear();
    stopTimer (displayTimerId);
    stopTimer (fadeTimerId);
    currentPicture = {};
    nextPicture = {};
    index = -1;
    currentDisplayMs = currentFadeMs = nextDisplayMs = nextFadeMs = -1;
    fadeFraction = 0.0f;
    startDisplayAtRender = startFadeAtRender = false;
    if (archive == nullptr)
        return;
    const auto text = archive->readText (descriptionFile);
    if (text.isEmpty())
        return;
    auto root = parseXml (text);
    if (root == nullptr || ! root->hasTagName ("slideshow"))
        return;
    fadeCurve = root->getIntAttribute ("fade_type", 0);
    for (auto* child : root->getChildWithTagNameIterator ("slide"))
        slides.push_back ({ child->getStringAttribute ("filename"), child->getIntAttribute ("display_ms", 1000),
                            child->getIntAttribute ("fade_away_ms", 500) });
    if (slides.empty())
        return;
    // loadNext() fills only the next slot, so slide 0 is loaded there, moved to the current slot,
    // and the slot filled again. From then on index names the upcoming slide, not the visible one.
    loadNext();
    currentPicture = nextPicture;
    currentDisplayMs = nextDisplayMs;
    currentFadeMs = nextFadeMs;
    fadeFraction = 0.0f;
    loadNext();
    startTimer (displayTimerId, std::max (1, currentDisplayMs));
    stopTimer (fadeTimerId);
}

void jControlSlideshow::timerCallbackOther (int id)
{
    if (id == displayTimerId)
    {
        stopTimer (displayTimerId);
        // With a 66 ms tick and a 500 ms fade the step is 0.132, so the eighth tick passes 1 and
        // ends the fade. The lower bound of 1 keeps a zero fade time from dividing by zero.
        fadeStep = (float) tickPeriod / (float) std::max (1, currentFadeMs);
        fadeFraction = 0.0f;
        startFadeAtRender = true;
        invalidateFace();
    }
    else if (id == fadeTimerId)
    {
        stopTimer (fadeTimerId);
        const float x = fadeFraction + fadeStep;
        if (x >= 1.0f)
        {
            currentPicture = nextPicture;
            currentDisplayMs = nextDisplayMs;
            currentFadeMs = nextFadeMs;
            fadeFraction = 0.0f;
            loadNext();
            startDisplayAtRender = true;
        }
        else
        {
            fadeFraction = x;
            startFadeAtRender = true;
        }
        invalidateFace();
    }
}

void jControlSlideshow::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    float f = fadeFraction;
    // Only the blend is curved; fadeFraction itself stays linear. Halfway through, curve 1 gives
    // about 0.71, curve 2 gives 0.25 and other values 0.5.
    if (fadeCurve == 1)
        f = std::sqrt (f);
    else if (fadeCurve == 2)
        f = f * f;
    blendCrossfadeOver (&faceImage, &nextPicture, &currentPicture, f, 0, 0, getWidth(), getHeight(), 0, 0, 0, 0);
    // Large faces tick at half the rate: 250 x 199 gets 33 ms, 250 x 200 gets 66 ms.
    tickPeriod = getWidth() * getHeight() < 50000 ? 33 : 66;
    if (startDisplayAtRender)
    {
        startDisplayAtRender = false;
        startTimer (displayTimerId, std::max (1, currentDisplayMs));
    }
    if (startFadeAtRender)
    {
        startFadeAtRender = false;
        startTimer (fadeTimerId, tickPeriod);
    }
}

jControl* jControlSlideshow::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    auto* show = new jControlSlideshow();
    panel.addControlFromXml (show, &e);
    show->setArchive (archive, readString (e, "bg"));
    show->setBounds (readInt (e, "x", 0), readInt (e, "y", 0), readInt (e, "cx", 100), readInt (e, "cy", 100));
    return show;
}
} // namespace tubeforge
