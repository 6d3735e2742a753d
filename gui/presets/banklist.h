#pragma once
// bankbackgroundpanel: the scrolling content of the preset manager and of the profile browser, and the message hub
// of every row in it. On top the search strip, in the full manager then the new-bank row, then one panel per bank
// (or bundle of recordings). Bank panels pass what they do not handle here; the hub runs the storage operations
// through its engine, rebuilds or relays to the panels, runs the drag-over step of drag and drop, or forwards the
// message unchanged to the dialog's opener. bankbackgroundpanelPRESETS lists the preset banks of the data folder,
// bankbackgroundpanelTMX the bundles of tone-matching recordings in one folder of it. Message thread only.

#include "engine/engine.h"
#include "framework/genericlistener.h"
#include "storage/bankstore.h"
#include "storage/presetstoragechanges.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace tubeforge
{
class bankwithpresetspanel;
class presetsearchstrip;

class bankbackgroundpanel : public juce::Component, public genericlistener, private presetStorageListener
{
public:
    bankbackgroundpanel (juce::Component* parentEditor, jcEngine* engine, genericlistener* listener, int listWidth,
                         int minHeight, bool pickOnly, const juce::String& folder, const juce::String& wildcard,
                         bool forInputProfiles);
    ~bankbackgroundpanel() override;

    void rebuildBanks (const juce::String& bankToEdit);
    void layoutBanks();
    virtual void fillBankList (std::vector<bankentry>& out) = 0;

    void setViewport (juce::Viewport* v) { viewport = v; }
    const std::vector<bankwithpresetspanel*>& getBankPanels() const { return bankPanels; }
    // The panel of a bank (null when it is not listed).
    bankwithpresetspanel* findBankPanel (const juce::String& bankId) const;
    presetsearchstrip* getSearchStrip() const { return searchStrip.get(); }
    const juce::String& getSearchFilter() const { return searchFilter; }
    bool isPickOnly() const { return pickOnly; }
    const juce::String& getWildcard() const { return wildcard; }

    void handleCommandMessage (int id) override;
    // An import finished after its question: the list is drawn again.
    void presetStorageChanged() override { postCommandMessage (1); }
    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;

protected:
    juce::String folder;

private:
    void clearPanels();
    void dragOver();

    jcEngine* engine;
    genericlistener* listener;
    juce::Component* parentEditor;
    std::vector<bankwithpresetspanel*> bankPanels; // owned (children)
    int listWidth, minHeight;
    bool pickOnly;
    std::unique_ptr<presetsearchstrip> searchStrip;
    juce::String wildcard;
    juce::Viewport* viewport = nullptr;
    bool forInputProfiles;
    juce::String searchFilter;
};

class bankbackgroundpanelPRESETS : public bankbackgroundpanel
{
public:
    using bankbackgroundpanel::bankbackgroundpanel;
    void fillBankList (std::vector<bankentry>& out) override;
};

// The profile browser's list also offers to import a recording of the player's own: it is copied into the bundle
// "My recordings" of the listed folder (made with its "meta.xml" when missing) and listed there at once, to be
// chosen like any other.
class bankbackgroundpanelTMX : public bankbackgroundpanel
{
public:
    static constexpr const char* ownBundleName = "My recordings";

    bankbackgroundpanelTMX (juce::Component* parentEditor, jcEngine* engine, genericlistener* listener, int listWidth,
                            int minHeight, bool pickOnly, const juce::String& folder, const juce::String& wildcard,
                            bool forInputProfiles);
    void fillBankList (std::vector<bankentry>& out) override;

    // Copies a recording (".wav", ".ogg" or ".opus") into the own bundle and lists it; false, with an alert naming
    // the file, when it is no such recording or cannot be copied (nothing is left half-copied).
    bool importRecording (const juce::File& recording);
    juce::TextButton& getImportButton() { return importButton; }

private:
    juce::TextButton importButton { "Import a recording..." };
};
} // namespace tubeforge
