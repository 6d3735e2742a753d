// A preset the editor shows as just loaded carries no modified marker ("*") until the user changes something: on a
// fresh start with the default preset, and after every load of a saved preset while the editor rebuilds its panels
// (whose lists of cabinets and microphones report the values they show as they fill).

#include "tests/editor/editorfixture.h"
#include "engine/engine.h"
#include "storage/bankstore.h"

namespace tubeforge::test
{
namespace
{
TEST (presetMarker, aLoadedPresetStaysUnmodifiedUntilTheUserChangesIt)
{
    editorWorld w;
    auto& engine = w.engine();
    pump (200);
    EXPECT_FALSE (engine.isPresetModified()) << "fresh start: " << engine.getCurrentPresetName();
    EXPECT_FALSE (engine.getCurrentPresetName().contains ("*")) << engine.getCurrentPresetName();

    const auto bank = createBank ("Marker round");
    ASSERT_TRUE (bank.isNotEmpty());
    const auto preset = engine.savePresetAs (bank, "Amp and cabinet", true);
    ASSERT_TRUE (preset.isNotEmpty());
    for (int load = 0; load < 4; ++load)
    {
        ASSERT_TRUE (engine.loadPreset (bank, preset));
        pump (200);
        EXPECT_FALSE (engine.isPresetModified()) << "load " << load << ": " << engine.getCurrentPresetName();
    }

    // A change the user makes through a panel marks it.
    auto* amplifier = w.panelAt (0);
    ASSERT_NE (amplifier, nullptr);
    amplifier->say ("jControl", "fBass", 0.9);
    EXPECT_TRUE (engine.isPresetModified());
    EXPECT_TRUE (engine.getCurrentPresetName().contains ("*")) << engine.getCurrentPresetName();
}
} // namespace
} // namespace tubeforge::test
