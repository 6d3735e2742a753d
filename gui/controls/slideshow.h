#pragma once
// jControlSlideshow: a sequence of pictures from the panel's archive, each shown for its own time and cross-faded
// into the next with a chosen fade curve, starting again after the last. The description is an XML file of the
// archive: <slideshow fade_type="0|1|2"> with <slide filename=".." display_ms=".." fade_away_ms=".."/> children.

#include "gui/controls/control.h"

#include <vector>

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlSlideshow : public jControl
{
public:
    static constexpr int displayTimerId = 19;
    static constexpr int fadeTimerId = 20;

    struct slide
    {
        juce::String fileName;
        int displayMs = 1000;
        int fadeMs = 500;
    };

    jControlSlideshow();

    void setArchive (jSimpleArchive* archive, const juce::String& descriptionFile);

    const std::vector<slide>& getSlides() const { return slides; }
    int getFadeCurve() const { return fadeCurve; }
    int getTickPeriod() const { return tickPeriod; }
    float getFadeFraction() const { return fadeFraction; }
    float getFadeStep() const { return fadeStep; }
    int getIndex() const { return index; }

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void renderFace() override;
    void timerCallbackOther (int id) override;
    bool isDisplayOnly() override { return true; }

private:
    void loadNext();

    jSimpleArchive* archive = nullptr;
    std::vector<slide> slides;
    int index = -1;
    juce::Image currentPicture, nextPicture;
    int currentDisplayMs = -1, currentFadeMs = -1, nextDisplayMs = -1, nextFadeMs = -1;
    float fadeFraction = 0.0f, fadeStep = 0.0f;
    int fadeCurve = 0;
    int tickPeriod = 66;
    bool startDisplayAtRender = false, startFadeAtRender = false;
};

} // namespace tubeforge
