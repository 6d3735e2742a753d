#include "gui/tweak/tweakui.h"

#include "storage/archive.h"

namespace tubeforge
{
TweakUI::TweakUI (juce::Component* parent, genericlistener* listener, jSimpleArchive* archive,
                  std::vector<II_circuit*> circuits)
    : jpseudomodaldialog (parent, listener, "Module tweak page")
{
    network = readNetwork (archive != nullptr ? archive->readText ("circuitnetwork.xml") : juce::String());
    overview = std::make_unique<amplifierOverview> (circuits);
    workarea = std::make_unique<SchematicWorkarea> (parent, std::move (circuits), network.get());
    overview->onOpen = [this] (II_circuit* circuit) { workarea->showCircuit (circuit); };
    addAndMakeVisible (*overview);
    addAndMakeVisible (*workarea);
    setOpaque (true);
    updateLayout();
    // The page opens readable: the overview above is the map of the whole amplifier, and the work area shows its
    // first preamp stage (or the first stage after the module's input) at a zoom where its labels can be read (the
    // whole network at a zoom that fits it would draw them a few pixels high).
    II_circuit* first = nullptr;
    for (const auto& b : overview->getBlocks())
        if (b.onPath && b.circuit != nullptr && first == nullptr && b.role.startsWith ("Preamp"))
            first = b.circuit;
    for (const auto& b : overview->getBlocks())
        if (b.onPath && b.circuit != nullptr && first == nullptr && b.circuit->getTypeName() != "moduleinput")
            first = b.circuit;
    if (first == nullptr && ! overview->getBlocks().empty())
        first = overview->getBlocks().front().circuit;
    if (first != nullptr)
        workarea->showCircuit (first);
}

TweakUI::~TweakUI()
{
    // The work area goes before the levels, whose backgrounds hold the panels.
    overview.reset();
    workarea.reset();
    network.reset();
}

void TweakUI::updateLayout()
{
    const auto area = getParentArea();
    centreInParent (area.getWidth() - 20, (int) (area.getHeight() * 0.75));
}

void TweakUI::resized()
{
    jpseudomodaldialog::resized();
    if (workarea == nullptr)
        return;
    // The overview takes the height its blocks need, leaving the work area at least half the page.
    auto area = getLocalBounds();
    overview->setBounds (area.removeFromTop (juce::jmin (overview->heightFor (area.getWidth()), area.getHeight() / 2)));
    workarea->setBounds (area);
}
} // namespace tubeforge
