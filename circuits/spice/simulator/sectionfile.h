#pragma once
// The sectioned text form of the program's data files (the component model library, the netlist circuit classes).
//
//     # a comment (outside text sections)
//     [type argument ...]        a section header: a line beginning with "["
//     key = value                field sections: one field a line; blanks around key and value are dropped; a value
//                                in double quotes keeps everything between them
//     any text                   text sections: every line up to the next header, verbatim (empty lines at the end
//                                of a body are dropped; each kept line ends with a line feed)
//
// Which section types hold text is the caller's choice. Lines end at LF or CR LF. Errors name the file and line:
// "circuits/models/tubestage/tubecircuit_standard_01.circuit:12: ...".

#include "circuits/spice/simulator/embeddedfiles.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tubeforge
{
struct section_field
{
    juce::String key;
    juce::String value;
    bool quoted = false;  // the value was written in double quotes
    int line = 0;
};

struct file_section
{
    juce::String type;             // the header's first word
    juce::StringArray arguments;   // its further words
    int line = 0;                  // the header's line number (from 1)
    bool isText = false;
    std::vector<section_field> fields;  // field sections
    juce::String text;                  // text sections: the body, each line ended by a line feed
};

struct section_file
{
    juce::String path;
    std::vector<file_section> sections;

    // "path:line: message".
    juce::String errorAt (int line, const juce::String& message) const;
};

// Reads a file; false with `error` set ("path:line: message") when a line fits no rule.
bool readSectionFile (const juce::String& path, const char* data, std::size_t size,
                      const std::function<bool (const juce::String& type)>& isTextSection, section_file& file,
                      juce::String& error);

// The words of a text separated by blanks (spaces and tabs).
juce::StringArray splitWords (const juce::String& text);

// One line of a list file: its words and its line number.
struct list_row
{
    juce::StringArray words;
    int line = 0;
};

// A list file (the order lists): one row a line, in order; blank lines and lines beginning with "#" are skipped.
// False with `error` set ("path:line: message") when a row's first word was listed before.
bool readListFile (const juce::String& path, const char* data, std::size_t size, std::vector<list_row>& rows,
                   juce::String& error);

// The embedded file with that path, or null.
const embedded_file* findEmbeddedFile (const embedded_file_set& files, const juce::String& path);

// A decimal number as C++ reads a literal ("1e6", "6.8e-7", "-40"): the whole text must be the number.
bool parseDataNumber (const juce::String& text, double& value);
} // namespace tubeforge
