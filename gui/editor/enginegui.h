#pragma once
// jEngineGUI: the plug-in's editor. A title bar across the top and, below it, one sub-chain of one chain of the
// engine: the stomps as a pedal board scrolling sideways, the amps or the effects as a rack scrolling down, with one
// module panel per module. Everything is laid out in an inner component of 758 units across, scaled by the zoom of
// "options.xml"; the host's own scale factor applies to the editor as a whole and stays the host's.
//
// The editor is also the listener of the module picker, the drop overlay and the circuits' real-time items
// (editormessages.cpp), and while it is open the program's notifier shows queued notifications over it.

#include "engine/engineeditor.h"
#include "framework/genericlistener.h"
#include "framework/realtimeitems.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tubeforge
{
class II_circuit;
class jcEngine;
class jcModule;
class jTitleGUI;
class jComponentWithPedalBackground;
class jComponentWithRackBackground;
class rackViewport;
class ColouredComponent;
class dialogNotifier;
class jNotifier;
class jpseudomodaldialog;

class jEngineGUI : public juce::AudioProcessorEditor,
                   public genericlistener,
                   public engineEditor,
                   public realtimeItemHost,
                   private juce::Timer
{
public:
    static constexpr int logicalWidth = 758;
    static constexpr int rebuildCommand = 1001;

    jEngineGUI (juce::AudioProcessor& processor, jcEngine& engine);
    ~jEngineGUI() override;

    // The height rule: forced (100 .. 10000) or the display's user area less 200, within 690 .. 1024.
    static int chooseHeight (bool forced, int forcedHeight, int userAreaHeight);
    // A zoom at or below 1.01 counts as 1.
    static double effectiveZoom (double zoom) { return zoom > 1.01 ? zoom : 1.0; }

    jcEngine& getEngine() { return engine; }
    // The inner component everything is laid out in (its coordinates are the editor's logical ones).
    juce::Component* getContent() { return content.get(); }
    double getZoom() const { return zoom; }
    int getLogicalHeight() const { return logicalHeight; }

    void rebuildModuleViews();
    void requestRebuild() override;
    // The engine's own messages (a started capture opens its progress dialog); never passed back to the engine.
    void sayFromEngine (const juce::String& key, const juce::var& value) override;
    // The whole editor at a quarter of its size, taken with the open dialogs hidden, as JPEG bytes.
    juce::MemoryBlock presetScreenshotJpeg() override;
    void showChain (int chain, int subChain);
    int getShownChain() const { return shownChain; }
    int getShownSubChain() const { return shownSubChain; }
    bool isViewing (int chain, int subChain) const;
    int getNumModulesShown();
    jTitleGUI* getTitleBar() { return titleBar; }
    // The viewport of the shown sub-chain (null before the first rebuild).
    juce::Viewport* getShownViewport();
    juce::Component* getShownBackground();

    // Drop helpers (positions in content coordinates).
    jcModule* findModuleAt (juce::Point<int> position, int& subChain, int& index, bool autoScroll);
    juce::Rectangle<int> getDropIndicatorBounds (juce::Component* target, int index, bool wholeModule);
    void forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    const juce::Image& getPedalGlow() const { return pedalGlow; }
    const juce::Image& getRackGlow() const { return rackGlow; }

    // Messages from the picker, the overlay, dialogs (editormessages.cpp).
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;
    void handleCommandMessage (int id) override;
    void replaceModule (jcModule* module);

    // Real-time items of circuits (any thread): a dialog with a text, an image or a progress, and its answer.
    void openRealtimeItem (II_circuit* owner, const juce::String& name, const juce::String& image,
                           const juce::String& text, const juce::String& button1, const juce::String& button2,
                           const juce::String& button3) override;
    void setRealtimeItem (const juce::String& name, const juce::String& header, double value, double from, double to,
                          const juce::String& unit) override;
    void postRealtimeMessage (const juce::String& name, const juce::String& value) override;
    // A circuit's file choice (any thread): the chooser opens on the message thread, the answer goes to the circuit
    // while its module is still in the engine.
    void chooseFile (II_circuit* owner, const fileRequest& request) override;
    // Drops the items of a circuit that is going away (no answer reaches it afterwards).
    void dropRealtimeItemsOf (II_circuit* owner);
    int getNumRealtimeItems() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    // The shown sub-chain's switch is on.
    bool isShownSubChainEnabled();

private:
    struct realtimeItem
    {
        juce::String name;
        juce::Component::SafePointer<jpseudomodaldialog> dialog;
        II_circuit* owner = nullptr;
        bool needsShow = false, finished = false;
        juce::String text, image, progressHeader, progressUnit;
        double progressValue = 0, progressFrom = 0, progressTo = 0;
        juce::String buttons[3];
    };
    struct deferredMessage
    {
        juce::String key;
        juce::var values[3];
    };

    void timerCallback() override;
    void insertModule (const juce::String& uuid, int index);
    void replaceModuleByName (const juce::String& name, int index);
    void showRealtimeItems();
    void openPendingChoices();
    void deliverDeferred();
    juce::Component* backgroundOf (int subChain);

    jcEngine& engine;
    std::unique_ptr<juce::Component> content;
    double zoom = 1.0;
    int logicalHeight = 0;
    int shownChain = 0, shownSubChain = 1;
    juce::Image pedalGlow, rackGlow, allDisabled;
    jTitleGUI* titleBar = nullptr;
    juce::Viewport* pedalViewport = nullptr;
    rackViewport *ampViewport = nullptr, *effectsViewport = nullptr;
    jComponentWithPedalBackground* pedalBoard = nullptr;
    jComponentWithRackBackground *ampRack = nullptr, *effectsRack = nullptr;
    ColouredComponent* floorFiller = nullptr;
    std::unique_ptr<dialogNotifier> notifier;
    jNotifier* previousNotifier = nullptr;

    mutable juce::CriticalSection itemLock;
    std::vector<realtimeItem> items;
    std::vector<deferredMessage> deferred;
    struct pendingChoice
    {
        II_circuit* owner;
        fileRequest request;
    };
    std::vector<pendingChoice> pendingChoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (jEngineGUI)
};
} // namespace tubeforge
