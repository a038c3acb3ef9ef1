// TNameList: the names of one reading, as the program keeps and shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Memory.h"

namespace kestrove {

// An unsorted list of 8-bit strings, duplicates allowed. All names live in
// one byte buffer with an end offset per name, so a million names cost
// little more than their bytes. Copies are values of their own but share
// the buffer until one of them changes (clearing drops the share, anything
// else copies the bytes first), so handing the list to a view costs nothing.
class TNameList {
 public:
  TNameList() = default;

  std::size_t Count() const { return s_ ? s_->ends.size() : 0; }
  bool Empty() const { return Count() == 0; }
  std::string_view operator[](std::size_t index) const {
    const Storage& s = *s_;
    const std::uint32_t begin = index == 0 ? 0 : s.ends[index - 1];
    return {s.bytes + begin, s.ends[index] - begin};
  }

  void Clear();
  // Appends a copy of `name`; false (and nothing added) when the list would
  // pass its 4 GiB of name bytes or memory runs out. `readable` says how many
  // bytes may be read at name.data(), which lets short names be copied in
  // whole blocks.
  bool TryAdd(std::string_view name, std::size_t readable = 0);
  void Add(std::string_view name);  // throws std::bad_alloc where TryAdd fails
  void Reserve(std::size_t names, std::size_t bytes);

  // How many bytes the names hold together, without separators.
  std::size_t ByteCount() const { return s_ ? s_->size : 0; }

  friend bool operator==(const TNameList& a, const TNameList& b);

 private:
  using Ends = std::vector<std::uint32_t, platform::BlockAllocator<std::uint32_t>>;
  struct Storage {
    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();
    bool Grow(std::size_t needed);

    char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    Ends ends;
  };

  // The buffer, owned by this list alone; false when memory runs out.
  bool Own();

  std::shared_ptr<Storage> s_;
};

}  // namespace kestrove
