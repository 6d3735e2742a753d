#include "gui/dialogs/dialogoverlay.h"

#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/look/imageops.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/look/panelbackground.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
struct DialogOverlayArea
{
    std::vector<int> zOrderPath;
    juce::Component* owner;
    juce::Rectangle<int> area;
};

std::vector<DialogOverlayArea>& dialogOverlayAreas()
{
    static std::vector<DialogOverlayArea> areas;
    return areas;
}

juce::CriticalSection& openDialogRegistryLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::vector<juce::WeakReference<juce::Component>>& openDialogRegistry()
{
    static std::vector<juce::WeakReference<juce::Component>> registry;
    return registry;
}

// The box around children (only visible ones when asked), started at zeros: while it is all zeros, the next box
// replaces it.
juce::Rectangle<int> childrenBox (const juce::Component& parent, bool visibleOnly, bool skipEmpty)
{
    juce::Rectangle<int> box;
    for (auto* child : parent.getChildren())
    {
        if (visibleOnly && ! child->isVisible())
            continue;
        const auto b = child->getBounds();
        if (box.isEmpty())
            box = b;
        else if (! skipEmpty || (b.getWidth() > 0 && b.getHeight() > 0))
            box = box.getUnion (b);
    }
    return box;
}
} // namespace

jInvisibleComponent::jInvisibleComponent (jpseudomodaldialog* d, bool window) : dialog (d), ownsWindow (window)
{
    setInterceptsMouseClicks (true, true);
}

jInvisibleComponent::~jInvisibleComponent()
{
    unregisterDialogOverlayArea (this);
    for (int i = getNumChildComponents(); --i >= 0;)
        delete getChildComponent (i);
}

void jInvisibleComponent::setInvisible (bool shouldPaintNothing)
{
    invisible = shouldPaintNothing;
    repaint();
}

void jInvisibleComponent::rebuildComposite()
{
    const int w = std::max (getWidth(), 1), h = std::max (getHeight(), 1);
    composite = std::make_unique<juce::Image> (newSoftwareImage (w, h));
    if (colourLayer == nullptr || colourLayer->getWidth() != w || colourLayer->getHeight() != h)
    {
        colourLayer = std::make_unique<juce::Image> (newSoftwareImage (w, h));
        fillImageWithColour (colourLayer.get(), colour);
    }
    copyImagePixels (composite.get(), colourLayer.get());

    auto area = childrenBox (*this, false, true);
    area = juce::Rectangle<int> (area.getX() - 1, area.getY() - 1, std::max (0, area.getWidth() + 2),
                                 std::max (0, area.getHeight() + 2));
    panelArea = area;

    juce::Graphics g (*composite);
    {
        // The shadow leaves its own translucent fill behind; the panel drawn next must not inherit it.
        const juce::Graphics::ScopedSaveState beforeShadow (g);
        juce::DropShadow (juce::Colour (0x99000000), 6, { 0, 4 }).drawForRectangle (g, panelArea);
    }
    if (auto* look = dynamic_cast<lookAndFeelTubeforge*> (&getLookAndFeel()))
        look->drawGenericBackground (panelBackground, (juce::pointer_sized_int) this, panelArea.getWidth(),
                                     panelArea.getHeight(), false);
    else
        renderDialogBackground (panelBackground, findColour (juce::AlertWindow::backgroundColourId),
                                panelArea.getWidth(), panelArea.getHeight(), -1, 0.5f, 1.0f);
    if (panelBackground != nullptr)
        g.drawImageAt (*panelBackground, panelArea.getX(), panelArea.getY());
    g.setColour (juce::Colour (0x88ffffff));
    g.drawRect (panelArea, 1);
    g.setColour (juce::Colour (0xaa000000));
    g.drawRect (panelArea.getX() - 1, panelArea.getY() - 1, std::max (0, panelArea.getWidth() + 2),
                std::max (0, panelArea.getHeight() + 2), 1);
    registerDialogOverlayArea (this, panelArea);
}

