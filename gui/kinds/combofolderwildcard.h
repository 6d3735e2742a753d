#pragma once
// jControlComboFolderWildcard: a combo box listing the entries of a folder or packed archive below the data folder
// whose names match a wildcard (cabinets, microphones, tone-matching profiles), optionally without their extension
// and grouped by the "sort" attribute of each entry's "meta.xml". Profile lists are scanned again each time they
// open, so a profile saved since the panel was built is offered.

#include "gui/kinds/comboboxtext.h"

namespace tubeforge
{
class jControlComboFolderWildcard : public jControlComboBoxText
{
public:
    jControlComboFolderWildcard();

    void scanFolder (const juce::String& folder, const juce::String& wildcard, bool stripExtensions, bool groupByMeta);
    void refreshContents() override;

    // The name shown for a listed entry name ("" to skip it).
    static juce::String shownName (const juce::String& listed, bool stripExtensions);

    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::String folder, wildcard;
    bool stripExtensions = true, groupByMeta = false, rescanOnOpen = false;
};
} // namespace tubeforge
