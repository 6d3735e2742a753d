// tubeforge-layercheck [ROOT]: checks every folder's includes against the layer order in ROOT/README.md (ROOT: the
// working directory by default). Prints one line per problem; exits 0 when there is none, 1 otherwise.

#include "tools/layercheck/layercheck.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc > 2)
    {
        std::cerr << "usage: tubeforge-layercheck [ROOT]\n";
        return 2;
    }
    const std::filesystem::path root = argc == 2 ? argv[1] : ".";
    const auto problems = tubeforge::layercheck::checkTree (root);
    for (const auto& p : problems)
        std::cout << p.file << (p.line > 0 ? ":" + std::to_string (p.line) : std::string()) << ": " << p.text << "\n";
    std::cout << (problems.empty() ? "layers: ok\n" : std::to_string (problems.size()) + " layer problems\n");
    return problems.empty() ? 0 : 1;
}
