#pragma once
// Decoded pictures, kept once and bounded. A picture file is small and its decoded pixels are not (a 65 KB PNG of
// 4096 x 4096 pixels is 64 MB once decoded), and a panel may name one picture many times: every picture read from a
// module, the GUI folder or the data folder is decoded here, through the picture gate, and one whose bytes were
// decoded before and are still shown anywhere (or were, a few seconds ago) is handed out again, the same pixels (the
// image operations of imageops.h copy shared pixels before they change them). What the shown pictures hold together is bounded per
// process (maxShownPictureBytes), and while a budget is open on the thread (a panel being built, the picker's tiles)
// the distinct pictures read under it are bounded by that budget too: past either, a picture is refused undecoded.
// Any thread; the store is locked for its look-ups only, never while a picture decodes. JUCE's image cache holds the
// pixels and lets go of a picture a few seconds after nothing else holds it.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
// What the pictures shown in a process may hold together, decoded.
constexpr juce::int64 maxShownPictureBytes = (juce::int64) 1024 << 20;
// What the distinct pictures of one module's panel may hold together, decoded.
constexpr juce::int64 maxPanelPictureBytes = (juce::int64) 256 << 20;

// The picture (an ARGB image) decoded from the bytes, or the one decoded from the same bytes before while it is still
// kept; an invalid image, with the reason in problem, when the gate or a budget refuses it. A picture decoded only to
// be made smaller at once (a thumbnail) is better decoded through the gate alone: this one is kept a while.
juce::Image sharedPicture (const void* data, size_t size, juce::String* problem = nullptr);

// What the pictures held now (beyond the store itself) take decoded, in bytes.
juce::int64 shownPictureBytes();

// What the shown pictures may take together (maxShownPictureBytes unless a test sets less); 0 restores it.
void setShownPictureLimit (juce::int64 bytes);

// A budget for the distinct pictures read on this thread while it is open (budgets nest: the innermost counts).
class pictureBudget
{
public:
    explicit pictureBudget (juce::int64 bytes);
    ~pictureBudget();
    pictureBudget (const pictureBudget&) = delete;
    pictureBudget& operator= (const pictureBudget&) = delete;

    juce::int64 limit() const noexcept { return bytes; }
    // What the distinct pictures read under the budget take decoded.
    juce::int64 spent() const noexcept { return used; }
    // How many pictures read under it were refused by a budget (its own or the process's), and the last reason.
    int refused() const noexcept { return refusals; }
    const juce::String& lastReason() const noexcept { return reason; }

    // The budget open on this thread, or null.
    static pictureBudget* current() noexcept;

private:
    friend juce::Image sharedPicture (const void*, size_t, juce::String*);
    // True when the picture of that key and size fits (it is charged once, however often it is read).
    bool charge (juce::uint64 key, juce::int64 pictureBytes);

    juce::int64 bytes = 0, used = 0;
    int refusals = 0;
    juce::String reason;
    juce::Array<juce::uint64> charged;
    pictureBudget* outer = nullptr;
};
} // namespace tubeforge