void jInvisibleComponent::paint (juce::Graphics& g)
{
    if (invisible)
        return;
    if (composite == nullptr || composite->getWidth() != std::max (getWidth(), 1)
        || composite->getHeight() != std::max (getHeight(), 1))
        rebuildComposite();
    g.drawImageAt (*composite, 0, 0);
}

void jInvisibleComponent::childBoundsChanged (juce::Component*)
{
    composite.reset();
    panelBackground.reset();
    if (ownsWindow)
    {
        const auto box = childrenBox (*this, true, false);
        setSize (std::max (0, box.getX()) + std::max (0, box.getRight()),
                 std::max (0, box.getY()) + std::max (0, box.getBottom()));
    }
    repaint();
}

void jInvisibleComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && dialog != nullptr)
        dialog->defaultButtonPressed();
}

void jInvisibleComponent::parentHierarchyChanged()
{
    // The dialog's parent went away (the editor closed) while the dialog was open: close it quietly, later.
    if (! ownsWindow && getParentComponent() == nullptr && dialog != nullptr)
        dialog->discardAsync();
}

void jInvisibleComponent::parentSizeChanged()
{
    if (! ownsWindow && dialog != nullptr && ! dialog->isClosing())
        setBounds (dialog->getParentArea());
}

//======================================================================================================================
std::vector<int> getZOrderPath (const juce::Component* component)
{
    std::vector<int> path;
    for (auto* c = component; c != nullptr && c->getParentComponent() != nullptr; c = c->getParentComponent())
        path.insert (path.begin(), c->getParentComponent()->getIndexOfChildComponent (c));
    return path;
}

void registerDialogOverlayArea (juce::Component* overlay, juce::Rectangle<int> area)
{
    auto path = getZOrderPath (overlay);
    auto& areas = dialogOverlayAreas();
    for (auto& a : areas)
        if (a.owner == overlay)
        {
            a.zOrderPath = std::move (path);
            a.area = area;
            return;
        }
    areas.push_back ({ std::move (path), overlay, area });
}

void unregisterDialogOverlayArea (juce::Component* overlay)
{
    auto& areas = dialogOverlayAreas();
    areas.erase (std::remove_if (areas.begin(), areas.end(), [overlay] (const auto& a) { return a.owner == overlay; }),
                 areas.end());
}

bool isCoveredByDialogOverlay (const juce::Component* component, std::vector<int> zOrderPath)
{
    if (component == nullptr)
        return false;
    for (const auto& entry : dialogOverlayAreas())
    {
        const auto& e = entry.zOrderPath;
        size_t k = 0;
        while (k < e.size() && k < zOrderPath.size() && e[k] == zOrderPath[k])
            ++k;
        bool above;
        if (k < e.size() && k < zOrderPath.size())
            above = e[k] > zOrderPath[k]; // the first difference decides
        else
            above = k < e.size();         // the overlay lies inside the component; ending first means below
        if (! above)
            continue;
        const auto mine = component->localAreaToGlobal (component->getLocalBounds());
        const auto panel = entry.owner->localAreaToGlobal (entry.area);
        if (panel.contains (mine))
            return true;
    }
    return false;
}

void registerOpenDialog (juce::Component* overlay)
{
    const juce::ScopedLock lock (openDialogRegistryLock());
    openDialogRegistry().emplace_back (overlay);
}

void unregisterOpenDialog (juce::Component* overlay)
{
    const juce::ScopedLock lock (openDialogRegistryLock());
    auto& registry = openDialogRegistry();
    for (auto it = registry.begin(); it != registry.end(); ++it)
        if (it->get() == overlay)
        {
            registry.erase (it);
            return;
        }
}

void setPseudoModalDialogsVisible (bool visible)
{
    const juce::ScopedLock lock (openDialogRegistryLock());
    for (auto& entry : openDialogRegistry())
        if (auto* overlay = entry.get())
            overlay->setVisible (visible);
}

bool isPseudoModalDialogOpen()
{
    const juce::ScopedLock lock (openDialogRegistryLock());
    return ! openDialogRegistry().empty();
}
} // namespace tubeforge
