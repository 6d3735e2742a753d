#pragma once
// The values a plug-in's editor wrote to one control port that its host has not yet played back, oldest first. A
// host hands what an editor writes to the port (and may tell the editor of it) some time later: a port that then moves
// to one of these values is the host playing the editor's own change back, which the plug-in holds already (or a
// later one the editor made since), not a change of the host's own. Plain C++; never allocates.

#include <algorithm>
#include <array>
#include <cstddef>

namespace tubeforge
{
class portEchoes
{
public:
    // The editor wrote value (the oldest is forgotten when the host has yet to play back as many: a host hands the
    // editor's writes on within a block or two, and the editor writes a port once in each of its idle calls).
    void add (float value) noexcept
    {
        if (count == values.size())
        {
            std::move (values.begin() + 1, values.end(), values.begin());
            --count;
        }
        values[count++] = value;
    }

    // Whether value is one the editor wrote: it and those written before it are then played back.
    bool playedBack (float value) noexcept
    {
        const auto end = values.begin() + (std::ptrdiff_t) count;
        const auto found = std::find (values.begin(), end, value);
        if (found == end)
            return false;
        std::move (found + 1, end, values.begin());
        count -= (std::size_t) (found - values.begin()) + 1;
        return true;
    }

    void clear() noexcept { count = 0; }

private:
    std::array<float, 512> values {};
    std::size_t count = 0;
};
} // namespace tubeforge
