// The ranges of one file of a rescue map, in order: a vector with a gap at
// the place of the last change, so that a change next to the one before (a
// pass makes them in order, forward or back) shifts no range after it, and
// a file of a million ranges costs no more to rescue than one of ten. Reads
// like a vector: indexes, random-access iterators, back(), push_back().
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

// The states of ddrescue's mapfile: read; not tried yet; tried in a failed
// chunk of the copying pass, its edges to be trimmed; left between a failed
// area's trimmed edges, to be scraped; tried alone and failed (bad).
enum class range_state : char {
    read = '+',
    untried = '?',
    untrimmed = '*',
    unscraped = '/',
    unreadable = '-',
};

struct map_range_t {
    int64_t pos_bytes = 0;
    int64_t size_bytes = 0; // > 0
    range_state state = range_state::untried;
    int64_t end_bytes() const { return pos_bytes + size_bytes; }
};

class map_ranges_t {
  public:
    template <typename Owner, typename Value> class basic_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = map_range_t;
        using difference_type = std::ptrdiff_t;
        using pointer = Value *;
        using reference = Value &;

        basic_iterator() = default;
        basic_iterator(Owner *owner, std::size_t index) : owner_(owner), index_(index) {}
        // An iterator converts to a const_iterator.
        operator basic_iterator<const map_ranges_t, const map_range_t>() const {
            return {owner_, index_};
        }

        reference operator*() const { return (*owner_)[index_]; }
        pointer operator->() const { return &(*owner_)[index_]; }
        reference operator[](difference_type n) const { return *(*this + n); }
        basic_iterator &operator++() { return ++index_, *this; }
        basic_iterator &operator--() { return --index_, *this; }
        basic_iterator operator++(int) { return {owner_, index_++}; }
        basic_iterator operator--(int) { return {owner_, index_--}; }
        basic_iterator &operator+=(difference_type n) {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        basic_iterator &operator-=(difference_type n) { return *this += -n; }
        friend basic_iterator operator+(basic_iterator i, difference_type n) { return i += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator i) { return i += n; }
        friend basic_iterator operator-(basic_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const basic_iterator &a, const basic_iterator &b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const basic_iterator &a, const basic_iterator &b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const basic_iterator &a, const basic_iterator &b) {
            return a.index_ <=> b.index_;
        }
        std::size_t index() const { return index_; }

      private:
        Owner *owner_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = basic_iterator<map_ranges_t, map_range_t>;
    using const_iterator = basic_iterator<const map_ranges_t, const map_range_t>;

    map_ranges_t() = default;
    map_ranges_t(std::initializer_list<map_range_t> ranges) : slots_(ranges) {}
    map_ranges_t &operator=(std::initializer_list<map_range_t> ranges) {
        slots_.assign(ranges);
        gap_at_ = 0;
        gap_ = 0;
        return *this;
    }

    std::size_t size() const { return slots_.size() - gap_; }
    bool empty() const { return size() == 0; }
    map_range_t &operator[](std::size_t i) { return slots_[slot(i)]; }
    const map_range_t &operator[](std::size_t i) const { return slots_[slot(i)]; }
    map_range_t &back() { return (*this)[size() - 1]; }
    const map_range_t &back() const { return (*this)[size() - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void clear();
    void push_back(const map_range_t &range) { replace(size(), size(), &range, 1); }
    // Puts the count ranges at parts in place of the ranges [first, last).
    void replace(std::size_t first, std::size_t last, const map_range_t *parts, std::size_t count);

  private:
    std::size_t slot(std::size_t i) const { return i < gap_at_ ? i : i + gap_; }
    void move_gap(std::size_t to);

    std::vector<map_range_t> slots_; // the ranges before gap_at_, gap_ free slots, the rest
    std::size_t gap_at_ = 0;         // index of the first free slot
    std::size_t gap_ = 0;            // free slots
};
