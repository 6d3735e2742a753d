/*
 * Reads the embedded class files and order lists into one library on first use, and answers
 * lookups and registrations from it. Files are parsed one by one, and the lists are checked
 * against the classes once all are in. Faults are collected as messages and reading goes on with
 * the next file. After that the library is constant: registration walks a family's list, finds the
 * class and the info texts of each row, and appends an entry with a float and a double creator.
 */
#include "circuits/models/netlistclasses.h"

#include "circuits/spice/simulator/sectionfile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tubeforge
{
namespace
{
const char* const modelsFolder = "circuits/models/";

// Must stay at one address: cls points into file and name of the same record. The library
// therefore holds records by unique_ptr, and moving the library leaves them in place.
struct classRecord
{
    circuit_file file;
    std::string name;  // storage of cls.name
    netlistClass cls {};
};

struct classLibrary
{
    std::map<juce::String, std::unique_ptr<classRecord>> classes;
    std::map<juce::String, std::vector<netlistOrderRow>> orders;
    juce::StringArray families;
    juce::StringArray errors;
};

// "circuits/models/<family>/<file>": the family and the file name, or false for any other path.
bool splitModelPath (const juce::String& path, juce::String& family, juce::String& fileName)
{
    if (! path.startsWith (modelsFolder))
        return false;
    const auto rest = path.substring ((int) std::strlen (modelsFolder));
    // Exactly one slash, not in first place, may follow the folder: "tubestage/order" passes,
    // while "order", "/order" and "a/b/order" do not.
    if (rest.indexOfChar ('/') <= 0 || rest.indexOfChar ('/') != rest.lastIndexOfChar ('/'))
        return false;
    family = rest.upToFirstOccurrenceOf ("/", false, false);
    fileName = rest.fromFirstOccurrenceOf ("/", false, false);
    return true;
}

const netlistCreatorHook* findHook (const juce::String& name)
{
    for (const auto& hook : netlistCreatorHooks())
        if (name == hook.name)
            return &hook;
    return nullptr;
}

void readOrderList (classLibrary& lib, const embedded_file& f, const juce::String& family)
{
    std::vector<list_row> rows;
    juce::String error;
    // A list that can't be read adds no rows at all, whereas a malformed row further down is
    // reported and skipped on its own.
    if (! readListFile (f.path, f.data, f.size, rows, error))
    {
        lib.errors.add (error);
        return;
    }
    auto& order = lib.orders[family];
    for (const auto& row : rows)
    {
        // "A" gives { A, "" } and "A info B" gives { A, B }.
        if (row.words.size() == 1)
            order.push_back ({ row.words[0], {} });
        else if (row.words.size() == 3 && row.words[1] == "info")
            order.push_back ({ row.words[0], row.words[2] });
        else
            lib.errors.add (juce::String (f.path) + ":" + juce::String (row.line) + ": expected \"NAME\" or \"NAME info OTHER\"");
    }
}

void readClassFile (classLibrary& lib, const embedded_file& f)
{
    auto record = std::make_unique<classRecord>();
    juce::String error;
    if (! parseCircuitFile (f.path, f.data, f.size, record->file, error))
    {
        lib.errors.add (error);
        return;
    }
    const auto& file = record->file;
    // Checked while reading, so registration can take a hook it doesn't find to mean that the file
    // names none.
    if (file.creator.isNotEmpty() && findHook (file.creator) == nullptr)
    {
        lib.errors.add (file.path + ":" + juce::String (file.creatorLine) + ": no creator hook named \"" + file.creator + "\"");
        return;
    }
    // Names are shared by all families, since the map is keyed by name alone. The first file read
    // keeps the name.
    if (lib.classes.count (file.name) != 0)
    {
        lib.errors.add (file.path + ":1: the class \"" + file.name + "\" is defined twice");
        return;
    }
    record->name = file.name.toStdString();
    record->cls.name = record->name.c_str();
    record->cls.data = &record->file;
    const auto name = file.name;
    lib.classes[name] = std::move (record);
}

// Every class file must be in its family's order list, and a shared info must come from a class that exists.
void checkOrders (classLibrary& lib)
{
    for (const auto& entry : lib.classes)
    {
        const auto& name = entry.first;
        const auto& record = entry.second;
        juce::String family, fileName;
        splitModelPath (record->file.path, family, fileName);
        // A family without a list gets an empty one here, so each of its classes is reported
        // below.
        const auto& order = lib.orders[family];
        if (std::none_of (order.begin(), order.end(), [&] (const netlistOrderRow& r) { return r.name == name; }))
            lib.errors.add (record->file.path + ":1: \"" + name + "\" is not listed in " + modelsFolder + family + "/order");
    }
    // A row whose own name has no class file is no error; registration passes over it.
    for (const auto& [family, order] : lib.orders)
        for (const auto& row : order)
            if (row.infoFrom.isNotEmpty() && lib.classes.count (row.name) != 0 && lib.classes.count (row.infoFrom) == 0)
                lib.errors.add (juce::String (modelsFolder) + family + "/order: \"" + row.name + "\" shows the info of \""
                                + row.infoFrom + "\", which has no class file");
}

classLibrary readLibrary (const embedded_file_set& files)
{
    classLibrary l;
    for (const auto& f : files)
    {
        juce::String family, fileName;
        if (f.path == nullptr || ! splitModelPath (f.path, family, fileName))
            continue;
        if (fileName == "order")
        {
            l.families.add (family);
            readOrderList (l, f, family);
        }
        else if (fileName.endsWith (".circuit"))
            readClassFile (l, f);
    }
    // Only now, because a list and the classes it names may come in either order in the set.
    checkOrders (l);
    return l;
}

const classLibrary& library()
{
    // The static's initialiser runs once even when several threads ask first, so the errors are
    // logged once.
    static const classLibrary lib = [] {
        auto l = readLibrary (embeddedNetlistClassFiles());
        for (const auto& e : l.errors)
            juce::Logger::writeToLog ("Netlist circuit classes: " + e);
        return l;
    }();
    return lib;
}
} // namespace

// The pointer leads into the static library and stays valid while the program runs.
const netlistClass* findNetlistClass (const juce::String& name)
{
    const auto& classes = library().classes;
    const auto it = classes.find (name);
    return it == classes.end() ? nullptr : &it->second->cls;
}

std::vector<netlistOrderRow> netlistFamilyOrder (const juce::String& family)
{
    const auto& orders = library().orders;
    const auto it = orders.find (family);
    return it == orders.end() ? std::vector<netlistOrderRow> {} : it->second;
}

juce::StringArray netlistFamilies()
{
    return library().families;
}

juce::StringArray netlistClassErrors()
{
    return library().errors;
}

// Builds a separate library that is dropped on return: the program's own classes are untouched and
// nothing is logged.
juce::StringArray checkNetlistClassFiles (const embedded_file_set& files)
{
    return readLibrary (files).errors;
}

void registerNetlistFamily (circuitRegistry& registry, const juce::String& family)
{
    const auto& lib = library();
    if (lib.orders.count (family) == 0)
        juce::Logger::writeToLog ("Netlist circuit classes: no order list for the family \"" + family + "\"");
    for (const auto& row : netlistFamilyOrder (family))
    {
        const auto* cls = findNetlistClass (row.name);
        // Only the texts come from the other class; the name and the creators stay those of the
        // row's own class.
        const auto* info = findNetlistClass (row.infoFrom.isNotEmpty() ? row.infoFrom : row.name);
        if (cls == nullptr || info == nullptr)
            continue;
        circuitCreateFunction createFloat = &createNetlistFileStage<float>;
        circuitCreateFunction createDouble = &createNetlistFileStage<double>;
        if (const auto* hook = findHook (cls->data->creator))
            createFloat = hook->createFloat, createDouble = hook->createDouble;
        // The entry as a describe function giving the file's four texts would make it.
        const auto& texts = *info->data;
        circuitRegistryEntry entry (row.name, createFloat, createDouble, nullptr);
        entry.searchText = row.name + " " + texts.keywords;
        entry.description = texts.description;
        entry.version = texts.version;
        const auto categories = splitCategoryLines (texts.categories);
        // Without categories in the file, the entry keeps those it was constructed with.
        if (! categories.isEmpty())
            entry.categories = categories;
        addCircuitRegistryEntry (registry, entry);
    }
}
} // namespace tubeforge
