#ifndef QUELLON_LEVEL_LIMITEDLIST_H
#define QUELLON_LEVEL_LIMITEDLIST_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// "At most N, then how many more": the first items of a list taken, the rest only counted.
namespace level {

// Counts the items offered against a limit: the first `limit` are taken (every one for 0), the
// others only counted, so that what is not taken need not be made.
class ItemLimit {
 public:
  explicit ItemLimit(std::size_t limit) : limit_(limit) {}

  // Whether the next item offered is taken.
  bool wanted() const { return limit_ == 0 || count_ < limit_; }
  // Counts an item; whether it is taken.
  bool offer() {
    const bool taken = wanted();
    ++count_;
    return taken;
  }
  // Every item offered, and those of them taken and left out.
  std::uint64_t count() const { return count_; }
  std::uint64_t taken() const { return wanted() ? count_ : limit_; }
  std::uint64_t left() const { return count_ - taken(); }

 private:
  std::size_t limit_;
  std::uint64_t count_ = 0;
};

// The first `limit` items added (every one for 0), and the count of the others.
template <typename T>
class LimitedList {
 public:
  explicit LimitedList(std::size_t limit) : limit_(limit) {}

  bool wanted() const { return limit_.wanted(); }
  void add(T item) {
    if (limit_.offer()) items_.push_back(std::move(item));
  }
  // Counts an item that is not wanted, without making it.
  void skip() { limit_.offer(); }

  const std::vector<T>& items() const { return items_; }
  std::vector<T>& items() { return items_; }
  std::uint64_t count() const { return limit_.count(); }
  std::uint64_t left() const { return limit_.left(); }

 private:
  ItemLimit limit_;
  std::vector<T> items_;
};

}  // namespace level

#endif
