#pragma once
// How late a circuit program's answers come while it plays in real time. Each block (or window of sample-by-sample
// calls) is late or in time; a program is stopped when it is late more than inARowAllowed blocks in a row, or late
// in more than half the blocks of a window of at least windowSeconds of the blocks' time: a program late in three
// blocks of four never meets the first rule and costs an xrun most blocks all the same. Audio thread only.

namespace tubeforge
{
class latenessRecord
{
public:
    static constexpr int inARowAllowed = 3;
    static constexpr double windowSeconds = 1.0;

    enum class verdict
    {
        playsOn,
        lateInARow,  // late inARowAllowed + 1 blocks in a row
        lateInMost   // late in most blocks of the last window
    };

    // One more block, late or not, that lasts `seconds` when played.
    verdict add (bool late, double seconds) noexcept
    {
        inRow = late ? inRow + 1 : 0;
        ++blocks;
        lateBlocks += late ? 1 : 0;
        lasted += seconds;
        if (inRow > inARowAllowed)
            return verdict::lateInARow;
        if (lasted < windowSeconds)
            return verdict::playsOn;
        const bool most = 2 * lateBlocks > blocks;
        judgedLate = lateBlocks;
        judgedBlocks = blocks;
        blocks = lateBlocks = 0;
        lasted = 0.0;
        return most ? verdict::lateInMost : verdict::playsOn;
    }

    // The blocks of the window judged last, and how many of them were late.
    int lastWindowBlocks() const noexcept { return judgedBlocks; }
    int lastWindowLate() const noexcept { return judgedLate; }

private:
    int inRow = 0, blocks = 0, lateBlocks = 0, judgedBlocks = 0, judgedLate = 0;
    double lasted = 0.0;
};
} // namespace tubeforge
