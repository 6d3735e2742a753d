/*
 * Parses the embedded model files once into a single static store and answers lookups from it by
 * linear scan. The order file decides the load sequence, so entry indices and every "first match"
 * follow that file, then the position within each model file. Errors are gathered and logged
 * instead of stopping the load: a bad file is left out and the others still go in. The spice_model
 * lookups and the count read the store as it stands, so buildSpiceModelLibrary() has to have
 * returned before they are used; the diode lookups and the error list build it themselves.
 */
#include "circuits/spice/simulator/modellibrary.h"

#include "circuits/spice/simulator/embeddedfiles.h"
#include "circuits/spice/simulator/sectionfile.h"

#include <mutex>
#include <vector>

namespace tubeforge
{
namespace
{
const char* const libraryFolder = "circuits/spice/simulator/library/";

struct libraryContents
{
    // Lookups hand out pointers into these two vectors, so neither may grow, shrink or be
    // reordered once build() has finished.
    std::vector<spice_model> models;
    std::vector<diode_model> diodes;
    juce::StringArray errors;
};

libraryContents& contents()
{
    // Constructed on first use, so the order in which other static objects are initialised does
    // not matter.
    static libraryContents c;
    return c;
}

// Given to readSectionFile to pick out the section types whose body is free text instead of key
// and value fields.
bool isLibraryText (const juce::String& type)
{
    return type == "lines" || type == "description";
}

// The fields of a [model NAME VARIANT] section and the text sections that follow it.
bool readModel (const section_file& file, size_t& at, spice_model& m, juce::String& error)
{
    const auto& head = file.sections[at];
    // The variant is matched by exact case here, although the lookups ignore case: "DC" is
    // refused.
    if (head.arguments.size() != 2 || (head.arguments[1] != "dc" && head.arguments[1] != "pz"))
    {
        error = file.errorAt (head.line, "a model section is [model NAME dc] or [model NAME pz]");
        return false;
    }
    m.modelName = head.arguments[0];
    m.variant = head.arguments[1];
    // Only a default: a "subcircuit" field below replaces it. Without one, both variants of a
    // model carry the same subcircuit name.
    m.subcircuitName = m.modelName;
    for (const auto& f : head.fields)
    {
        if (f.key == "kind")
            m.kind = f.value;
        else if (f.key == "subcircuit")
            m.subcircuitName = f.value;
        else if (f.key == "pins")
            m.pins = splitWords (f.value);
        else if (f.key == "description")
            m.description = f.value;
        else if (f.key == "parameters")
        {
            for (const auto& word : splitWords (f.value))
            {
                if (! word.containsChar ('='))
                {
                    error = file.errorAt (f.line, "parameters are written KEY=VALUE");
                    return false;
                }
                // Split at the first '=': "AOL=1e5" gives key "AOL" and value "1e5", and any later
                // '=' stays in the value.
                m.parameters.set (word.upToFirstOccurrenceOf ("=", false, false),
                                  word.fromFirstOccurrenceOf ("=", false, false));
            }
        }
        else
        {
            error = file.errorAt (f.line, "unknown model field \"" + f.key + "\"");
            return false;
        }
    }
    if (m.kind.isEmpty() || m.pins.isEmpty())
    {
        error = file.errorAt (head.line, "a model names its kind and pins");
        return false;
    }
    // A flag instead of a test of m.lines, so that a [lines] section counts as present even when
    // nothing is left of it after the empty lines go.
    bool hasLines = false;
    while (at + 1 < file.sections.size() && file.sections[at + 1].isText)
    {
        // Advances the caller's index too. It ends on the last text section taken, never on the
        // section after it.
        const auto& text = file.sections[++at];
        if (! text.arguments.isEmpty())
        {
            error = file.errorAt (text.line, "[" + text.type + "] takes no arguments");
            return false;
        }
        if (text.type == "lines")
        {
            m.lines = juce::StringArray::fromLines (text.text);
            // With false, only lines of zero length are dropped; a line of blanks stays.
            m.lines.removeEmptyStrings (false);
            hasLines = true;
        }
        else
            m.description = text.text;
    }
    if (! hasLines)
    {
        error = file.errorAt (head.line, "a model is followed by its [lines]");
        return false;
    }
    return true;
}

// Only the model line is compulsory; a diode without a "display" field is accepted with an empty
// display name.
bool readDiode (const section_file& file, const file_section& s, diode_model& d, juce::String& error)
{
    if (s.arguments.size() != 1)
    {
        error = file.errorAt (s.line, "a diode section is [diode MODELNAME]");
        return false;
    }
    d.modelName = s.arguments[0];
    for (const auto& f : s.fields)
    {
        if (f.key == "display")
            d.displayName = f.value;
        else if (f.key == "line")
            d.modelLine = f.value;
        else
        {
            error = file.errorAt (f.line, "unknown diode field \"" + f.key + "\"");
            return false;
        }
    }
    if (d.modelLine.isEmpty())
    {
        error = file.errorAt (s.line, "a diode gives its \".model\" line");
        return false;
    }
    return true;
}

// One library file: its models and diodes, appended in file order; nothing of a file with an error.
bool readLibraryFile (const embedded_file& embedded, libraryContents& into, juce::String& error)
{
    section_file file;
    if (! readSectionFile (embedded.path, embedded.data, embedded.size, isLibraryText, file, error))
        return false;
    // Gathered locally and joined to the store after the last section has parsed, so an error
    // halfway through leaves the store untouched.
    std::vector<spice_model> models;
    std::vector<diode_model> diodes;
    for (size_t i = 0; i < file.sections.size(); ++i)
    {
        const auto& s = file.sections[i];
        if (s.type == "model")
        {
            models.emplace_back();
            // i goes in by reference. With the sections model, lines, description, diode at 0 to
            // 3, readModel returns with i at 2 and the loop's ++i reaches the diode.
            if (! readModel (file, i, models.back(), error))
                return false;
        }
        else if (s.type == "diode")
        {
            diodes.emplace_back();
            if (! readDiode (file, s, diodes.back(), error))
                return false;
        }
        else
        {
            // readModel consumes the text sections behind a model, so one seen here opens the file
            // or follows a diode.
            error = file.errorAt (s.line, s.isText ? "[" + s.type + "] follows a model" : "unknown section [" + s.type + "]");
            return false;
        }
    }
    into.models.insert (into.models.end(), models.begin(), models.end());
    into.diodes.insert (into.diodes.end(), diodes.begin(), diodes.end());
    return true;
}

void build()
{
    auto& c = contents();
    const auto files = embeddedSpiceModelFiles();
    const juce::String orderPath = juce::String (libraryFolder) + "order";
    juce::StringArray order;
    juce::String error;
    std::vector<list_row> rows;
    // Without an order file the list stays empty: nothing is loaded, and the last check below also
    // reports each ".models" file as unlisted.
    const auto* orderFile = findEmbeddedFile (files, orderPath);
    if (orderFile == nullptr)
        c.errors.add (orderPath + ": missing");
    else if (! readListFile (orderPath, orderFile->data, orderFile->size, rows, error))
        c.errors.add (error);
    for (const auto& row : rows)
    {
        if (row.words.size() == 1)
            order.add (row.words[0]);
        else
            c.errors.add (orderPath + ":" + juce::String (row.line) + ": one file name a line");
    }
    for (const auto& name : order)
    {
        const auto path = juce::String (libraryFolder) + name + ".models";
        const auto* file = findEmbeddedFile (files, path);
        if (file == nullptr)
            c.errors.add (orderPath + ": \"" + name + "\" has no file " + path);
        else if (! readLibraryFile (*file, c, error))
            c.errors.add (error);
    }
    // The reverse check, for files present but never named. The 7 characters dropped are
    // ".models": a path ending in "/tubes.models" is looked up as "tubes".
    for (const auto& f : files)
        if (juce::String (f.path).endsWith (".models")
            && ! order.contains (juce::String (f.path).fromLastOccurrenceOf ("/", false, false).dropLastCharacters (7)))
            c.errors.add (juce::String (f.path) + ": not listed in " + orderPath);
    for (const auto& e : c.errors)
        juce::Logger::writeToLog ("Component model library: " + e);
}

std::once_flag built;
} // namespace

void buildSpiceModelLibrary()
{
    // A thread arriving during the build waits here until it is complete. build() must therefore
    // not call anything that comes back through this function; it uses contents() directly.
    std::call_once (built, build);
}

juce::StringArray spiceModelLibraryErrors()
{
    buildSpiceModelLibrary();
    return contents().errors;
}

int getSpiceModelCount()
{
    // Zero until the library has been built.
    return (int) contents().models.size();
}

const spice_model* getSpiceModel (int index)
{
    auto& entries = contents().models;
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

// The dc and pz entries of a model can share a subcircuit name; the one loaded earlier is
// returned.
const spice_model* findSpiceModelBySubcircuit (const juce::String& name)
{
    for (auto& m : contents().models)
        if (m.subcircuitName.equalsIgnoreCase (name))
            return &m;
    return nullptr;
}

const spice_model* findSpiceModel (const juce::String& kind, const juce::String& modelName, const juce::String& variant)
{
    for (auto& m : contents().models)
        if (m.kind.equalsIgnoreCase (kind) && m.modelName.equalsIgnoreCase (modelName) && m.variant.equalsIgnoreCase (variant))
            return &m;
    return nullptr;
}

juce::String getSpiceModelDescription (const juce::String& modelName)
{
    // Empty descriptions are passed over, so an entry without one does not hide the text of a
    // later variant.
    for (auto& m : contents().models)
        if (m.modelName.equalsIgnoreCase (modelName) && m.description.isNotEmpty())
            return m.description;
    return {};
}

juce::String getSpiceModelSubcircuit (const juce::String& modelName)
{
    // A separate first pass, so that load order does not decide. If the dc entry of M has
    // subcircuit M and its pz entry has T, the answer is T even when dc comes first. This
    // comparison heeds case, unlike the match on the model name.
    for (auto& m : contents().models)
        if (m.modelName.equalsIgnoreCase (modelName) && m.subcircuitName != m.modelName)
            return m.subcircuitName;
    for (auto& m : contents().models)
        if (m.modelName.equalsIgnoreCase (modelName))
            return m.subcircuitName;
    return {};
}

const diode_model* getDiodeModel (int index)
{
    buildSpiceModelLibrary();
    auto& rows = contents().diodes;
    return index >= 0 && index < (int) rows.size() ? &rows[(size_t) index] : nullptr;
}

const diode_model* findDiodeModel (const juce::String& modelName)
{
    buildSpiceModelLibrary();
    for (auto& row : contents().diodes)
        if (row.modelName.equalsIgnoreCase (modelName))
            return &row;
    return nullptr;
}
} // namespace tubeforge
