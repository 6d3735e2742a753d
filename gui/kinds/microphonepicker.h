#pragma once
// jControlMikes: the picture of the microphone named by its binding, read from the microphone's archive below the
// data folder ("composite ir/mikes/NAME"). Older names with a maker's prefix are found without it; a microphone
// whose archive holds no picture is shown as the GUI folder's generic microphone.

#include "gui/controls/control.h"

#include <memory>

namespace tubeforge
{
class jSimpleArchive;

class jControlMikes : public jControl
{
public:
    void setOptions (bool glassyHighlight, const juce::String& folder);

    void renderFace() override;
    bool isDisplayOnly() override { return true; }
    bool followsSiblingChanges() override { return true; }

    bool hasArchive() const { return mikeArchive != nullptr; }

private:
    std::unique_ptr<jSimpleArchive> mikeArchive;
    bool glassy = false;
    juce::String folder { "composite ir" };
};
} // namespace tubeforge
