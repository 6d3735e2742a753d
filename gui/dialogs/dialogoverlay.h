#pragma once
// The dimming overlay under every in-editor dialog, and the two process-wide lists that serve the overlays: the
// registry of open dialogs (so that other parts can ask whether one is open, or hide them all around a screenshot) and
// the panel areas the overlays painted (so that a control lying completely under a dialog's panel can skip its
// repaint).
//
// An overlay is as large as the dialog's parent, dims it with a translucent colour, paints the panel behind the
// dialog and its two bars (shadow, texture, outline) into a cached picture, and catches every click that misses the
// dialog: such a click answers like the dialog's single button.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tubeforge
{
class jpseudomodaldialog;

class jInvisibleComponent : public juce::Component
{
public:
    jInvisibleComponent (jpseudomodaldialog* dialog, bool ownsWindow);
    ~jInvisibleComponent() override; // deletes its children: the dialog and both bars

    void setInvisible (bool shouldPaintNothing);
    void setColour (juce::Colour c) { colour = c; }
    juce::Colour getColour() const { return colour; }
    juce::Rectangle<int> getPanelArea() const { return panelArea; }
    jpseudomodaldialog* getDialog() const { return dialog; }

    void paint (juce::Graphics& g) override;
    void childBoundsChanged (juce::Component* child) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override; // the overlay keeps covering the parent (a zoom or a resized editor)

private:
    void rebuildComposite();

    bool invisible = false;
    jpseudomodaldialog* dialog;
    juce::Colour colour { 0x34001122 };
    std::unique_ptr<juce::Image> composite, panelBackground, colourLayer;
    juce::Rectangle<int> panelArea;
    bool ownsWindow;
};

// The child indices from the top-level component down to the component (empty for a top-level component).
std::vector<int> getZOrderPath (const juce::Component* component);

// True when an overlay lying above the component (by z-order path) painted a panel that covers the component's whole
// area on the screen. The caller passes the component's own z-order path.
bool isCoveredByDialogOverlay (const juce::Component* component, std::vector<int> zOrderPath);

// Adds or updates the overlay's painted panel area, and removes it (message thread). An overlay removes its own
// entry when it is deleted.
void registerDialogOverlayArea (juce::Component* overlay, juce::Rectangle<int> area);
void unregisterDialogOverlayArea (juce::Component* overlay);

// Shows or hides the overlay (and with it the dialog) of every open dialog.
void setPseudoModalDialogsVisible (bool visible);

// True while at least one dialog is open.
bool isPseudoModalDialogOpen();

// The registry of open dialogs, used by the dialogs themselves (safe from any thread).
void registerOpenDialog (juce::Component* overlay);
void unregisterOpenDialog (juce::Component* overlay);
} // namespace tubeforge
