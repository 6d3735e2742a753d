/*
 * Builds the two dialogs around the bank list and registers the functions through which other
 * controls open the profile browser. A concrete dialog's constructor calls presetmanager::build,
 * which loads the panel for its width, works out the height and then lets the panel create the
 * viewport and the list. The order matters, since the list takes its size from the finished panel.
 * The TMX dialog also borrows the opener's routing value for as long as it lives.
 */
#include "gui/presets/presetmanager.h"

#include "gui/controls/fileselector.h"
#include "gui/kinds/mixerpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/panelfiles.h"

namespace tubeforge
{
presetmanager_panel::presetmanager_panel (jcEngine* e, genericlistener* l, bool inputProfiles, juce::Component* p)
    : engine (e), listener (l), forInputProfiles (inputProfiles), parent (p)
{
    setOwner (parent);
}

presetmanager_panel::~presetmanager_panel()
{
    // The viewport owns the list, so this deletes both while the rest of the panel still exists;
    // bankList must not be used afterwards.
    viewport.reset();
}

void presetmanager_panel::build (bool tmx, bool pickOnly, const juce::String& folder, const juce::String& wildcard)
{
    // The list is 12 narrower than the panel to leave room for the scroll bar: a panel 560 wide
    // gives a list of 548.
    const int w = getWidth(), h = getHeight();
    viewport = std::make_unique<juce::Viewport> (juce::String());
    addAndMakeVisible (*viewport);
    viewport->setBounds (0, 0, w, h);
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (12);
    if (tmx)
        bankList = new bankbackgroundpanelTMX (parent, engine, listener, w - 12, h, pickOnly, folder, wildcard,
                                               forInputProfiles);
    else
        bankList = new bankbackgroundpanelPRESETS (parent, engine, listener, w - 12, h, pickOnly, folder, wildcard, false);
    bankList->rebuildBanks ({});
    bankList->setVisible (true);
    // The true hands ownership of the list to the viewport, which is why bankList is a plain
    // pointer.
    viewport->setViewedComponent (bankList, true);
    bankList->setViewport (viewport.get());
}

int presetmanager::listHeightFor (int parentWidth)
{
    // A width of 1000 gives 750; a width of 500 would give 375 and is raised to 400.
    return juce::jmax (400, (int) (0.75 * parentWidth));
}

// Creates no panel yet, so that a subclass can do its own preparation before it calls build.
presetmanager::presetmanager (juce::Component* p, jcEngine* e, genericlistener* l, const juce::String& title)
    : jpseudomodaldialog (p, nullptr, title, {}, {}, {}, {}, {}, {}, true), engine (e), listener (l), parent (p)
{
}

presetmanager::~presetmanager()
{
    panel.reset();
}

void presetmanager::build (bool tmx, bool forInputProfiles, bool pickOnly, const juce::String& folder,
                           const juce::String& wildcard)
{
    panel = std::make_unique<presetmanager_panel> (engine, listener, forInputProfiles, parent);
    loadPresetPanel (*panel, "presetmanager_panel.xml");
    const int w = panel->getWidth();
    // Without a parent the width counts as 0, which gives the minimum height of 400.
    const int parentWidth = parent != nullptr ? parent->getScreenBounds().getWidth() : 0;
    const int h = listHeightFor (parentWidth);
    panel->setSize (w, h);
    panel->build (tmx, pickOnly, folder, wildcard);
    addAndMakeVisible (*panel);
    centreInParent (w, h);
}

presetmanagerPRESETS::presetmanagerPRESETS (juce::Component* p, jcEngine* e, genericlistener* l)
    : presetmanager (p, e, l, "Preset Manager")
{
    // A listener makes the dialog a picker; without one the full manager is built.
    build (false, false, l != nullptr, {}, {});
}

presetmanagerPRESETS* openPresetManager (juce::Component* editor, jcEngine* engine)
{
    // The pointer turns null by itself when the dialog is deleted. A dialog that is still closing
    // counts as gone, so a new one is opened.
    static juce::Component::SafePointer<presetmanagerPRESETS> last;
    if (last != nullptr && ! last->isClosing())
        return last.getComponent();
    last = new presetmanagerPRESETS (editor, engine, nullptr);
    return last.getComponent();
}

presetmanagerTMX::presetmanagerTMX (juce::Component* p, jcEngine* e, genericlistener* l, const juce::String& folder,
                                    const juce::String& wildcard, int routing, bool forInputProfiles)
    : presetmanager (p, e, l, "TMX Browser")
{
    // Must be read before the next step overwrites it. -1 means that there is no listener and so
    // nothing to restore.
    savedRouting = l != nullptr ? (int) l->ask ("jControl", "global_streaming_routing") : -1;
    if (routing >= 0 && l != nullptr)
        l->say ("jControl", "global_streaming_routing", routing);
    build (true, forInputProfiles, l != nullptr || folder.isNotEmpty(), folder, wildcard);
}

presetmanagerTMX::~presetmanagerTMX()
{
    // Said back even when the constructor set no routing of its own, so a change made while the
    // dialog was open is undone too.
    if (savedRouting >= 0 && listener != nullptr)
        listener->say ("jControl", "global_streaming_routing", savedRouting);
    if (listener != nullptr)
        listener->say ("jControl", "audition", juce::String(), juce::String());
}

void installProfileBrowserOpeners()
{
    mixerio_panel::profileBrowserOpener = [] (mixerio_panel& mixer, const juce::String& folder,
                                              const juce::String& wildcard, int routing, int inputMode)
    {
        // A mixer without an owner gets the dialog over its top-level component.
        auto* over = mixer.getOwner() != nullptr ? mixer.getOwner() : mixer.getTopLevelComponent();
        new presetmanagerTMX (over, nullptr, &mixer, folder, wildcard, routing, inputMode == 1);
    };
    jControlFileSelector::profileChoiceOpener = [] (const jControlFileSelector::choiceRequest& r)
    {
        // A profile browser opened by a file selector.
        auto choice = std::make_shared<dialogChoice<presetmanagerTMX>>();
        // Unlike the mixer's opener, this one keeps hold of the dialog and returns that handle to
        // the selector.
        choice->dialog = new presetmanagerTMX (r.parent, nullptr, r.listener, r.folder, r.wildcard,
                                                r.enforcedRouting, false);
        return std::shared_ptr<jControlFileSelector::openChoice> (choice);
    };
}
} // namespace tubeforge
