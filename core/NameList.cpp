#include "core/NameList.h"

#include <cstring>
#include <limits>
#include <new>

namespace kestrove {

TNameList::Storage::~Storage() { platform::FreeBlock(bytes, capacity); }

bool TNameList::Storage::Grow(std::size_t needed) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (needed > kLimit) return false;
  std::size_t next = capacity < 4096 ? 4096 : capacity + capacity / 2;
  if (next < needed) next = needed;
  if (next > kLimit) next = kLimit;
  char* grown = static_cast<char*>(platform::ResizeBlock(bytes, capacity, next));
  if (grown == nullptr) return false;
  bytes = grown;
  capacity = next;
  return true;
}

bool TNameList::Own() {
  if (s_ && s_.use_count() == 1) return true;
  try {
    auto own = std::make_shared<Storage>();
    if (s_) {
      if (s_->size != 0) {
        own->bytes = static_cast<char*>(platform::AllocateBlock(s_->size));
        if (own->bytes == nullptr) return false;
        own->capacity = s_->size;
        std::memcpy(own->bytes, s_->bytes, s_->size);
        own->size = s_->size;
      }
      own->ends.assign(s_->ends.begin(), s_->ends.end());
    }
    s_ = std::move(own);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TNameList::Clear() {
  if (!s_) return;
  if (s_.use_count() > 1) {
    s_.reset();  // the other copies keep the names
    return;
  }
  s_->size = 0;
  s_->ends.clear();
}

void TNameList::Reserve(std::size_t names, std::size_t bytes) {
  if (!Own()) throw std::bad_alloc();
  s_->ends.reserve(names);
  if (bytes > s_->capacity && !s_->Grow(bytes)) throw std::bad_alloc();
}

bool TNameList::TryAdd(std::string_view name, std::size_t readable) {
  if (!Own()) return false;
  Storage& s = *s_;
  const std::size_t needed = s.size + name.size();
  // Room for a whole last block, so short names can be copied in blocks.
  if (needed + platform::kCopySlack > s.capacity && !s.Grow(needed + platform::kCopySlack)) {
    return false;
  }
  // The name may come straight from a mapped file, and this copy is where a
  // file cut short faults. So it goes first, into room past the end of the
  // list, and the list grows only once it has finished.
  platform::CopyShort(s.bytes + s.size, s.capacity - s.size, name.data(), name.size(), readable);
  try {
    s.ends.push_back(static_cast<std::uint32_t>(needed));
  } catch (const std::bad_alloc&) {
    return false;  // the list is as it was
  }
  s.size = needed;
  return true;
}

void TNameList::Add(std::string_view name) {
  if (!TryAdd(name)) throw std::bad_alloc();
}

bool operator==(const TNameList& a, const TNameList& b) {
  if (a.Count() != b.Count() || a.ByteCount() != b.ByteCount()) return false;
  if (a.Empty() || a.s_ == b.s_) return true;
  return a.s_->ends == b.s_->ends && std::memcmp(a.s_->bytes, b.s_->bytes, a.s_->size) == 0;
}

}  // namespace kestrove
