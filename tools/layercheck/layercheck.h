#pragma once
// The layer check: every quoted include of a source file may name a file of its own folder's layer or of a lower
// layer, never one above it nor one of another folder on the same level. The order is the line of README.md that
// starts with "layers:", lowest first: folders joined by " < " climb a level, folders joined by ", " share one, for
// example "layers: platform < framework < circuits/effects, circuits/models < engine". A file belongs to the
// longest folder of the order that holds it; an include path is read from the repository root. Source folders the
// order does not name are problems too, so that a new folder gets its place before its first include.

#include <filesystem>
#include <string>
#include <vector>

namespace tubeforge::layercheck
{
struct layerOrder
{
    // levels[i]: the folders of level i (relative to the root, "/"-separated, no trailing "/").
    std::vector<std::vector<std::string>> levels;
};

// The order from the text of a README; false with a reason when it has no usable "layers:" line.
bool parseLayerOrder (const std::string& readmeText, layerOrder& order, std::string& error);

struct problem
{
    std::string file;  // relative to the root
    int line = 0;      // 0 for a problem of the whole file or folder
    std::string text;
};

// Checks every .h, .hpp, .cpp and .c file below the root's folders against the order of root/README.md. Hidden
// folders, build trees (folders holding a CMakeCache.txt) and the top folders "build" and "build-*" are skipped.
// Problems come sorted by file and line.
std::vector<problem> checkTree (const std::filesystem::path& root);

// The same against a given order.
std::vector<problem> checkTree (const std::filesystem::path& root, const layerOrder& order);
} // namespace tubeforge::layercheck
