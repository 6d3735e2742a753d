/*
 * Translates a model path number into its name and into the simulator's path index, through two
 * tables that must keep the same path order and length.
 */
#include "circuits/spice/netlist/spicemodel.h"

namespace tubeforge
{
const char* modelPathName (int path)
{
    static const char* const names[] = { "InA_OutA",  "InB_OutA",  "InA_OutB",  "InB_OutB", "OutA_OutC",
                                         "OutB_OutD", "OutA_OutE", "OutB_OutE", "InA_DcIn", "DcIn_DcOut",
                                         "InB_OutC" };
    return path >= 0 && path < modelPathCount ? names[path] : "";
}

int simulatorPathOf (int path)
{
    // The last entry, InB_OutC, gives -1, the same answer as a number out of range.
    static const int map[] = { pathInA_OutA,  pathInB_OutA,  pathInA_OutB, pathInB_OutB, pathOutA_OutC,
                               pathOutB_OutD, pathOutA_OutE, pathOutB_OutE, pathInA_DcIn, pathDcIn_DcOut,
                               -1 };
    return path >= 0 && path < modelPathCount ? map[path] : -1;
}

template struct spicemodel<float>;
template struct spicemodel<double>;
} // namespace tubeforge
