#pragma once
// jControlComboFolderWildcard: a combo box listing the entries of a folder or packed archive below the data folder
// whose names match a wildcard (cabinets, microphones, tone-matching profiles), optionally without their extension
// and grouped by the "sort" attribute of each entry's "meta.xml". Profile lists are scanned again each time they
// open, so a profile saved since the panel was built is offered.

#include "gui/kinds/comboboxtext.h"

namespace tubeforge
{
class jControlComboFolderWildcard : public jControlComboBoxText, public ComboBoxSimpleCallback
{
public:
    jControlComboFolderWildcard();

    void scanFolder (const juce::String& folder, const juce::String& wildcard, bool stripExtensions, bool groupByMeta);
    void refreshContents() override;

    // The name shown for a listed entry name ("" to skip it).
    static juce::String shownName (const juce::String& listed, bool stripExtensions);

    // Profile lists are read again just before their popup opens.
    void aboutToShowPopup() override;

private:
    juce::String folder, wildcard;
    bool stripExtensions = true, groupByMeta = false;
};
} // namespace tubeforge
