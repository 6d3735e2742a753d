// Registration of the tube-stage circuit file: its 96 classes in file order.

#include "circuits/models/tubestage.h"

namespace tubeforge
{
// The entry keeps its place in the table with both function pointers null, so tubeStageClassIndex
// still finds the name and the positions of the later classes don't shift.
#define TF_LATER(name) { name, nullptr, nullptr }
// Write the number with both digits: it is pasted into the registered name and into both function
// names. It is only ever stringized or joined, so 08 never stands alone as an (invalid) octal
// literal. The describe function comes before the define function.
#define TF_STANDARD(nn) { "tubecircuit_standard_" #nn, &describeTubeStandard##nn, &defineTubeStandard##nn }

// The position of an entry is its class index: "tubecircuit_standard_01" is 0, "amp_oberonii_ltp"
// 35, "amp_8808_ltp" 37 and "amp_h7" 86. One entry too many does not compile, but one too few
// does, and leaves an empty entry at the end, so change tubeStageClassCount together with the
// list.
const netlistClass tubeStageClasses[tubeStageClassCount] = {
    // Generic tube stages.
    TF_STANDARD (01), TF_STANDARD (02), TF_STANDARD (03), TF_STANDARD (04), TF_STANDARD (05), TF_STANDARD (06),
    TF_STANDARD (07), TF_STANDARD (08), TF_LATER ("tubecircuit_standard_09"), TF_LATER ("tubecircuit_standard_10"),
    TF_LATER ("tubecircuit_standard_11"), TF_LATER ("tubecircuit_standard_12"), TF_LATER ("tubecircuit_standard_13"),
    TF_LATER ("tubecircuit_standard_14"), TF_LATER ("tubecircuit_standard_15"), TF_LATER ("tubecircuit_standard_16"),
    TF_LATER ("tubecircuit_standard_17"), TF_LATER ("tubecircuit_standard_18"), TF_LATER ("tubecircuit_standard_19"),
    TF_LATER ("tubecircuit_standard_20"), TF_LATER ("tubecircuit_standard_21"), TF_LATER ("tubecircuit_standard_22"),
    TF_LATER ("tubecircuit_standard_23"), TF_LATER ("tubecircuit_standard_24"), TF_LATER ("tubecircuit_standard_25"),
    TF_LATER ("tubecircuit_standard_26"), TF_LATER ("tubecircuit_standard_27"), TF_LATER ("tubecircuit_standard_28"),
    TF_LATER ("tubecircuit_standard_29"), TF_LATER ("tubecircuit_standard_30"), TF_LATER ("tubecircuit_standard_31"),
    TF_LATER ("tubecircuit_standard_32"), TF_LATER ("tubecircuit_standard_33"), TF_LATER ("tubecircuit_standard_34"),
    TF_LATER ("tubecircuit_standard_35"),
    // Phase splitters and first amplifier families.
    TF_LATER ("amp_oberonii_ltp"), TF_LATER ("amp_4410_ltp"), TF_LATER ("amp_8808_ltp"), TF_LATER ("amp_8808plus_ltp"),
    TF_LATER ("amp_8808_v1b"), TF_LATER ("amp_8808_v1a"), TF_LATER ("amp_8808_v2a"), TF_LATER ("amp_8808_v2b"),
    TF_LATER ("amp_8808_v5b"), TF_LATER ("amp_8808_v5a"), TF_LATER ("amp_8808_v3b"), TF_LATER ("amp_8808_v3a"),
    TF_LATER ("amp_kelmar_m36_v1"), TF_LATER ("amp_kelmar_m36_v2"), TF_LATER ("amp_kelmar_m36_driver"),
    TF_LATER ("amp_kelmar_m36_driver_2"), TF_LATER ("amp_kelmar_m36_ltp"), TF_LATER ("amp_kelmar_oc22_v1"),
    TF_LATER ("amp_kelmar_oc22_v2"), TF_LATER ("marigold_2"), TF_LATER ("marigold_3"), TF_LATER ("marigold_4"),
    TF_LATER ("marigold_5"), TF_LATER ("marigold_6"), TF_LATER ("marigold_ltp"), TF_LATER ("amp_8808plus_clean"),
    TF_LATER ("u80_merger_stage"), TF_LATER ("u80_ltp"),
    // Second amplifier families and the tremolo.
    TF_LATER ("jcm_a"), TF_LATER ("jcm_b"), TF_LATER ("jcm_c"), TF_LATER ("jcm_d"), TF_LATER ("jcm_e"),
    TF_LATER ("jcm_f"), TF_LATER ("jcm_ltp"), TF_LATER ("tube_tremolo"), TF_LATER ("p40_a"), TF_LATER ("p40_b"),
    TF_LATER ("p40_c"), TF_LATER ("p40_d"), TF_LATER ("p40_e"), TF_LATER ("p40_f"), TF_LATER ("p40_g"),
    TF_LATER ("p40_h"), TF_LATER ("p40_i"),
    // Third amplifier families.
    TF_LATER ("amp_h1"), TF_LATER ("amp_h2"), TF_LATER ("amp_h3"), TF_LATER ("amp_h4"), TF_LATER ("amp_h5"),
    TF_LATER ("amp_h6"), TF_LATER ("amp_h7"), TF_LATER ("amp_h_ltp"), TF_LATER ("amp_h_ltp_v2"), TF_LATER ("amp_c25b"),
    TF_LATER ("amp_f_ltp"), TF_LATER ("amp_ashgrove_dual_ltp"), TF_LATER ("amp_ashgrove_dual_driver"),
    TF_LATER ("sundowner_ltp"), TF_LATER ("amp_harrow_ltp"), TF_LATER ("kx2000_tube1"),
};
#undef TF_LATER
#undef TF_STANDARD

namespace
{
// Maps a class index to the index of the class that supplies its info texts.
struct infoTable
{
    int of[tubeStageClassCount];
    infoTable()
    {
        // Every class starts out pointing at itself; the exceptions below then overwrite single
        // entries, so this loop has to run first.
        for (int i = 0; i < tubeStageClassCount; ++i)
            of[i] = i;
        const int h7 = tubeStageClassIndex ("amp_h7");
        // Targets are looked up by name, so reordering the table needs no change here: now of[37]
        // becomes 35, and of[82] to of[84] become 86. Each name used must exist in the table, as a
        // result of -1 would index outside the array.
        of[tubeStageClassIndex ("amp_8808_ltp")] = tubeStageClassIndex ("amp_oberonii_ltp");
        for (const char* n : { "amp_h3", "amp_h4", "amp_h5" })
            of[tubeStageClassIndex (n)] = h7;
    }
};
// The table is built once, on the first call, even if several threads arrive together, and lives
// until the program ends, so pointers into it stay valid.
const infoTable& infos()
{
    static const infoTable t;
    return t;
}
} // namespace

int tubeStageInfoIndex (int index)
{
    // An index outside the table gives -1, so the result of tubeStageClassIndex can be passed on
    // unchecked, an unknown name included.
    return index >= 0 && index < tubeStageClassCount ? infos().of[index] : -1;
}

// A linear search for the exact, case-sensitive name. The infoTable constructor calls this, so it
// must not use infos() itself: that would re-enter the static's initialisation.
int tubeStageClassIndex (const juce::String& name)
{
    for (int i = 0; i < tubeStageClassCount; ++i)
        if (name == tubeStageClasses[i].name)
            return i;
    return -1;
}

void registerTubeStageCircuits (circuitRegistry& registry)
{
    // The sequence 0 to 95 supplies the class indices at compile time; infos().of is indexed by
    // the same numbers.
    registerNetlistClasses<tubeStageClasses> (registry, infos().of, std::make_integer_sequence<int, tubeStageClassCount> {});
}
} // namespace tubeforge
