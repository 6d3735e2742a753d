/*
 * Checks that the includes of a source tree follow the layer order written in its README.md. The
 * order is parsed into levels, lowest first; the walk then places each source file and its quoted
 * includes in the listed folders and compares their levels. Including from a lower level or from
 * the same folder passes, while a higher level or another folder of the same level is a problem.
 * Problems come back sorted, and an unreadable README.md or order is itself returned as one.
 */
#include "tools/layercheck/layercheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace tubeforge::layercheck
{
namespace fs = std::filesystem;

namespace
{
// Dropping "\r" as well lets files with Windows line ends parse, since getline leaves it on the
// line.
std::string trim (const std::string& s)
{
    const auto begin = s.find_first_not_of (" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of (" \t\r");
    return s.substr (begin, end - begin + 1);
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, which
// lets the parser report them. The separator must not be empty, or the search would stay in place
// forever.
std::vector<std::string> split (const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const auto at = text.find (separator, start);
        parts.push_back (trim (text.substr (start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

bool isSource (const fs::path& p)
{
    const auto e = p.extension().string();
    return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".c";
}

// Where a folder of the order sits: its level and the folder itself.
struct place
{
    int level = -1;
    std::string folder;
};

// The longest folder of the order that holds path (a "/"-separated relative path); level -1 when none does.
place placeOf (const std::map<std::string, int>& levelOf, const std::string& path)
{
    // The "/" after the folder name is required, so "src/dspx/a.h" is not taken for part of
    // "src/dsp". When "src" and "src/dsp" both match, the longer one wins whatever the map order.
    place best;
    for (const auto& [folder, level] : levelOf)
        if (path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/'
            && folder.size() > best.folder.size())
            best = { level, folder };
    return best;
}

// Hidden folders, build trees (a CMakeCache.txt) and, at the top, the build folders "build" and "build-*" and the
// factory content "content" (data: the C programs of modules there are compiled by the program at run time).
bool skippedFolder (const fs::path& folder, int depth)
{
    // Depth 0 means directly under the root, so a folder named "build" or "content" deeper down is
    // still checked.
    const auto name = folder.filename().string();
    if ((! name.empty() && name[0] == '.') || fs::exists (folder / "CMakeCache.txt"))
        return true;
    return depth == 0 && (name == "build" || name.rfind ("build-", 0) == 0 || name == "content");
}
} // namespace

// The first line that starts with "layers:" decides and later ones are ignored. "layers: base <
// dsp, ui < app" gives levels 0 {base}, 1 {dsp, ui} and 2 {app}. After a false return order may be
// half filled, so use it just on success.
bool parseLayerOrder (const std::string& readmeText, layerOrder& order, std::string& error)
{
    std::istringstream lines (readmeText);
    for (std::string line; std::getline (lines, line);)
    {
        const auto text = trim (line);
        if (text.rfind ("layers:", 0) != 0)
            continue;
        order.levels.clear();
        for (const auto& level : split (text.substr (7), "<"))
        {
            std::vector<std::string> folders;
            for (auto folder : split (level, ","))
            {
                // Folders are stored without a trailing slash because placeOf expects the "/"
                // right after the name. An entry of nothing but slashes ends up empty and is an
                // error.
                while (! folder.empty() && folder.back() == '/')
                    folder.pop_back();
                if (folder.empty())
                {
                    error = "the layer order has an empty entry: " + text;
                    return false;
                }
                folders.push_back (folder);
            }
            order.levels.push_back (folders);
        }
        return true;
    }
    error = "README.md has no line starting with \"layers:\"";
    return false;
}

std::vector<problem> checkTree (const fs::path& root)
{
    std::ifstream in (root / "README.md", std::ios::binary);
    if (! in)
        return { { "README.md", 0, "can't be read" } };
    std::stringstream text;
    text << in.rdbuf();
    layerOrder order;
    std::string error;
    if (! parseLayerOrder (text.str(), order, error))
        return { { "README.md", 0, error } };
    return checkTree (root, order);
}

std::vector<problem> checkTree (const fs::path& root, const layerOrder& order)
{
    // Turns the list round to look up a level by folder. A folder listed twice keeps the higher of
    // its levels, as later entries overwrite earlier ones.
    std::map<std::string, int> levelOf;
    for (int level = 0; level < (int) order.levels.size(); ++level)
        for (const auto& folder : order.levels[(size_t) level])
            levelOf[folder] = level;

    std::vector<problem> problems;
    // Matches quoted includes and captures the path between the quotes; those in angle brackets
    // don't count.
    const std::regex includeLine (R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> unplaced;
    std::error_code ec;
    for (fs::recursive_directory_iterator it (root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment (ec))
    {
        if (ec)
            break;
        if (it->is_directory() && skippedFolder (it->path(), it.depth()))
        {
            // This stops the walk from entering the folder; continue alone would merely pass over
            // the entry itself.
            it.disable_recursion_pending();
            continue;
        }
        if (! it->is_regular_file() || ! isSource (it->path()))
            continue;
        // generic_string uses "/" on all platforms, the form placeOf compares with.
        const auto relative = fs::relative (it->path(), root).generic_string();
        const auto from = placeOf (levelOf, relative);
        if (from.level < 0)
        {
            // One report per top folder is enough, so its further unplaced files stay silent. A
            // file directly in the root has no "/", so its own name serves as the key.
            const auto top = relative.substr (0, relative.find ('/'));
            if (std::find (unplaced.begin(), unplaced.end(), top) == unplaced.end())
            {
                unplaced.push_back (top);
                problems.push_back ({ relative, 0, "its folder has no place in the layer order of README.md" });
            }
            continue;
        }
        std::ifstream file (it->path());
        int number = 0;
        for (std::string line; std::getline (file, line);)
        {
            ++number;
            std::smatch m;
            if (! std::regex_search (line, m, includeLine))
                continue;
            const auto target = m[1].str();
            // The path is looked up as written, as if relative to the root. A bare "helper.h" lies
            // in no listed folder, gets level -1 and is passed over.
            const auto to = placeOf (levelOf, target);
            if (to.level < 0 || to.folder == from.folder)
                continue;
            // With base on level 0 and app on level 2, a file in base that includes "app/x.h" is
            // reported, while base included from app matches neither branch.
            if (to.level > from.level)
                problems.push_back ({ relative, number, "includes \"" + target + "\" of " + to.folder + ", a layer above "
                                                            + from.folder });
            else if (to.level == from.level)
                problems.push_back ({ relative, number, "includes \"" + target + "\" of " + to.folder
                                                            + ", a folder on the same level as " + from.folder });
        }
    }
    // Directory iteration has no specified order, so sorting by file and then line keeps the
    // report the same from run to run.
    std::sort (problems.begin(), problems.end(), [] (const problem& a, const problem& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return problems;
}
} // namespace tubeforge::layercheck
