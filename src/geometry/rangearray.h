#pragma once
// Arrays indexed over a fixed range such as -1000..1000 or 1..12, as the model's tables are
// numbered. Every access is checked: a wrong index must stop with a clear message instead of
// writing over a neighbouring table.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace geometry {

// Thrown when a model table is indexed outside its range or a table is full; what() is UTF-8 text
// for the user.
class EGeometryRange : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

template <typename T, int Low, int High> class RangeArray {
    static_assert(Low <= High);

public:
    static constexpr int low = Low;
    static constexpr int high = High;
    static constexpr std::size_t capacity = static_cast<std::size_t>(High - Low + 1);

    RangeArray() : items_(capacity) {}
    explicit RangeArray(const T& value) : items_(capacity, value) {}

    T& operator[](int i) { return items_[offset(i)]; }
    const T& operator[](int i) const { return items_[offset(i)]; }

    static constexpr bool contains(int i) { return i >= Low && i <= High; }
    void fill(const T& value) { std::fill(items_.begin(), items_.end(), value); }

private:
    static std::size_t offset(int i) {
        if (!contains(i)) {
            throw EGeometryRange("Индекс " + std::to_string(i) + " вне диапазона " + std::to_string(Low) +
                                 ".." + std::to_string(High) + " таблицы модели");
        }
        return static_cast<std::size_t>(i - Low);
    }

    std::vector<T> items_;
};

// Entries 0..Size-1 of which only those up to the highest one reached for writing are held; any
// other entry reads as a new T. For tables sized at a maximum of which a construction uses a few
// entries, made and freed for every construction a run calculates.
template <typename T, std::size_t Size> class HeldArray {
public:
    static constexpr std::size_t capacity = Size;

    std::size_t size() const { return Size; }
    // The entry for writing; the entries before it are held from then on.
    T& operator[](std::size_t i) {
        check(i);
        if (i >= held_.size())
            held_.resize(i + 1);
        return held_[i];
    }
    const T& operator[](std::size_t i) const {
        check(i);
        return i < held_.size() ? held_[i] : fresh();
    }
    // The held entries, from 0; every entry after them is a new T.
    typename std::vector<T>::iterator begin() { return held_.begin(); }
    typename std::vector<T>::iterator end() { return held_.end(); }
    typename std::vector<T>::const_iterator begin() const { return held_.begin(); }
    typename std::vector<T>::const_iterator end() const { return held_.end(); }
    std::size_t heldCount() const { return held_.size(); }

private:
    static void check(std::size_t i) {
        if (i >= Size) {
            throw EGeometryRange("Индекс " + std::to_string(i) + " вне диапазона 0.." +
                                 std::to_string(Size - 1) + " таблицы");
        }
    }
    static const T& fresh() {
        static const T none{};
        return none;
    }

    std::vector<T> held_;
};

} // namespace geometry
