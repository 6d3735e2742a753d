#pragma once
// The head row of a bank in the preset manager (bankstrip): the bank's name, folding, renaming in place (a click
// on the name of an unfolded bank), deleting after a question, export to and import from ".tbf4bank.sa" files.
// newbankstrip: the row at the top of the list, "Create new bank" | "Import bank...". A bank strip talks to its
// bank panel; the new-bank row talks to the hub.

#include "gui/panel/controlpanel.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/texteditor.h"
#include "storage/bankstore.h"

#include <memory>

namespace tubeforge
{
class jControl;

class bankstrip : public jControlPanel, public juce::TextEditor::Listener
{
public:
    bankstrip (const bankentry& bank, int width, genericlistener* listener, juce::Component* parentEditor,
               bool pickOnly, bool searchMode);
    ~bankstrip() override;

    const bankentry& getBank() const { return bank; }
    jTextEditor* getRenameEditor() const { return renameEditor.get(); }
    bool isLoadOnly() const { return pickOnly || bank.isPacked; }
    bool isUnfolded() const { return unfoldValue != 0; }

    // Opens the rename editor on the name, preselected (the hub calls it on a bank just created).
    void startRename();
    // Stores the typed name (as Return does) and closes the editor; nothing without an open editor.
    void commitRename();

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void handleCommandMessage (int id) override;
    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

protected:
    // The new-bank row: no bank, no panel file.
    bankstrip (int width, genericlistener* hub, juce::Component* parentEditor);
    void tell (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {});
    void chooseImport();

    bankentry bank;
    int width = 0;
    genericlistener* listener = nullptr;
    juce::Component* parentEditor = nullptr;
    bool hovered = false;
    jControl* nameControl = nullptr;
    std::unique_ptr<jTextEditor> renameEditor;
    bool pickOnly = false;
    bool searchMode = false;
    int unfoldValue = 0;
};

class newbankstrip : public bankstrip
{
public:
    newbankstrip (int width, genericlistener* hub, juce::Component* parentEditor);

    // A click at x up to and including W / 2 is in the left half ("Create new bank").
    bool isInLeftHalf (int x) const { return x <= getWidth() / 2; }
    bool isLeftHovered() const { return hover.left; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    rowHalvesHover hover;
};
} // namespace tubeforge
