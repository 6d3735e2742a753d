#pragma once
// The dialogs of a circuit that runs a C program of its module (a source-code circuit):
//
// tweak_sourcecode shows the program's file ("Source code file: " and the name the circuit stores) and its text in
// an editor. "Compile..." compiles the edited text as a trial, apart from the running program, and shows the
// compiler's report below the text. APPLY (or a click beside the dialog) with a changed text compiles it for the
// circuit: a text that fails keeps the dialog open with the report, the running program keeps playing and nothing
// is written; a text that compiles runs at once in the old program's place, the panel hears "tweak_sourcecode"
// ("m_cProgramName" first) and re-prepares the module, and the text is written to the program's file. A module
// that is a packed archive (or a file that cannot be written) keeps the dialog open with a note that the running
// text is not saved. An unchanged text closes with "Done"; Escape closes without a change. "Parameter mapping..." opens
// tweak_sourcecode_all_parameters, which lists the internal parameters of the running program (its last successful
// compile) with an editor of each one's global name; closing it sets or (when emptied) removes every alias.
// Message thread only.

#include "framework/circuit.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace tubeforge
{
class tweak_sourcecode : public jpseudomodaldialog, private juce::Button::Listener
{
public:
    tweak_sourcecode (II_circuit* circuit, juce::Component* parent, genericlistener* listener);
    ~tweak_sourcecode() override;

    void resized() override;
    void updateLayout() override;
    void defaultButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    juce::TextEditor& getSourceEditor() { return sourceEditor; }
    juce::TextButton& getCompileButton() { return compileButton; }
    juce::TextButton& getMappingButton() { return mappingButton; }
    juce::String getSourceFileText() const { return sourceFileLabel.getText(); }
    juce::String getReport() const { return report.getText(); }
    // The mapping dialog the last press of its button opened (null once it closed).
    juce::Component* getMappingDialog() const { return mappingDialog.getComponent(); }

    // The program text of the circuit's file (its archive, then the archive's parents; empty when missing).
    static juce::String readProgram (II_circuit& circuit);

private:
    void buttonClicked (juce::Button* button) override;
    void showReport (const juce::String& text, bool failed);

    II_circuit* circuit;
    genericlistener* resultListener;
    juce::Component* dialogParent;
    juce::String programName, originalText;
    juce::GroupComponent infoGroup { {}, "Info" };
    juce::Label sourceFileLabel;
    juce::TextEditor sourceEditor, report;
    juce::TextButton compileButton { "Compile..." }, mappingButton { "Parameter mapping..." };
    juce::Component::SafePointer<juce::Component> mappingDialog;
};

class tweak_sourcecode_all_parameters : public jpseudomodaldialog
{
public:
    tweak_sourcecode_all_parameters (II_circuit* circuit, juce::Component* parent, genericlistener* listener);
    ~tweak_sourcecode_all_parameters() override;

    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;
    void updateLayout() override;
    void resized() override;

    int getRowCount() const { return (int) rows.size(); }
    const juce::String& getRowName (int index) const { return rows[(size_t) index].name; }
    juce::TextEditor& getRowEditor (int index) { return *rows[(size_t) index].editor; }

private:
    struct row
    {
        juce::String name;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextEditor> editor;
    };

    II_circuit* circuit;
    juce::Label explanation;
    std::vector<row> rows;
};
} // namespace tubeforge
