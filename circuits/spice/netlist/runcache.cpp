/*
 * Turns a run request into a byte string and keeps the records of finished runs under it. Lookups
 * go through a hash map, while a list of pointers to the map's own keys holds the order of use;
 * each entry stores its place in that list, so a hit moves it to the front without a search. Map,
 * list, byte count and counters change together under one mutex. Keys are built, and sizes
 * estimated, before that mutex is taken.
 */
#include "circuits/spice/netlist/runcache.h"

#include <cstring>

namespace tubeforge
{
namespace
{
// Every field of the records goes into a request's key: a field added to a record must be added below as well, or
// requests that differ in it would share a result. The sizes (x86-64, libstdc++) catch an addition.
static_assert (sizeof (dc_transfer_result) == 304 && sizeof (impedance_result) == 224 && sizeof (allpass_sweep_request) == 40
                   && sizeof (pz_path) == 56 && sizeof (pz_result_set) == 576 && sizeof (ac_reference_set) == 344
                   && sizeof (named_value) == 16,
               "a request record changed: add its new fields to the run key");

// Appends values to a key, each with its length where it has one, so that no two requests write the same text.
struct keyWriter
{
    std::string& out;

    // Copies the bytes as they lie in memory, zeros included, so a key is binary and fits only the
    // process that built it.
    void raw (const void* data, std::size_t size) { out.append (static_cast<const char*> (data), size); }
    void number (std::uint64_t v) { raw (&v, sizeof v); }
    void flag (bool b) { out.push_back (b ? '\1' : '\0'); }
    void real (double v) { raw (&v, sizeof v); }  // the bits: -0 and 0, and every NaN, stay apart
    void text (const juce::String& s)
    {
        const auto* utf8 = s.toRawUTF8();
        const auto n = std::strlen (utf8);
        // The length keeps neighbours apart: "ab", "c" and "a", "bc" would otherwise both leave
        // "abc".
        number (n);
        raw (utf8, n);
    }
    void texts (const juce::StringArray& a)
    {
        number ((std::uint64_t) a.size());
        for (const auto& s : a)
            text (s);
    }
    void reals (const std::vector<double>& v)
    {
        number (v.size());
        raw (v.data(), v.size() * sizeof (double));
    }
    void complexes (const std::vector<std::complex<double>>& v)
    {
        number (v.size());
        for (const auto& c : v)
            real (c.real()), real (c.imag());
    }
    void values (const named_value_list& list)
    {
        number (list.size());
        for (const auto& v : list)
            text (v.name), real (v.value);
    }
};

void writeRecord (keyWriter& w, const ac_reference_set& r)
{
    w.reals (r.frequencies);
    for (const auto& p : r.paths)
        w.flag (p.wanted), w.complexes (p.gains);
}

void writeRecord (keyWriter& w, const pz_result_set& r)
{
    for (const auto& p : r.paths)
        w.flag (p.wanted), w.complexes (p.result.poles), w.complexes (p.result.zeros);
    w.texts (r.jobNames);
}

void writeRecord (keyWriter& w, const dc_transfer_result& r)
{
    // Each vector brings its own count, so a value moved from the end of one to the start of the
    // next changes the key.
    for (const auto* v : { &r.sweep, &r.outA, &r.outB, &r.dcInput, &r.dcOutput, &r.cathode })
        w.reals (*v);
    // Widened with its sign first, so that -1 fills all eight bytes and stays distinct from every
    // non-negative value.
    w.number ((std::uint64_t) (std::int64_t) r.mode);
    w.values (r.derivatives);
    for (double v : { r.center, r.low, r.high, r.stepScale })
        w.real (v);
    w.number ((std::uint64_t) (std::int64_t) r.stepCount);
    w.number ((std::uint64_t) (std::int64_t) r.maxPoints);
    w.flag (r.fixedStep);
    w.texts (r.jobNames);
    w.texts (r.solutionNodes);
    w.reals (r.solutionInputs);
    w.reals (r.solutionValues);
}

void writeRecord (keyWriter& w, const impedance_result& r)
{
    w.real (r.value);
    w.real (r.frequency);
    for (int k = 0; k < impedanceFrequencyCount; ++k)
        w.real (r.resistance[k]), w.real (r.reactance[k]);
}

void writeRecord (keyWriter& w, const allpass_sweep_request& r)
{
    w.number ((std::uint64_t) (std::int64_t) r.pointCount);
    w.real (r.taperAmount);
    w.number (r.points.size());
    for (const auto& p : r.points)
        w.real (p.position), w.real (p.omega);
}

// The characters, a terminator and the string object itself: ten ASCII characters count as 11
// bytes plus sizeof (juce::String).
std::size_t textBytes (const juce::StringArray& a)
{
    std::size_t n = 0;
    for (const auto& s : a)
        n += sizeof (juce::String) + s.getNumBytesAsUTF8() + 1;
    return n;
}

// What an entry's records take beside their fixed part, roughly.
std::size_t recordBytes (const spice_run_records& r)
{
    // sizeof covers what lies inside the records, so only the contents of vectors, lists and
    // strings are added below.
    std::size_t n = sizeof r + r.reference.frequencies.size() * sizeof (double);
    for (const auto& p : r.reference.paths)
        n += p.gains.size() * sizeof (std::complex<double>);
    for (const auto& p : r.poleZero.paths)
        n += (p.result.poles.size() + p.result.zeros.size()) * sizeof (spice_root);
    n += textBytes (r.poleZero.jobNames) + textBytes (r.dcTransfer.jobNames) + textBytes (r.dcTransfer.solutionNodes);
    const auto& d = r.dcTransfer;
    for (const auto* v : { &d.sweep, &d.outA, &d.outB, &d.dcInput, &d.dcOutput, &d.cathode, &d.solutionInputs,
                           &d.solutionValues })
        n += v->size() * sizeof (double);
    for (const auto* list : { &d.derivatives, &r.operatingPoint })
        for (const auto& v : *list)
            n += sizeof v + v.name.getNumBytesAsUTF8() + 1;
    n += r.allPassSweep.points.size() * sizeof (allpass_sweep_point);
    return n;
}
} // namespace

spice_run_cache& spice_run_cache::shared()
{
    // Built at the first call, which C++ makes safe between threads, and the same object for every
    // caller after that.
    static spice_run_cache cache;
    return cache;
}

std::string spice_run_cache::requestKey (spiceRunKind kind, const juce::StringArray& deck, const spice_node_pairs& pairs,
                                         const juce::String& inputNode, const spice_run_records& records)
{
    std::string key;
    // Eight bytes a line for its length and 64 for the rest: three lines of 20 bytes reserve 64 +
    // 3 * 28 = 148. A low guess costs only a reallocation.
    std::size_t size = 64;
    for (const auto& line : deck)
        size += line.getNumBytesAsUTF8() + 8;
    key.reserve (size);
    keyWriter w { key };
    w.number ((std::uint64_t) kind);
    w.texts (deck);
    w.number (pairs.size());
    for (const auto& p : pairs)
        w.text (p.first), w.text (p.second);
    w.text (inputNode);
    // There is no default: a kind added to the enum needs a case here, or its requests would share
    // a key whatever their record holds.
    switch (kind)
    {
        case spiceRunKind::poleZero:
            writeRecord (w, records.reference);
            writeRecord (w, records.poleZero);
            break;
        case spiceRunKind::dcTransfer: writeRecord (w, records.dcTransfer); break;
        case spiceRunKind::acImpedance: writeRecord (w, records.impedance); break;
        case spiceRunKind::operatingPoint: w.values (records.operatingPoint); break;
        case spiceRunKind::allPassSweep: writeRecord (w, records.allPassSweep); break;
    }
    return key;
}

// The caller shares ownership of the records, so they outlive an eviction or a clear that comes
// while it still reads them.
std::shared_ptr<const spice_run_records> spice_run_cache::find (const std::string& key)
{
    const std::lock_guard<std::mutex> g (lock);
    // While switched off, a lookup counts neither as a hit nor as a miss.
    if (! enabled)
        return {};
    const auto it = entries.find (key);
    if (it == entries.end())
    {
        ++misses;
        return {};
    }
    ++hits;
    // splice relinks the list node without allocating, and the iterator kept in the entry stays
    // valid.
    ages.splice (ages.begin(), ages, it->second.age);
    return it->second.records;
}

void spice_run_cache::store (const std::string& key, spice_run_records records)
{
    // Measured before the records are moved from in the next statement; the two pointers stand for
    // the entry's node in the list.
    const std::size_t bytes = key.size() + sizeof (entry) + 2 * sizeof (void*) + recordBytes (records);
    auto shared = std::make_shared<const spice_run_records> (std::move (records));
    const std::lock_guard<std::mutex> g (lock);
    // An entry larger than the capacity must leave here, or the unsigned subtraction below would
    // wrap. For a key already held, the first records stay and their age does not change.
    if (! enabled || bytes > capacity || entries.count (key) != 0)
        return;
    // Makes room beforehand: with a capacity of 100 and an entry of 30, the kept bytes first fall
    // to 70 or less.
    evictBeyond (capacity - bytes);
    const auto placed = entries.emplace (key, entry { std::move (shared), bytes, {} }).first;
    // The list points at the key inside the map, not at the argument, which belongs to the caller.
    // An unordered_map leaves its elements where they are when it rehashes, so the pointer holds
    // until the entry is erased.
    ages.push_front (&placed->first);
    placed->second.age = ages.begin();
    keptBytes += bytes;
}

// The caller must hold the lock, which is not recursive and is not taken here.
void spice_run_cache::evictBeyond (std::size_t bytes)
{
    while (keptBytes > bytes && ! ages.empty())
    {
        // The entry goes last: its size is still read from it, and the list's pointer refers to
        // the key that erase destroys.
        const auto it = entries.find (*ages.back());
        keptBytes -= it->second.bytes;
        ages.pop_back();
        entries.erase (it);
    }
}

void spice_run_cache::setEnabled (bool on)
{
    const std::lock_guard<std::mutex> g (lock);
    // Switching off also empties the cache, so switching on again starts with no entries; the hit
    // and miss counts carry on.
    enabled = on;
    if (! on)
    {
        entries.clear();
        ages.clear();
        keptBytes = 0;
    }
}

bool spice_run_cache::isEnabled() const
{
    const std::lock_guard<std::mutex> g (lock);
    return enabled;
}

void spice_run_cache::setCapacity (std::size_t bytes)
{
    const std::lock_guard<std::mutex> g (lock);
    capacity = bytes;
    // A smaller capacity takes effect at once, oldest entries first, and 0 empties the cache.
    evictBeyond (bytes);
}

void spice_run_cache::clear()
{
    const std::lock_guard<std::mutex> g (lock);
    entries.clear();
    ages.clear();
    keptBytes = 0;
    // Unlike switching off, this restarts the counts too; capacity and the enabled state stay.
    hits = misses = 0;
}

spice_run_cache::statistics spice_run_cache::getStatistics() const
{
    // One lock for all four numbers, so they belong to the same moment.
    const std::lock_guard<std::mutex> g (lock);
    return { entries.size(), keptBytes, hits, misses };
}
} // namespace tubeforge
