// The sectioned text form of the data files and the model library read from it.

#include "circuits/spice/simulator/modellibrary.h"
#include "circuits/spice/simulator/sectionfile.h"

#include <gtest/gtest.h>

#include <string>

namespace tubeforge
{
namespace
{
// Parses sectioned text held in memory and checks the resulting sections, the messages for faulty
// input, and the model library. This helper marks "lines" as the one section type whose body is
// kept as raw text; other sections are split into key and value fields. The made-up name it passes
// comes back at the front of each error message, followed by the line number. Sections arrive as
// one flat list in text order, so a model and the lines after it are neighbours.
bool read (const std::string& text, section_file& file, juce::String& error)
{
    return readSectionFile ("a/b.models", text.data(), text.size(), [] (const juce::String& t) { return t == "lines"; },
                            file, error);
}
} // namespace

TEST (SectionFile, FieldsTrimmedTextsVerbatim)
{
    section_file file;
    juce::String error;
    ASSERT_TRUE (read ("# head\n\n[model X dc]\n  kind =  triode \t\nquoted = \"  kept  \"\n# note\n[lines]\nBa\tA  K\tI=1\n"
                       "  indented # not a comment\n\n[model Y pz]\nkind = misc\n[lines]\n\nlast\n\n\n",
                       file, error))
        << error;
    // Two model headers and two lines headers, each a section of its own.
    ASSERT_EQ (4u, file.sections.size());
    const auto& head = file.sections[0];
    EXPECT_EQ (juce::String ("model"), head.type);
    EXPECT_EQ (juce::StringArray ({ "X", "dc" }), head.arguments);
    EXPECT_EQ (3, head.line);
    ASSERT_EQ (2u, head.fields.size());
    EXPECT_EQ (juce::String ("triode"), head.fields[0].value);
    // Quotes protect the outer spaces and are themselves removed; the quoted flag records that
    // they were there.
    EXPECT_EQ (juce::String ("  kept  "), head.fields[1].value);
    EXPECT_TRUE (head.fields[1].quoted);
    EXPECT_EQ (5, head.fields[1].line);
    // In raw text a # is content, and tabs and indentation stay. The blank line before the next
    // header is dropped.
    EXPECT_EQ (juce::String ("Ba\tA  K\tI=1\n  indented # not a comment\n"), file.sections[1].text);
    // A leading blank line is kept while the trailing ones go, leaving one newline after the last
    // text.
    EXPECT_EQ (juce::String ("\nlast\n"), file.sections[3].text);
}

TEST (SectionFile, FaultsNameFileAndLine)
{
    section_file file;
    juce::String error;
    EXPECT_FALSE (read ("[model X dc]\nkind triode\n", file, error));
    EXPECT_EQ (juce::String ("a/b.models:2: expected \"key = value\""), error);
    EXPECT_FALSE (read ("\nkind = triode\n", file, error));
    EXPECT_EQ (juce::String ("a/b.models:2: text before the first section header"), error);
    EXPECT_FALSE (read ("[]\n", file, error));
    EXPECT_EQ (juce::String ("a/b.models:1: a section header names its type"), error);

    std::vector<list_row> rows;
    const std::string list = "# order\nfirst\n\nsecond info first\nfirst\n";
    EXPECT_FALSE (readListFile ("a/order", list.data(), list.size(), rows, error));
    EXPECT_EQ (juce::String ("a/order:5: \"first\" is listed twice"), error);
    // Dropping 6 characters removes the final "first" and its newline, so the same list becomes
    // valid. Exactly two rows must result, although rows was already used by the failed call.
    ASSERT_TRUE (readListFile ("a/order", list.data(), list.size() - 6, rows, error));
    ASSERT_EQ (2u, rows.size());
    EXPECT_EQ (juce::StringArray ({ "second", "info", "first" }), rows[1].words);
    EXPECT_EQ (4, rows[1].line);
}

TEST (SectionFile, NumbersAreWholeDecimalLiterals)
{
    double v = 0.0;
    EXPECT_TRUE (parseDataNumber ("6.8e-7", v));
    EXPECT_EQ (6.8e-7, v);
    EXPECT_TRUE (parseDataNumber ("-40", v));
    EXPECT_EQ (-40.0, v);
    EXPECT_TRUE (parseDataNumber ("+1e6", v));
    EXPECT_EQ (1e6, v);
    // The whole text has to be a plain decimal number. Unlike parseSpiceNumber, no suffix such as
    // k is taken, and nan, inf and 0x10 are refused although strtod would read them.
    for (const char* bad : { "", "10k", "1e6x", "nan", "inf", "1 2", "0x10" })
        EXPECT_FALSE (parseDataNumber (bad, v)) << bad;
}

TEST (ModelLibraryFiles, EveryEntryInItsPlace)
{
    // Joined into one string so that a failure prints the messages themselves.
    EXPECT_EQ (juce::String(), spiceModelLibraryErrors().joinIntoString ("\n"));
    // Indices run from 0 to 41; the checks below tie entries to fixed positions, so inserting or
    // reordering models means changing them.
    EXPECT_EQ (42, getSpiceModelCount());
    EXPECT_EQ (juce::String ("12AT7_SJ"), getSpiceModel (0)->modelName);
    EXPECT_EQ (juce::String ("tl071"), getSpiceModel (41)->modelName);
    EXPECT_EQ (juce::String ("pz"), getSpiceModel (41)->variant);
    const auto* v6 = getSpiceModel (10);
    ASSERT_NE (nullptr, v6);
    EXPECT_EQ (juce::String ("6v6_sj"), v6->modelName);
    EXPECT_EQ (juce::String ("Bcath  \tcc    \t0 \tV=LIMIT(V(gs2)*V(at),0,V(me))"), v6->lines[4]);
    EXPECT_TRUE (getSpiceModelDescription ("6l6gc_sj").endsWith ("Grid bias: -25V to -40V\n"));
    EXPECT_EQ (juce::String ("6L6GC"), getSpiceModelSubcircuit ("6l6gc_sj"));
    // Parameters are stored as text, and the next check also fixes the order of their keys.
    EXPECT_EQ (juce::String ("2200000"), getSpiceModel (27)->parameters["slewrate"]);
    EXPECT_EQ (juce::StringArray ({ "slewrate", "AOL", "GBW" }), getSpiceModel (27)->parameters.getAllKeys());
    ASSERT_NE (nullptr, getDiodeModel (4));
    // An index just past the last of the five diodes gives null.
    EXPECT_EQ (nullptr, getDiodeModel (5));
    // 1N4148 (the diode gates' part) has its own entry, with the data of 1N914.
    EXPECT_EQ (findDiodeModel ("1N914")->modelLine.fromFirstOccurrenceOf (" D(", true, false),
               findDiodeModel ("1N4148")->modelLine.fromFirstOccurrenceOf (" D(", true, false));
    // The library keeps the line as written, with its tab and the mfg and type words that
    // sanitiseModelLine removes. The lower-case name shows that the lookup ignores case.
    EXPECT_EQ (juce::String (".model 1N914 \tD(Is=2.52n Rs=.568 N=1.752 Cjo=4p M=.4 tt=20n Iave=200m Vpk=75 mfg=OnSemi type=silicon)"),
               findDiodeModel ("1n914")->modelLine);
    EXPECT_EQ (juce::String ("Generic diode"), getDiodeModel (3)->displayName);
}
} // namespace tubeforge
