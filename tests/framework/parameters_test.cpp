// Parameter paths, storing, aliases, transformations and when writes notify.

#include "fakes.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using test::fakeEngine;
using test::fakeModule;
using test::passDouble;
using test::passFloat;

// The last part of a path becomes the property and the parts before it name nested nodes from the
// root down, so "amp:stage-gain" gives node amp, inside it node stage, and property gain. The
// three separators mix freely, and a path without one stays at the root.
TEST (ParameterPaths, PartsSplitAtColonBarAndDash)
{
    struct row
    {
        const char* path;
        const char* property;
        juce::StringArray nodes;  // instname of each nested node from the root
    } rows[] = {
        { "gain", "gain", {} },
        { "amp:stage-gain", "gain", { "amp", "stage" } },
        { "pre-gain", "gain", { "pre" } },
        { "a|b", "b", { "a" } },
        { "a::b", "b", { "a", "" } },  // two separators enclose an empty part
    };
    for (auto& r : rows)
    {
        // A fresh object per row keeps the child counts below free of nodes made by earlier paths.
        passFloat c ("t");
        // The path overwrites this starting text through the reference; a row where it stayed
        // would fail the next check.
        juce::String property = "unchanged";
        auto node = c.resolveParameterPath (r.path, property);
        EXPECT_EQ (property, r.property) << r.path;
        juce::ValueTree walk = c.getParameters();
        for (auto& name : r.nodes)
        {
            // Exactly one child per level shows that no extra node was made along the way.
            ASSERT_EQ (walk.getNumChildren(), 1) << r.path;
            walk = walk.getChild (0);
            EXPECT_EQ (walk.getType().toString(), "chicken");
            EXPECT_EQ (walk.getProperty ("instname").toString(), name);
        }
        // ValueTree equality means the same underlying node, not equal contents, so the returned
        // node must be the one hanging in the module's tree.
        EXPECT_EQ (walk, node) << r.path;
    }
}

// With no part to take a property from, the caller's text must survive, so callers can pass a
// default name in.
TEST (ParameterPaths, EmptyPathKeepsThePropertyAndResolvesToTheRoot)
{
    passFloat c ("t");
    juce::String property = "kept";
    EXPECT_EQ (c.resolveParameterPath ("", property), c.getParameters());
    EXPECT_EQ (property, "kept");
}

// Names that begin alike, or where one is the start of the other, name different parameters and nodes: each reads
// back what was stored under it, whichever was stored first.
TEST (ParameterPaths, NamesThatBeginAlikeAreToldApart)
{
    struct row
    {
        const char* first;
        const char* second;
    } rows[] = {
        { "gain", "gainB" },
        { "gainB", "gain" },
        { "amp:gain", "amp2:gain" },
        { "amp2:gain", "amp:gain" },
        { "amp-stage:bias", "amp-stages:bias" },
        { "gain", "gai" },
    };
    for (auto& r : rows)
    {
        passFloat c ("t");
        // Neither store is forced. If both names resolved to one parameter, the second store would
        // be dropped as already present and the second name would read 1.0 instead of 2.0.
        c.storeParameter (r.first, 1.0, false);
        c.storeParameter (r.second, 2.0, false);
        EXPECT_EQ ((double) c.getParameter (r.first), 1.0) << r.first << " beside " << r.second;
        EXPECT_EQ ((double) c.getParameter (r.second), 2.0) << r.second << " beside " << r.first;
        // The forced write tests the opposite mix-up: a shared parameter would now read 3.0 under
        // the first name too.
        c.storeParameter (r.second, 3.0, true);
        EXPECT_EQ ((double) c.getParameter (r.first), 1.0) << r.first << " after " << r.second << " was written";
        EXPECT_EQ ((double) c.getParameter (r.second), 3.0) << r.second;
    }
}

TEST (ParameterPaths, ReadsCreateMissingNodesAndReuseExistingOnes)
{
    passFloat c ("t");
    // The read comes before the stores so that any nodes it makes have to be reused; a second amp
    // or stage would turn the counts below into 2.
    EXPECT_TRUE (c.getParameter ("amp:stage-gain").isVoid());
    c.storeParameter ("amp:stage-gain", 3.0, false);
    c.storeParameter ("amp:stage-bias", 1.0, false);
    auto root = c.getParameters();
    ASSERT_EQ (root.getNumChildren(), 1);
    ASSERT_EQ (root.getChild (0).getNumChildren(), 1);
    auto stage = root.getChild (0).getChild (0);
    EXPECT_EQ ((double) stage.getProperty ("gain"), 3.0);
    EXPECT_EQ ((double) stage.getProperty ("bias"), 1.0);
}

TEST (ParameterStore, ForceDecidesOverExistingValues)
{
    passFloat c ("t");
    c.storeParameter ("p", 1, false);
    // Without force an existing value wins, so 1 stays and 5 is dropped.
    c.storeParameter ("p", 5, false);
    EXPECT_EQ ((int) c.getParameter ("p"), 1);
    c.storeParameter ("p", 5, true);
    EXPECT_EQ ((int) c.getParameter ("p"), 5);
    c.storeParameter ("q", 7, false);  // absent: created
    EXPECT_EQ ((int) c.getParameter ("q"), 7);
}

