#include "gui/tonematch/profilerchooser.h"

#include "gui/tonematch/auditionpreview.h"

#include <memory>

namespace tubeforge
{
namespace
{
struct openChoice
{
    // Members are destroyed in reverse order, so preview must stay declared above chooser, which
    // holds a plain pointer to it.
    std::unique_ptr<audioAuditionFilePreviewComponent> preview;
    std::unique_ptr<juce::FileChooser> chooser;
    profilerFileChooser::answers done;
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

profilerFileChooser::testChoices& testingSeveral()
{
    static profilerFileChooser::testChoices choice;
    return choice;
}

juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;
    // Empty files and folders are dropped, so a cancelled choice becomes an empty list. A save
    // target that does not exist yet is kept, since it is not a directory.
    for (const auto& f : files)
        if (f != juce::File() && ! f.isDirectory())
            paths.add (f.getFullPathName());
    return paths;
}

// The choice goes after its answer: the chooser must outlive its callback, the preview must outlive the chooser
// (its destruction stops an audition that still plays).
void finish (openChoice* choice, const juce::StringArray& paths)
{
    if (shownChoice().get() != choice)
        return;
    auto done = std::move (choice->done);
    // finish() may be running inside the chooser's own callback, so the removal waits for a later
    // message. The serial identifies the choice by then: if number 4 finished and number 5 is on
    // show when the message arrives, number 5 stays.
    juce::MessageManager::callAsync ([serial = choice->serial] {
        if (shownChoice() != nullptr && shownChoice()->serial == serial)
            shownChoice().reset();
    });
    if (done)
        done (paths);
}
} // namespace

void profilerFileChooser::open (const realtimeItemHost::fileRequest& request, genericlistener* engine, answer done)
{
    auto single = request;
    single.several = false;
    openSeveral (single, engine, [done = std::move (done)] (const juce::StringArray& paths) {
        if (done)
            done (paths.isEmpty() ? juce::String() : paths[0]);
    });
}

void profilerFileChooser::openSeveral (const realtimeItemHost::fileRequest& request, genericlistener* engine,
                                       answers done)
{
    // The earlier choice gets its empty answer here, before the new one exists.
    cancel();
    auto choice = std::make_unique<openChoice>();
    if (request.audition && ! request.save)
        choice->preview = std::make_unique<audioAuditionFilePreviewComponent> (engine);
    choice->done = std::move (done);
    choice->serial = nextSerial();
    auto* raw = choice.get();
    shownChoice() = std::move (choice);

    const bool several = request.several && ! request.save;
    if (several && testingSeveral())
    {
        finish (raw, pathsOf (testingSeveral() (request, raw->preview.get())));
        return;
    }
    if (testing())
    {
        finish (raw, pathsOf ({ testing() (request, raw->preview.get()) }));
        return;
    }
    // The first false selects JUCE's own browser, which can host the preview component.
    raw->chooser = std::make_unique<juce::FileChooser> (request.title, request.folder, request.patterns, false, false,
                                                         nullptr);
    int flags = request.save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                | juce::FileBrowserComponent::warnAboutOverwriting)
                             : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    if (several)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    raw->chooser->launchAsync (flags, [raw] (const juce::FileChooser& fc) { finish (raw, pathsOf (fc.getResults())); },
                               raw->preview.get());
}

juce::FileChooser* profilerFileChooser::current()
{
    return shownChoice() != nullptr ? shownChoice()->chooser.get() : nullptr;
}

void profilerFileChooser::cancel()
{
    if (auto* choice = shownChoice().get())
    {
        // Taken out before the reset destroys its holder. The answer runs last, when no choice is
        // open, so it can open a new one.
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

void profilerFileChooser::setForTestingSeveral (testChoices choice)
{
    testingSeveral() = std::move (choice);
}
} // namespace tubeforge
