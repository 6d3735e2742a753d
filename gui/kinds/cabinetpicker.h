#pragma once
// jControlCab: the picture of the cabinet named by its first binding, with the recording positions its archive
// offers as dots over the picture. Hovering a dot shows what it is; clicking it selects that recording position
// (said through the second binding). The archive is opened once per cabinet name and kept until the name changes.

#include "gui/controls/control.h"

#include <map>
#include <memory>

namespace tubeforge
{
class jSimpleArchive;

class jControlCab : public jControl
{
public:
    struct recordingPosition
    {
        float x = 0.0f, y = 0.0f;
        juce::String name;
    };

    jControlCab();
    ~jControlCab() override;

    void setOptions (bool glassyHighlight, bool ownPicture, bool positionsEnabled, const juce::String& folder);

    // The name a recording position gets on the generic speaker cone at (x, y) percent of the picture, with the
    // microphone's distance from the grille (shown only when above 0).
    static juce::String positionName (double xPercent, double yPercent, double distance);
    // The archive path of a cabinet name below the data folder.
    juce::String cabinetPath (const juce::String& cabinetName) const;

    const std::map<int, recordingPosition>& getPositions() const { return positions; }
    int getSelectedPosition() const { return selectedPosition; }
    int getHoveredPosition() const { return hoveredPosition; }
    // How many times an archive was opened (each cabinet name once).
    int getArchiveOpenCount() const { return archiveOpens; }

    void renderFace() override;
    bool followsSiblingChanges() override { return true; }
    void paintOverlay (juce::Graphics& g) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseEnter (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    void openCabinet (const juce::String& cabinetName);
    void layOutPositions();
    void showHoverBubble (juce::Point<int> at);

    std::unique_ptr<jSimpleArchive> cabinetArchive;
    juce::String openedPath;
    bool opened = false;
    int archiveOpens = 0;
    juce::Image sourcePicture;
    juce::Image picture;
    int pictureX = 0, pictureY = 0;
    juce::Point<int> laidOutFor;
    int hoveredPosition = -1;
    int selectedPosition = -1;
    bool glassy = false, positionsEnabled = false, ownPicture = false, usesGenericCone = false;
    juce::Image selectedDot;
    juce::String folder { "composite ir" };
    std::unique_ptr<juce::XmlElement> meta;
    std::map<int, recordingPosition> positions;
};

// The folder attribute of the pickers: slashes trimmed at both ends, "composite ir" when empty.
juce::String pickerFolder (const juce::String& text);
} // namespace tubeforge
