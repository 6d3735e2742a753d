#pragma once
// bankwithpresetspanel: one bank of the preset manager's list: its head row, and while the bank is unfolded (or a
// search is shown) a first row for new presets and one row per preset, with the meta-info panel under the
// unfolded preset. It listens to all its rows: folding, refreshing and its part of drag and drop are handled here,
// everything else goes on to the hub unchanged. It draws the frame of the unfolded preset, the highlight of a preset
// being dragged out of it and the drop marker while a preset is dragged over it. The first panel of the full
// manager holds only the new-bank row.

#include "framework/genericlistener.h"
#include "storage/bankstore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tubeforge
{
class bankstrip;
class presetstrip;

class bankwithpresetspanel : public juce::Component, public genericlistener
{
public:
    bankwithpresetspanel (const bankentry& bank, genericlistener* hub, int width, bool newBankRow, bool pickOnly,
                          const juce::String& searchFilter, juce::Component* parentEditor, bool forInputProfiles,
                          bool isBundle);
    ~bankwithpresetspanel() override;

    void rebuildPresetList (const juce::String& renameIdentity);
    void setDragSource (const juce::String& identity);

    const bankentry& getBank() const { return bank; }
    bankstrip* getBankStrip() const { return bankStrip.get(); }
    const std::vector<presetstrip*>& getRows() const { return rows; }
    juce::Component* getMetaPanel() const { return metaPanel.get(); }
    bool isNewBankRow() const { return newBankRow; }
    const juce::String& getUnfoldedPreset() const { return unfoldedPreset; }
    // The row of a preset (null when it has none).
    presetstrip* findRow (const juce::String& presetId) const;
    // What the last hover left: over the head row, the preset row under it, a copy.
    bool isPointerInside() const { return pointerInside; }
    bool isOverBankStrip() const { return overBankStrip; }
    const juce::String& getDropTargetRow() const { return dropTargetRow; }
    juce::Rectangle<int> getDropMarker() const { return dropMarker; }

    void paint (juce::Graphics& g) override;
    void handleCommandMessage (int id) override;
    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;

private:
    void clearRows();
    void shrinkWrap (bool searchMode, bool anyRow);
    void hover (int x, int y, bool copy);
    void executeDrop();
    void collectEntries (std::vector<presetentry>& entries);
    bool matchesSearch (const presetentry& entry, const juce::String& bundleDescriptionText);

    bankentry bank;
    int width;
    genericlistener* hub;
    std::unique_ptr<bankstrip> bankStrip;
    std::vector<presetstrip*> rows; // owned (children)
    std::unique_ptr<juce::Component> metaPanel;
    bool newBankRow, pickOnly;
    juce::Rectangle<int> unfoldedFrame;
    juce::String searchFilter;
    juce::Component* parentEditor;
    bool forInputProfiles;
    int dragState = 0;
    juce::Rectangle<int> dragHighlight;
    juce::String dragSource;
    bool pointerInside = false;
    int pointerX = 0, pointerY = 0;
    bool overBankStrip = false;
    juce::String dropTargetRow;
    juce::Rectangle<int> dropMarker;
    bool dropCopy = false;
    juce::String unfoldedPreset;
};
} // namespace tubeforge
