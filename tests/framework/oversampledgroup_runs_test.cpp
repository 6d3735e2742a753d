// An oversampled group whose members run their sub-samples in runs: a chain runs member by member, a loop's members
// take turns, and what leaves the group equals, to the bit, what leaves it with its turns interleaved.

#include "fakes.h"
#include "framework/oversampledgroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using test::passFloat;
using test::wire;

// A stage with a state of its own (a leaky integrator clipped softly), so that any change of what it reads or of the
// order of its sub-samples shows at its output; it logs its turns.
class loggedStage : public passFloat
{
public:
    loggedStage (const char* name, char letter, std::string& log) : passFloat (name), letter (letter), log (log) {}
    void processMono() override
    {
        log += letter;
        state[0] = step (state[0], inputs[0].value->left, inputs[1].value->left);
        outputs[0].value.left = state[0];
    }
    void processStereo() override
    {
        log += letter;
        state[0] = step (state[0], inputs[0].value->left, inputs[1].value->left);
        state[1] = step (state[1], inputs[0].value->right, inputs[1].value->right);
        outputs[0].value = { state[0], state[1] };
    }
    float state[2] {};

private:
    static float step (float s, float in, float side)
    {
        const float x = 0.7f * s + 1.9f * in - 0.45f * side;
        return x / (1.0f + std::abs (x));
    }
    char letter;
    std::string& log;
};

enum class shape
{
    chain,           // a -> b -> c
    loop,            // a -> b -> c, c back into a
    pastNeighbour,   // a -> b -> c, a also into c
};

struct runsCase
{
    int factor;
    shape network;
    bool mono;
    const char* name;
};

struct played
{
    std::vector<float> left, right;
    std::string firstStep;
    bool inRuns = false;
};

played play (const runsCase& c, bool inRuns)
{
    oversampledGroup::setTurnOrder (inRuns ? oversampledGroup::groupOrder::runs : oversampledGroup::groupOrder::interleaved);
    std::string log;
    passFloat source ("source"), load ("load");
    loggedStage a ("a", 'a', log), b ("b", 'b', log), s ("c", 'c', log);
    source.outputs_ ({ "Out" });
    load.inputs_ ({ "Side" });
    for (auto* m : { &a, &b, &s })
    {
        m->inputs_ ({ "In", "Tap" }).outputs_ ({ "Out" });
        m->bIsOversampled = true;
        m->iOversampleFactor = c.factor;
    }
    wire (source, 0, a, "In", "in");
    wire (a, 0, b, "In", "ab");
    wire (b, 0, s, "In", "bc");
    if (c.network == shape::loop)
        wire (s, 0, a, "Tap", "out");
    else
        s.outputs[0].node = "out";
    if (c.network == shape::pastNeighbour)
        wire (a, 0, s, "Tap", "ab");
    load.setPinNode ("Side", "out");
    load.connectNode (&s.outputs[0], "out");
    for (auto* m : { &a, &b, &s })
    {
        m->sampleRate = 48000.0 * c.factor;
        m->prepareAntiAliasing();
        m->fetchStepFunction (c.mono);
    }
    oversampledGroup group;
    for (auto* m : { &a, &b, &s })
        EXPECT_TRUE (group.add (m));
    group.finish();
    played out;
    out.inRuns = group.ordersRuns();
    for (int n = 0; n < 3000; ++n)
    {
        // A tone with a burst of noise on it, loud enough to clip the stages.
        const auto x = (float) (0.8 * std::sin (0.0731 * n) + 0.3 * std::sin (1.37 * n * n));
        source.outputs[0].value = { x, -0.5f * x };
        log.clear();
        (c.mono ? oversampledGroup::stepMono : oversampledGroup::stepStereo) (&group);
        if (n == 0)
            out.firstStep = log;
        out.left.push_back (load.inputs[0].value->left);
        out.right.push_back (load.inputs[0].value->right);
    }
    return out;
}

class oversampledGroupRuns : public ::testing::TestWithParam<runsCase>
{
};

TEST_P (oversampledGroupRuns, soundToTheBitAsInterleaved)
{
    const auto& c = GetParam();
    const auto was = oversampledGroup::turnOrder();
    const auto interleaved = play (c, false);
    const auto runs = play (c, true);
    oversampledGroup::setTurnOrder (was);
    EXPECT_FALSE (interleaved.inRuns);
    EXPECT_TRUE (runs.inRuns);
    ASSERT_EQ (interleaved.left.size(), runs.left.size());
    int differing = 0;
    for (size_t i = 0; i < runs.left.size(); ++i)
        differing += std::memcmp (&runs.left[i], &interleaved.left[i], sizeof (float)) != 0
                     || (! c.mono && std::memcmp (&runs.right[i], &interleaved.right[i], sizeof (float)) != 0);
    EXPECT_EQ (0, differing);
    // Each member runs every sub-sample once per step.
    const std::string each (3 * (size_t) c.factor, ' ');
    EXPECT_EQ (each.size(), runs.firstStep.size()) << runs.firstStep;
    // Ahead of any loop, member by member: a chain, and a member read past its neighbour, run in three runs.
    const std::string memberByMember = std::string ((size_t) c.factor, 'a') + std::string ((size_t) c.factor, 'b')
                                       + std::string ((size_t) c.factor, 'c');
    if (c.network != shape::loop)
        EXPECT_EQ (memberByMember, runs.firstStep);
    else
        EXPECT_NE (memberByMember, runs.firstStep) << "a loop's members take turns";
}

const runsCase runsCases[] = {
    { 2, shape::chain, true, "twiceChainMono" },
    { 4, shape::chain, false, "fourTimesChainStereo" },
    { 8, shape::chain, true, "eightTimesChainMono" },
    { 2, shape::loop, false, "twiceLoopStereo" },
    { 4, shape::loop, true, "fourTimesLoopMono" },
    { 8, shape::loop, false, "eightTimesLoopStereo" },
    { 2, shape::pastNeighbour, true, "twicePastNeighbourMono" },
    { 4, shape::pastNeighbour, false, "fourTimesPastNeighbourStereo" },
};

INSTANTIATE_TEST_SUITE_P (factorsAndShapes, oversampledGroupRuns, ::testing::ValuesIn (runsCases),
                          [] (const ::testing::TestParamInfo<runsCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
