#pragma once
// Arrays indexed over a fixed range such as -1000..1000 or 1..12, as the model's tables are
// numbered. Every access is checked: a wrong index must stop with a clear message instead of
// writing over a neighbouring table.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace geometry {

// Thrown when a model table is indexed outside its range or a table is full; what() is UTF-8 text
// for the user.
class EGeometryRange : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Only the entries from the lowest to the highest one reached for writing are made; any other
// entry reads as the table's value (a new T, or the one it was made with). A construction uses a
// few of the thousand lines or contours a table can hold, and a model is copied whole for every
// construction read: the copy costs what is used. The room for the whole range is taken at the
// first write and kept, so a reference to an entry stays good while the table lives.
template <typename T, int Low, int High> class RangeArray {
    static_assert(Low <= High);

public:
    static constexpr int low = Low;
    static constexpr int high = High;
    static constexpr std::size_t capacity = static_cast<std::size_t>(High - Low + 1);

    RangeArray() = default;
    explicit RangeArray(const T& value) : value_(value) {}
    RangeArray(const RangeArray& other) : value_(other.value_) {
        if (other.first_ > other.last_)
            return;
        data_ = std::allocator<T>().allocate(capacity);
        first_ = other.first_;
        last_ = first_ - 1;
        for (int i = other.first_; i <= other.last_; ++i) {
            std::construct_at(&slot(i), other.slot(i));
            last_ = i;
        }
    }
    RangeArray(RangeArray&& other) noexcept(std::is_nothrow_copy_constructible_v<T>)
        : value_(other.value_), data_(std::exchange(other.data_, nullptr)),
          first_(std::exchange(other.first_, High + 1)), last_(std::exchange(other.last_, High)) {}
    // An assignment keeps the room it has, so that references into it stay good.
    RangeArray& operator=(const RangeArray& other) {
        if (this == &other)
            return *this;
        value_ = other.value_;
        for (int i = first_; i <= last_; ++i)
            slot(i) = other.isHeld(i) ? other.slot(i) : value_;
        for (int i = other.first_; i <= other.last_; ++i)
            if (!isHeld(i))
                hold(i) = other.slot(i);
        return *this;
    }
    RangeArray& operator=(RangeArray&& other) noexcept(std::is_nothrow_copy_assignable_v<T>) {
        if (this != &other) {
            release();
            value_ = other.value_;
            data_ = std::exchange(other.data_, nullptr);
            first_ = std::exchange(other.first_, High + 1);
            last_ = std::exchange(other.last_, High);
        }
        return *this;
    }
    ~RangeArray() { release(); }

    T& operator[](int i) {
        check(i);
        return hold(i);
    }
    const T& operator[](int i) const {
        check(i);
        return isHeld(i) ? slot(i) : value_;
    }

    static constexpr bool contains(int i) { return i >= Low && i <= High; }
    void fill(const T& value) {
        value_ = value;
        for (int i = first_; i <= last_; ++i)
            slot(i) = value;
    }

private:
    static void check(int i) {
        if (!contains(i)) {
            throw EGeometryRange("Индекс " + std::to_string(i) + " вне диапазона " + std::to_string(Low) +
                                 ".." + std::to_string(High) + " таблицы модели");
        }
    }
    bool isHeld(int i) const { return i >= first_ && i <= last_; }
    T& slot(int i) { return data_[i - Low]; }
    const T& slot(int i) const { return data_[i - Low]; }
    // The entry i, made (with the entries between it and those held) when it is not held yet.
    T& hold(int i) {
        if (isHeld(i))
            return slot(i);
        if (!data_)
            data_ = std::allocator<T>().allocate(capacity);
        if (first_ > last_) {
            std::construct_at(&slot(i), value_);
            first_ = last_ = i;
        }
        while (first_ > i) {
            std::construct_at(&slot(first_ - 1), value_);
            --first_;
        }
        while (last_ < i) {
            std::construct_at(&slot(last_ + 1), value_);
            ++last_;
        }
        return slot(i);
    }
    void release() {
        if (!data_)
            return;
        for (int i = first_; i <= last_; ++i)
            std::destroy_at(&slot(i));
        std::allocator<T>().deallocate(data_, capacity);
        data_ = nullptr;
        first_ = High + 1;
        last_ = High;
    }

    T value_{};
    T* data_ = nullptr;
    int first_ = High + 1; // the held entries, first_..last_; none while first_ > last_
    int last_ = High;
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
