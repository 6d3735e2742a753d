#include "gui/tweak/sourcecodedialogs.h"

#include "circuits/compiled/sourcecode_circuit.h"
#include "storage/archive.h"

namespace tubeforge
{
namespace
{
// The compiled circuit behind the interface, of either precision; the text is compiled for it (report filled).
// False without such a circuit.
bool compileForCircuit (II_circuit& circuit, const juce::String& text, juce::String& report)
{
    if (auto* f = dynamic_cast<sourcecode_circuit<float>*> (&circuit))
        return f->replaceProgram (text, report);
    if (auto* d = dynamic_cast<sourcecode_circuit<double>*> (&circuit))
        return d->replaceProgram (text, report);
    report = "This circuit runs no C program.";
    return false;
}

constexpr int bodyWidth = 700, bodyHeight = 560;
} // namespace

juce::String tweak_sourcecode::readProgram (II_circuit& circuit)
{
    const auto name = circuit.getParameter ("m_cProgramName").toString();
    auto* archive = circuit.getArchive();
    if (name.isEmpty() || archive == nullptr)
        return {};
    if (auto stream = archive->createInputStream (name))
        return stream->readEntireStreamAsString();
    return archive->parent != nullptr ? archive->parent->readText (name) : juce::String();
}

tweak_sourcecode::tweak_sourcecode (II_circuit* c, juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Parameters", "APPLY", "apply"),
      circuit (c),
      resultListener (listener),
      dialogParent (parent)
{
    addAndMakeVisible (infoGroup);
    programName = circuit->getParameter ("m_cProgramName").toString();
    sourceFileLabel.setText ("Source code file: " + programName, juce::dontSendNotification);
    sourceFileLabel.setFont (juce::Font (15.0f));
    sourceFileLabel.setJustificationType (juce::Justification::centredLeft);
    sourceFileLabel.setEditable (false);
    sourceFileLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (sourceFileLabel);

    const auto mono = juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    sourceEditor.setMultiLine (true, false);
    sourceEditor.setReturnKeyStartsNewLine (true);
    sourceEditor.setTabKeyUsedAsCharacter (true);
    sourceEditor.setScrollbarsShown (true);
    sourceEditor.setFont (mono);
    originalText = readProgram (*circuit);
    sourceEditor.setText (originalText, false);
    addAndMakeVisible (sourceEditor);

    report.setMultiLine (true, true);
    report.setReadOnly (true);
    report.setScrollbarsShown (true);
    report.setFont (mono);
    report.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    addAndMakeVisible (report);

    compileButton.setTooltip ("This will only do a test compilation to check the code for errors.");
    for (auto* b : { &compileButton, &mappingButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    setWantsKeyboardFocus (true);
    updateLayout();
}

tweak_sourcecode::~tweak_sourcecode()
{
    compileButton.removeListener (this);
    mappingButton.removeListener (this);
}

void tweak_sourcecode::updateLayout()
{
    centreInParent (bodyWidth, bodyHeight);
}

void tweak_sourcecode::resized()
{
    jpseudomodaldialog::resized();
    auto area = getLocalBounds().reduced (8);
    auto info = area.removeFromTop (40);
    infoGroup.setBounds (info);
    sourceFileLabel.setBounds (info.reduced (20, 8).withTrimmedTop (6));
    area.removeFromTop (6);
    auto buttons = area.removeFromBottom (24);
    mappingButton.setBounds (buttons.removeFromLeft (158));
    compileButton.setBounds (buttons.removeFromRight (150));
    area.removeFromBottom (6);
    report.setBounds (area.removeFromBottom (110));
    area.removeFromBottom (6);
    sourceEditor.setBounds (area);
}

void tweak_sourcecode::showReport (const juce::String& text, bool failed)
{
    report.setColour (juce::TextEditor::textColourId, failed ? juce::Colour (0xffffc040) : juce::Colours::white);
    report.setText (text, false);
    report.applyColourToAllText (failed ? juce::Colour (0xffffc040) : juce::Colours::white);
}

void tweak_sourcecode::buttonClicked (juce::Button* button)
{
    if (button == &compileButton)
    {
        // A trial of the edited text in double precision, apart from the circuit's running program.
        tcc_circuit<double> trial;
        trial.setLabel (programName);
        const auto slash = programName.lastIndexOfChar ('/');
        trial.setIncludeFolder (slash >= 0 ? programName.substring (0, slash + 1) : juce::String());
        const bool compiled = trial.compile (sourceEditor.getText(), circuit->getArchive());
        showReport (trial.getCompileReport(), ! compiled);
    }
    else if (button == &mappingButton)
    {
        auto* dialog = new tweak_sourcecode_all_parameters (circuit, dialogParent, resultListener);
        mappingDialog = dialog;
    }
}

void tweak_sourcecode::defaultButtonPressed()
{
    if (isClosing())
        return;
    const auto text = sourceEditor.getText();
    if (text == originalText)
    {
        sayAndClose ("Done");
        return;
    }
    juce::String compilerReport;
    if (! compileForCircuit (*circuit, text, compilerReport))
    {
        showReport (compilerReport + "\nThe running program is kept; nothing was saved.", true);
        return;
    }
    // The new program plays from here on: the module re-prepares whether or not the text can be saved.
    originalText = text;
    auto* archive = circuit->getArchive();
    juce::String unsaved;
    if (archive == nullptr || ! archive->isFolder() || programName.isEmpty())
        unsaved = "The new program runs, but this module is a packed archive: the text is not saved.";
    else if (const auto file = juce::File (archive->getPath()).getChildFile (programName);
             ! file.replaceWithText (text, false, false, "\n"))
        unsaved = "The new program runs, but " + file.getFullPathName() + " could not be written.";
    if (unsaved.isEmpty())
    {
        sayAndClose ("tweak_sourcecode", "m_cProgramName", programName);
        return;
    }
    sayToListener ("tweak_sourcecode", "m_cProgramName", programName);
    showReport (compilerReport + "\n" + unsaved, true);
}

bool tweak_sourcecode::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        sayAndClose ("Done");
        return true;
    }
    return false;
}

// ---- the internal parameters' global names -------------------------------------------------------------------

tweak_sourcecode_all_parameters::tweak_sourcecode_all_parameters (II_circuit* c, juce::Component* parent,
                                                                  genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Parameters"), circuit (c)
{
    explanation.setText ("The following internal parameters where found in the g_pcAllDoubleParameters and "
                         "g_pcAllIntParameters at the last successful compile.",
                         juce::dontSendNotification);
    addAndMakeVisible (explanation);
    for (int i = 0; i < 1000; ++i)
    {
        const auto answer = circuit->ask ("parameter internal", i, {}, {});
        if (answer.isVoid())
            break;
        row r;
        r.name = answer.toString();
        r.label = std::make_unique<juce::Label> (juce::String(), r.name);
        r.editor = std::make_unique<juce::TextEditor>();
        r.editor->setText (circuit->getAlias (r.name), false);
        addAndMakeVisible (*r.label);
        addAndMakeVisible (*r.editor);
        rows.push_back (std::move (r));
    }
    setSize (600, 50 + 32 * (int) rows.size());
    fitToChildren (false);
}

tweak_sourcecode_all_parameters::~tweak_sourcecode_all_parameters() = default;

void tweak_sourcecode_all_parameters::updateLayout()
{
    centreInParent (600, 50 + 32 * (int) rows.size());
}

void tweak_sourcecode_all_parameters::resized()
{
    jpseudomodaldialog::resized();
    explanation.setBounds (0, 0, 600, 40);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = 50 + 32 * (int) i;
        rows[i].label->setBounds (0, y, 300, 24);
        rows[i].editor->setBounds (300, y, 300, 24);
    }
}

void tweak_sourcecode_all_parameters::beforeSend (const juce::String&, juce::var, juce::var, juce::var)
{
    for (const auto& r : rows)
    {
        const auto alias = r.editor->getText().trim();
        if (alias.isNotEmpty() || circuit->getAlias (r.name).isNotEmpty())
            circuit->setAlias (r.name, alias, true);
    }
}
} // namespace tubeforge
