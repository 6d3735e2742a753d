#include "gui/tonematch/profilerchooser.h"

#include "gui/tonematch/auditionpreview.h"

#include <memory>

namespace tubeforge
{
namespace
{
struct openChoice
{
    std::unique_ptr<audioAuditionFilePreviewComponent> preview;
    std::unique_ptr<juce::FileChooser> chooser;
    profilerFileChooser::answer done;
    int serial = 0;
};

int nextSerial()
{
    static int serial = 0;
    return ++serial;
}

std::unique_ptr<openChoice>& shownChoice()
{
    static std::unique_ptr<openChoice> choice;
    return choice;
}

profilerFileChooser::testChoice& testing()
{
    static profilerFileChooser::testChoice choice;
    return choice;
}

// The choice goes after its answer: the chooser must outlive its callback, the preview must outlive the chooser
// (its destruction stops an audition that still plays).
void finish (openChoice* choice, const juce::String& path)
{
    if (shownChoice().get() != choice)
        return;
    auto done = std::move (choice->done);
    juce::MessageManager::callAsync ([serial = choice->serial] {
        if (shownChoice() != nullptr && shownChoice()->serial == serial)
            shownChoice().reset();
    });
    if (done)
        done (path);
}
} // namespace

void profilerFileChooser::open (const realtimeItemHost::fileRequest& request, genericlistener* engine, answer done)
{
    cancel();
    auto choice = std::make_unique<openChoice>();
    if (request.audition && ! request.save)
        choice->preview = std::make_unique<audioAuditionFilePreviewComponent> (engine);
    choice->done = std::move (done);
    choice->serial = nextSerial();
    auto* raw = choice.get();
    shownChoice() = std::move (choice);

    if (testing())
    {
        const auto chosen = testing() (request, raw->preview.get());
        finish (raw, chosen == juce::File() ? juce::String() : chosen.getFullPathName());
        return;
    }
    raw->chooser = std::make_unique<juce::FileChooser> (request.title, request.folder, request.patterns, false, false,
                                                         nullptr);
    const int flags = request.save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting)
                                   : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    raw->chooser->launchAsync (flags, [raw] (const juce::FileChooser& fc) {
        const auto chosen = fc.getResult();
        finish (raw, chosen == juce::File() || chosen.isDirectory() ? juce::String() : chosen.getFullPathName());
    }, raw->preview.get());
}

juce::FileChooser* profilerFileChooser::current()
{
    return shownChoice() != nullptr ? shownChoice()->chooser.get() : nullptr;
}

void profilerFileChooser::cancel()
{
    if (auto* choice = shownChoice().get())
    {
        auto done = std::move (choice->done);
        shownChoice().reset();
        if (done)
            done ({});
    }
}

void profilerFileChooser::setForTesting (testChoice choice)
{
    testing() = std::move (choice);
}
} // namespace tubeforge
