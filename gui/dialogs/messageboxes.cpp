#include "gui/dialogs/messageboxes.h"

#include "platform/notifier.h"

namespace tubeforge
{
void showMessageBox (const juce::String& text, std::function<void()> closed)
{
    juce::MessageManager::callAsync ([text, closed] {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, jNotifier::programTitle, text, "Ok",
                                                nullptr, juce::ModalCallbackFunction::create ([closed] (int) {
                                                    if (closed)
                                                        closed();
                                                }));
    });
}

void showOkCancelBox (const juce::String& text, const juce::String& button1, const juce::String& button2,
                      std::function<void (bool)> answered)
{
    const bool posted = juce::MessageManager::callAsync ([text, button1, button2, answered] {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, jNotifier::programTitle, text,
                                            button1.isEmpty() ? juce::String ("OK") : button1,
                                            button2.isEmpty() ? juce::String ("Cancel") : button2, nullptr,
                                            juce::ModalCallbackFunction::create ([answered] (int result) {
                                                if (answered)
                                                    answered (result == 1);
                                            }));
    });
    if (! posted && answered)
        answered (false); // no message loop (shutting down): as if the box were closed
}
} // namespace tubeforge
