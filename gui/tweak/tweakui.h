#pragma once
// The module tweak page: an in-editor dialog over the editor whose body is the overview of the module's stages as
// blocks in signal order (a click opens a stage's schematic) above the schematic work area of its live circuits,
// with the levels of the module's "circuitnetwork.xml". Every change goes straight to the live
// circuits through the component dialogs; DONE (or a click beside the page) closes it. Message thread only.

#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/amplifieroverview.h"
#include "gui/tweak/schematicworkarea.h"

namespace tubeforge
{
class jSimpleArchive;

class TweakUI : public jpseudomodaldialog
{
public:
    TweakUI (juce::Component* parent, genericlistener* listener, jSimpleArchive* archive, std::vector<II_circuit*> circuits);
    ~TweakUI() override;

    void updateLayout() override;
    void resized() override;

    SchematicWorkarea* getWorkarea() const { return workarea.get(); }
    amplifierOverview* getOverview() const { return overview.get(); }
    schematicnode& getNetwork() const { return *network; }

private:
    std::unique_ptr<schematicnode> network;
    std::unique_ptr<SchematicWorkarea> workarea;
    std::unique_ptr<amplifierOverview> overview;
};
} // namespace tubeforge
