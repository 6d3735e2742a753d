#include "gui/tonematch/auditionpreview.h"

namespace tubeforge
{
namespace
{
// The player reads these three kinds. The test is exact on purpose: it is what the audition player decodes by
// extension, and a name it would refuse must not light the button.
bool canAudition (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    return extension == ".wav" || extension == ".ogg" || extension == ".opus";
}
} // namespace

audioAuditionFilePreviewComponent::audioAuditionFilePreviewComponent (genericlistener* engineListener)
    : engine (engineListener)
{
    addAndMakeVisible (auditionButton);
    auditionButton.setEnabled (false);
    auditionButton.setButtonText ("Audition");
    auditionButton.addListener (this);
    if (engine != nullptr)
        engine->say ("audition_gain", 0.0);
    setSize (64, 26);
}

audioAuditionFilePreviewComponent::~audioAuditionFilePreviewComponent()
{
    tellEngine ({});
    auditionButton.removeListener (this);
}

void audioAuditionFilePreviewComponent::resized()
{
    auditionButton.setBounds (8, 4, getWidth() - 8, 22);
}

void audioAuditionFilePreviewComponent::selectedFileChanged (const juce::File& file)
{
    tellEngine ({});
    auditionPath.clear();
    const bool playable = file != juce::File() && canAudition (file);
    if (playable)
        auditionPath = file.getFullPathName();
    auditionButton.setEnabled (playable);
}

void audioAuditionFilePreviewComponent::buttonClicked (juce::Button*)
{
    tellEngine (auditionPath);
}

void audioAuditionFilePreviewComponent::tellEngine (const juce::String& path)
{
    if (engine != nullptr)
        engine->say ("audition_absolute_path", path);
}
} // namespace tubeforge
