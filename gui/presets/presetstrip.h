#pragma once
// The rows of a bank in the preset manager. presetstrip: one preset (or one recording of a tone-matching bundle):
// shows its name, loads it on a double-click, renames it in place after a slow second click, drags it after a press
// held for 444 ms, and offers the controls of its panel file (load, export, delete, fold; for recordings select,
// audition and compute). newpresetstrip: the first row of a writable bank ("Save as new preset" | "Import
// preset..."); newpresetstrip_read_only: the first row of a factory bank. A row stores nothing itself but a new
// name; everything else is said to its bank panel, which handles it or passes it on to the hub.

#include "gui/panel/controlpanel.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/texteditor.h"
#include "storage/bankstore.h"

#include <memory>

namespace tubeforge
{
class jControl;

class presetstrip : public jControlPanel, public juce::TextEditor::Listener, public juce::MultiTimer
{
public:
    static constexpr int renameTimer = 2;
    static constexpr int dragTimer = 3;
    static constexpr int dragDelayMs = 444;

    presetstrip (const bankentry& bank, presetentry preset, int width, genericlistener* listener, bool pickOnly,
                 bool unfolded, juce::Component* parentEditor, bool forInputProfiles);
    ~presetstrip() override;

    // Opens the name editor at once (after closing every other editor of the manager).
    void startRename();
    // Closes the name editor, first storing its text when commit is set.
    void closeNameEditor (bool commit);
    jTextEditor* getNameEditor() const { return nameEditor.get(); }

    const bankentry& getBank() const { return bank; }
    const presetentry& getPreset() const { return preset; }
    juce::String getShownName();
    bool isUnfolded() const { return unfolded; }
    bool isDragArmed() const { return dragArmed; }
    bool isRecording() const { return recording; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void handleCommandMessage (int id) override;
    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void timerCallback (int id) override;

protected:
    // The first rows: no panel file, no controls.
    presetstrip (const bankentry& bank, int width, genericlistener* listener, juce::Component* parentEditor);

    void tell (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {}, const juce::var& v3 = {});
    void chooseImport();

    bankentry bank;
    presetentry preset;
    int width = 0;
    genericlistener* listener = nullptr;
    juce::Component* parentEditor = nullptr;
    bool pickOnly = false;
    bool unfolded = false;
    bool forInputProfiles = false;
    bool recording = false;
    jControl* nameLabel = nullptr;
    jControl* unfoldControl = nullptr;
    std::unique_ptr<jTextEditor> nameEditor;
    bool hovered = false;
    bool dragArmed = false;
    juce::int64 lastClickMs = 0;
    juce::Time lastBundlePress;

private:
    void askToDelete();
    juce::String joinedPath() const { return bank.id + "/" + preset.id; }
};

class newpresetstrip : public presetstrip
{
public:
    newpresetstrip (const bankentry& bank, int width, genericlistener* listener, juce::Component* parentEditor);

    // Which half a point of the row lies in: the left one ("Save as new preset") up to and including x = W / 2.
    bool isInImportHalf (int x) const { return x > getWidth() / 2; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;

private:
    rowHalvesHover hover; // left: "Save as new preset", right: "Import preset..."
};

class newpresetstrip_read_only : public presetstrip
{
public:
    newpresetstrip_read_only (const bankentry& bank, int width, genericlistener* listener, juce::Component* parentEditor);

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
};

// True when text holds word as a whole word, ignoring case ("Example clean" holds "example", "Examples" does not).
bool containsWholeWord (const juce::String& text, const juce::String& word);
} // namespace tubeforge