TEST (ParameterStore, InvalidTreeStoresNothing)
{
    // A default-constructed ValueTree is invalid and cannot hold properties; even a forced store
    // must leave reads void, transformed or not.
    passFloat c ("t", 1, juce::ValueTree());
    c.storeParameter ("p", 1, true);
    EXPECT_TRUE (c.getParameter ("p").isVoid());
    EXPECT_TRUE (c.getParameterValue ("p").isVoid());
}

TEST (ParameterTransform, ValueTakesTheStoredType)
{
    // The result is converted back to the stored type. An int rounds, with halves going to the
    // even number: 3 gives 1.5 and then 2, 5 gives 2.5 and also 2. An int64 truncates, so 3 gives
    // 1. Text passes through untouched, and an empty expression leaves the value as it is.
    struct row
    {
        juce::var stored;
        const char* expression;
        juce::var expected;
    } rows[] = {
        { 3, "x / 2", 2 },
        { 5, "x / 2", 2 },
        { (juce::int64) 3, "x / 2", (juce::int64) 1 },
        { "text", "x / 2", "text" },
        { 3.0, "x / 2", 1.5 },
        { 1.0, "LogTaperA(x) * 100000", 100000.0 },
        { 2.0, "", 2.0 },
    };
    for (auto& r : rows)
    {
        passFloat c ("t");
        c.storeParameter ("p", r.stored, true);
        c.setTransformation ("p", r.expression, true);
        const auto v = c.getParameterValue ("p");
        // The type is compared as well as the number: a double 2.0 where int 2 is expected fails.
        EXPECT_TRUE (v.equalsWithSameType (r.expected)) << r.expression << " on " << r.stored.toString() << " -> "
                                                         << v.toString();
        // Transforming happens on reading only; the stored value keeps its number and type.
        EXPECT_TRUE (c.getParameter ("p").equalsWithSameType (r.stored));
    }
}

TEST (ParameterTransform, ErrorsGoThroughTheModuleOrAnAlert)
{
    fakeModule module;
    passFloat withModule ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    withModule.storeParameter ("p", 3.0, true);
    // This expression cannot be parsed, while nosuch(x) below parses and fails only when
    // evaluated. Both read as 0.0 for a stored number, and the message prefix tells them apart.
    withModule.setTransformation ("p", "x * (", true);
    EXPECT_EQ ((double) withModule.getParameterValue ("p"), 0.0);
    ASSERT_EQ (module.messages.size(), 1);
    EXPECT_TRUE (module.messages[0].startsWith ("Equation parse error: "));

    withModule.setTransformation ("p", "nosuch(x)", true);
    EXPECT_EQ ((double) withModule.getParameterValue ("p"), 0.0);
    ASSERT_EQ (module.messages.size(), 2);
    EXPECT_TRUE (module.messages[1].startsWith ("Equation evaluation error: "));

    // Without a module the error goes to the current notifier. The notifier is declared before its
    // scope, so it outlives the scope that refers to it.
    recordingNotifier notifier;
    scopedNotifier scope (notifier);
    passFloat alone ("t");
    alone.storeParameter ("p", "keep", true);
    alone.setTransformation ("p", "x * (", true);
    EXPECT_EQ (alone.getParameterValue ("p").toString(), "keep");  // a String keeps its value
    ASSERT_EQ (notifier.entries().size(), 1u);
    EXPECT_EQ (notifier.entries()[0].what, jNotifier::kind::alert);
    EXPECT_EQ (notifier.entries()[0].title, "Tubeforge 4");
    EXPECT_TRUE (notifier.entries()[0].text.startsWith ("Equation parse error: "));
}

TEST (ParameterAliases, BoolsStepTheStoredSwitch)
{
    // The stored number decides the outcome, not the given bool: 0 becomes 1 and 1 becomes 0 for
    // either one. A stored 3 becomes 2, and an absent parameter acts like 0.
    struct row
    {
        juce::var stored;
        bool given;
        int expected;
    } rows[] = { { 0, true, 1 }, { 1, true, 0 }, { 1, false, 0 }, { 0, false, 1 }, { 3, false, 2 }, { {}, true, 1 } };
    for (auto& r : rows)
    {
        passFloat c ("t");
        if (! r.stored.isVoid())
            c.storeParameter ("sw", r.stored, true);
        c.setAlias ("sw", "Switch", true);
        // No module is attached, so no handler is told and the answer is false, although the new
        // value is stored.
        EXPECT_FALSE (c.setParameterByAlias ("Switch", r.given));
        EXPECT_TRUE (c.getParameter ("sw").equalsWithSameType (r.expected)) << r.stored.toString() << " " << r.given;
    }
}

