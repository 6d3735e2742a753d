/*
 * Gives the editor tests a running program: data folder, processor, editor and window, plus the
 * pumping that lets messages be handled. The data folder is copied and scanned on first use and
 * then shared by later worlds in the same program. Each world builds its own processor and editor
 * on it and takes them down in its destructor.
 */
#include "tests/editor/editorfixture.h"

namespace tubeforge::test
{
const juce::File& editorDataFolder()
{
    static temporaryFolder holder; // removed when the test program ends
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        // The override comes before the catalogue is reset and scanned, so that the scan reads the
        // copy.
        dataFolderLocation::setOverride (f);
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
        return f;
    }();
    return folder;
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The condition is tested before the clock, so one that already holds returns true without
    // pumping.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}

void pump (int ms)
{
    pumpMessages (ms);
}

editorWorld::editorWorld()
{
    editorDataFolder();
    processor.reset (createPluginFilter());
    processor->startWithDefaultPreset();
    processor->prepareToPlay (48000.0, 512);
    editor.reset (dynamic_cast<jEngineGUI*> (processor->createEditor()));
    if (editor == nullptr)
    {
        ADD_FAILURE() << "the processor's editor is not the rack editor";
        return;
    }
    window = std::make_unique<testWindow> (editor->getWidth(), editor->getHeight());
    window->content().addAndMakeVisible (*editor);
    pump (50);
}

editorWorld::~editorWorld()
{
    // The editor goes first, while the window that shows it and the processor that made it still
    // exist.
    editor.reset();
    window.reset();
    processor->releaseResources();
    processor.reset();
}

jModuleGUI* editorWorld::panelAt (int index)
{
    auto* m = engine().getModuleAt (editor->getShownChain(), editor->getShownSubChain(), index);
    return m != nullptr ? dynamic_cast<jModuleGUI*> (m->getGUI()) : nullptr;
}

juce::Point<int> editorWorld::where (juce::Component& c, juce::Point<int> local)
{
    return window->content().getLocalPoint (&c, local);
}
} // namespace tubeforge::test
