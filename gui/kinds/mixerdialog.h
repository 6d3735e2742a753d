#pragma once
// mixerio_forced: the input or output mixer as an in-editor dialog ("Input Mixer", "Output Mixer") holding its
// mixer panel, closed by its single button or a click beside it. Messages the editor passes to the open mixer reach
// the panel unchanged.

#include "framework/genericlistener.h"
#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class jcEngine;
class mixerio_panel;

class mixerio_forced : public jpseudomodaldialog, public genericlistener
{
public:
    mixerio_forced (juce::Component* parent, jcEngine& engine, bool input);
    ~mixerio_forced() override;

    mixerio_panel& getPanel() { return *panel; }

    void say (const juce::String& name, const juce::var& value1, const juce::var& value2,
              const juce::var& value3) override;

private:
    std::unique_ptr<mixerio_panel> panel;
};
} // namespace tubeforge
