#pragma once
// The preview area of the file choosers that pick a recording for the profiler: one "Audition" button that plays the
// selected file through the engine's audition player, so the player hears a file before choosing it. It does no audio
// work itself: it tells the engine which file to play ("audition_absolute_path"; the same path again stops it, the
// empty path stops any audition) and sets the audition level to 0 dB when it is made.
#include "framework/genericlistener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class audioAuditionFilePreviewComponent : public juce::FilePreviewComponent, private juce::Button::Listener
{
public:
    // engine may be null: the button still follows the selection but nothing is sent.
    explicit audioAuditionFilePreviewComponent (genericlistener* engine);
    ~audioAuditionFilePreviewComponent() override;

    void resized() override;
    void selectedFileChanged (const juce::File& newSelectedFile) override;

    juce::TextButton& getAuditionButton() noexcept { return auditionButton; }
    // The full path of the selected file when it can be auditioned, else empty.
    const juce::String& getAuditionPath() const noexcept { return auditionPath; }

private:
    void buttonClicked (juce::Button*) override;
    void tellEngine (const juce::String& path);

    genericlistener* engine;
    juce::TextButton auditionButton;
    juce::String auditionPath;
};
} // namespace tubeforge
