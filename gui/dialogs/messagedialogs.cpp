/*
 * Sizes and paints the message and question dialogs on top of the base dialog, which supplies the
 * overlay, the bars and the closing. Each constructor measures its text and hands the height to
 * centreInParent; paint then lays the text into that box with the same size 15 font and 20-pixel
 * margins. Font, width and margins therefore have to change together.
 */
#include "gui/dialogs/messagedialogs.h"

namespace tubeforge
{
namespace
{
constexpr int dialogWidth = 440;

void paintMessage (juce::Component& dialog, juce::Graphics& g, const juce::String& message, float minimumScale)
{
    g.setColour (dialog.findColour (juce::Label::textColourId, false));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (message, 20, 20, dialog.getWidth() - 40, dialog.getHeight() - 40,
                      juce::Justification::horizontallyJustified, 100, minimumScale);
}
} // namespace

int messageDialogHeight (float textWidth, float fontHeight)
{
    // 400 is the line width left in a 440-pixel dialog after 20 pixels on each side. A text 800
    // wide in a font 15 high gives (2 + 2) * 15 + 40 = 100.
    return (int) ((textWidth / 400.0f + 2.0f) * fontHeight) + 40;
}

int messageDialogHeight (const juce::String& text)
{
    const juce::Font font (15.0f);
    return messageDialogHeight ((float) font.getStringWidth (text), font.getHeight());
}

dovivovaMessageDialog::dovivovaMessageDialog (juce::Component* parent, const juce::String& title,
                                              const juce::String& text)
    : jpseudomodaldialog (parent, nullptr, title, "OK"), message (text)
{
    centreInParent (dialogWidth, messageDialogHeight (text));
}

void dovivovaMessageDialog::paint (juce::Graphics& g)
{
    paintMessage (*this, g, message, 1.0f);
}

void dovivovaMessageDialog::mouseDown (const juce::MouseEvent&)
{
    // No listener was given, so this just closes; further presses before the deletion are ignored
    // by sayAndClose.
    defaultButtonPressed();
}

dovivovaQuestionDialog::dovivovaQuestionDialog (juce::Component* parent, genericlistener* listener,
                                                const juce::String& title, const juce::String& text,
                                                const juce::String& label1, const juce::String& value1,
                                                const juce::String& label2, const juce::String& value2,
                                                const juce::String& label3, const juce::String& value3)
    : jpseudomodaldialog (parent, listener, title, label1, value1, label2, value2, label3, value3), message (text)
{
    centreInParent (dialogWidth, messageDialogHeight (text));
}

void dovivovaQuestionDialog::paint (juce::Graphics& g)
{
    // A minimum scale of 0 lets JUCE narrow long lines down to its default limit; the message
    // dialog's 1 forbids narrowing.
    paintMessage (*this, g, message, 0.0f);
}

dovivovaMessageDialog* showMessageDialog (juce::Component* parent, const juce::String& text, const juce::String& title)
{
    // The overlay deletes the dialog after closing, so the caller must neither delete this pointer
    // nor use it after that.
    return new dovivovaMessageDialog (parent, title, text);
}

dovivovaQuestionDialog* showQuestionDialog (juce::Component* parent, genericlistener* listener,
                                            const juce::String& title, const juce::String& text,
                                            const juce::String& label1, const juce::String& value1,
                                            const juce::String& label2, const juce::String& value2,
                                            const juce::String& label3, const juce::String& value3)
{
    if (listener == nullptr)
        return nullptr;
    return new dovivovaQuestionDialog (parent, listener, title, text, label1, value1, label2, value2, label3, value3);
}
} // namespace tubeforge
