#pragma once
// jControlPanel: a component carrying the controls described by an XML panel file (a module's front panel, the
// title bar, the mixer panels, the about box). It reads the file from a packed archive (with the archive's parent
// as fallback), takes its size and background from the root element, makes one control per child element through
// the control factory, owns the controls as children and paints its background beneath them.
//
// The panel is the listener and the automation listener of every control it makes. The base answers nothing:
// say does nothing, ask answers void, the automation operations do nothing; subclasses give a panel its meaning.

#include "engine/engine.h"
#include "gui/controls/controllistener.h"
#include "gui/controls/scaledimagecache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace tubeforge
{
class jControl;
class jSimpleArchive;

class jControlPanel : public juce::Component,
                      public juce::Button::Listener,
                      public jControlListener,
                      public automationlistener
{
public:
    jControlPanel();
    ~jControlPanel() override;

    // Builds the panel from the panel file `fileName` of the archive chain. True when the size is positive in both
    // directions. A file that is not XML or has another root is told to the user (through the notifier) and builds
    // nothing; unknown tags, controls that cannot be built and a missing background are skipped and listed in
    // getLoadProblems(); the panel builds what it can.
    bool loadFromXml (jSimpleArchive* archive, const juce::String& fileName);
    // The same from a text already read (the archive serves images, strips and typefaces).
    bool loadFromXmlText (jSimpleArchive* archive, const juce::String& text, const juce::String& fileName = {});

    // What the last load found wrong ("" when nothing): unknown tags, kinds that gave up, parse errors.
    const juce::StringArray& getLoadProblems() const { return loadProblems; }

    void repollControls (bool onlyFollowers);
    void getControls (std::vector<jControl*>& out) const;
    void deliverValue (const juce::String& mapName, const juce::var& value);
    juce::var getControlValue (const juce::String& mapName);
    void triggerControl (const juce::String& mapName);
    jControl* findControl (const juce::String& mapName) const;
    void showMessage (const juce::String& text);

    // The factory and its helpers (the builders use them).
    jControl* createControlFromXml (const juce::String& tag, jSimpleArchive* archive, juce::XmlElement* element);
    void addControlFromXml (jControl* control, juce::XmlElement* element);
    juce::Typeface::Ptr loadTypeface (const juce::String& name, jSimpleArchive* archive);
    // Deletes a control that a builder attached but cannot finish, and drops it from the controls vector.
    void giveUp (jControl* control);

    const juce::Image& getBackgroundImage() const { return backgroundImage; }
    juce::Colour getFillColour() const { return fillColour; }
    void setOwner (juce::Component* c) { owner = c; }
    juce::Component* getOwner() const { return owner; }

    void paint (juce::Graphics& g) override;
    virtual void paintOverlay (juce::Graphics& g) {}

    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override {}

    void say (const juce::String&, const juce::var& = {}, const juce::var& = {}, const juce::var& = {}) override {}
    juce::var ask (const juce::String&, const juce::var& = {}, const juce::var& = {}, const juce::var& = {}) override
    {
        return {};
    }
    void automationGestureBegin (int) override {}
    void automationValueChanged (int, float) override {}
    void automationGestureEnd (int) override {}
    bool isPluginHosted() override { return false; }

protected:
    std::vector<jControl*> controls;
    juce::Image backgroundImage;
    std::unique_ptr<juce::Image> backgroundCache;
    scaledImageCache scaledBackground, scaledBackgroundCache; // at the editor's zoom
    juce::Colour fillColour { 0x00000000 };
    juce::Component* owner = nullptr;
    std::vector<std::pair<juce::String, juce::Typeface::Ptr>> typefaces;
    juce::StringArray loadProblems;
};
} // namespace tubeforge
