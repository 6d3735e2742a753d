#pragma once
// mathkernel: the common base of every curve object of the table layer (spline tables, the transformer model and
// the pole-filter cascades). It lets a caller lay any of them out as a list of values over an input range.

#include <atomic>
#include <vector>

namespace tubeforge
{
class mathkernel
{
public:
    // Writes the input range [from, to) and the curve's values over it. The list is emptied first. A curve that has
    // no input-to-output shape (a pole cascade) answers from = to = 0 and an empty list.
    virtual void sampleCurve (double& from, double& to, std::vector<double>& values) = 0;

protected:
    mathkernel() = default;
    mathkernel (const mathkernel&) = default;
    mathkernel& operator= (const mathkernel&) = default;
    // Owners destroy the concrete classes directly; nothing deletes through this base.
    ~mathkernel() = default;
};

// An int that several threads may read and write whole without a lock (a lookup hint such as a cached segment).
// Relaxed order: every reader checks the hint before it trusts it. Copies take the current value.
class relaxedIndex
{
public:
    relaxedIndex (int v = 0) noexcept : value (v) {}
    relaxedIndex (const relaxedIndex& other) noexcept : value (other.get()) {}
    relaxedIndex& operator= (const relaxedIndex& other) noexcept
    {
        set (other.get());
        return *this;
    }
    relaxedIndex& operator= (int v) noexcept
    {
        set (v);
        return *this;
    }
    int get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (int v) noexcept { value.store (v, std::memory_order_relaxed); }
    operator int() const noexcept { return get(); }

private:
    std::atomic<int> value;
};
} // namespace tubeforge