TEST (ParameterAliases, SharedAliasMovesEveryPathAndNotifiesWhenPrepared)
{
    fakeEngine engine;
    fakeModule module (&engine);
    passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    c.setAlias ("a", "Gain", false);
    c.setAlias ("b", "Gain", false);
    c.setTransformation ("b", "x * 2", true);

    // Not prepared: stored, nobody told.
    EXPECT_FALSE (c.setParameterByAlias ("Gain", 1.5));
    EXPECT_TRUE (c.changes.isEmpty());
    EXPECT_EQ ((double) c.getParameter ("a"), 1.5);
    EXPECT_EQ ((double) c.getParameter ("b"), 1.5);

    engine.prepared = true;
    EXPECT_FALSE (c.setParameterByAlias ("Gain", 2.0));  // handlers answered 0
    // Each path applies its own transformation to the shared 2.0: a has none, b doubles it to 4.0.
    // The earlier 1.5 is missing because writes made before preparation are not delivered later.
    EXPECT_EQ (c.changes, juce::StringArray ({ "a=2.0", "b=4.0" }));

    c.answer = 1;
    // The result reports the handlers' answer, not whether anything was stored: the 1.5 above was
    // stored and still returned false.
    EXPECT_TRUE (c.setParameterByAlias ("Gain", 3.0));
    EXPECT_FALSE (c.setParameterByAlias ("Unknown", 3.0));
    EXPECT_TRUE (c.getParameterByAlias ("Unknown").isVoid());
    EXPECT_EQ ((double) c.getParameterByAlias ("Gain"), 3.0);  // stored, not transformed
}

TEST (ParameterAliases, ProfilerModuleNotifiesBeforeTheProcessorIsPrepared)
{
    fakeModule module;  // no engine at all
    module.bHoldsProfiler = true;
    passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    c.setAlias ("a", "A", true);
    c.answer = 1;
    EXPECT_TRUE (c.setParameterByAlias ("A", 1.0));
    EXPECT_EQ (c.changes.size(), 1);
    // setParameter does not count the profiler.
    EXPECT_EQ (c.setParameter ("a", 2.0, true), 1);
    // The returned 1 proves little here, since the handler would also answer 1; the unchanged
    // count shows it was not called.
    EXPECT_EQ (c.changes.size(), 1);
}

TEST (ParameterSet, NotifiesOnlyWhenPrepared)
{
    fakeEngine engine;
    fakeModule module (&engine);
    passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    c.setTransformation ("g", "x * 2", true);
    // An answer of 7 differs from the 1 that setParameter returns when it notifies nobody, so the
    // result shows which way was taken.
    c.answer = 7;

    EXPECT_EQ (c.setParameter ("g", 1.0, true), 1);
    EXPECT_EQ ((double) c.getParameter ("g"), 1.0);
    EXPECT_TRUE (c.changes.isEmpty());

    engine.prepared = true;
    // The last argument chooses what the handler receives: the transformed 6.0 with true, the
    // plain 3.0 with false.
    EXPECT_EQ (c.setParameter ("g", 3.0, true), 7);
    EXPECT_EQ (c.setParameter ("g", 3.0, false), 7);
    EXPECT_EQ (c.changes, juce::StringArray ({ "g=6.0", "g=3.0" }));

    // Having no module counts as not prepared: the value is stored and 1 comes back.
    passFloat alone ("t");
    EXPECT_EQ (alone.setParameter ("g", 1.0, true), 1);
    EXPECT_EQ ((double) alone.getParameter ("g"), 1.0);
}

TEST (ParameterLists, SetReplaceRemoveAndList)
{
    passFloat c ("t");
    c.setAlias ("p1", "A", false);
    c.setAlias ("p2", "B", false);
    c.setAlias ("p1", "C", false);  // exists, no replace: unchanged
    EXPECT_EQ (c.getAlias ("p1"), "A");
    c.setAlias ("p1", "C", true);  // replaced in place
    parameterTextList list;
    c.getAliases (list);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0], parameterTextPair ("p1", "C"));
    EXPECT_EQ (list[1], parameterTextPair ("p2", "B"));

    c.setAlias ("p1", "", true);  // empty with replace: removed
    EXPECT_EQ (c.getAlias ("p1"), "");
    EXPECT_EQ (c.aliasList.size(), 1u);

    c.setAlias ("p3", "", false);  // appended, but not listed
    EXPECT_EQ (c.aliasList.size(), 2u);
    // The list still holds two pairs from before; it is refilled, not appended to, and p3 with its
    // empty text is left out, so only p2 remains.
    c.getAliases (list);
    EXPECT_EQ (list.size(), 1u);
    EXPECT_TRUE (c.hasAlias ("B"));
    // Alias names are matched with case, as are the parameter names of transformations at the end.
    EXPECT_FALSE (c.hasAlias ("b"));

    c.setTransformation ("p", "x", false);
    c.setTransformation ("p", "x * 2", true);
    EXPECT_EQ (c.getTransformation ("p"), "x * 2");
    c.getTransformations (list);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].second, "x * 2");
    EXPECT_EQ (c.getTransformation ("P"), "");
}
} // namespace
} // namespace tubeforge
