// Memory for big arrays, and the copy of short strings. Blocks of a few
// megabytes and more come straight from the system in whole pages, filled
// in at once (MAP_POPULATE, MADV_POPULATE_WRITE), so that filling a list of
// a million names takes a few system calls instead of a page fault per page.
// Smaller blocks come from malloc.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace kestrove::platform {

// Copies the `size` bytes at `from` to `to`. A short string whose bytes are
// followed by enough readable ones (`readable` from `from`) and room to
// write (`room` at `to`) goes as one block of 32 or 64 bytes, which is
// faster than a copy of its exact length; the bytes written past `size` are
// left for the caller to overwrite. kCopySlack bytes of room past the
// string always allow it.
inline constexpr std::size_t kCopySlack = 64;
inline void CopyShort(char* to, std::size_t room, const char* from, std::size_t size,
                      std::size_t readable) {
  if (size <= 32 && readable >= 32 && room >= 32) {
    std::memcpy(to, from, 32);
  } else if (size <= 64 && readable >= 64 && room >= 64) {
    std::memcpy(to, from, 64);
  } else if (size != 0) {
    std::memcpy(to, from, size);
  }
}

// Makes the pages of [p, p + size) present now, in large pages where the
// system has them, rather than one fault per page as they are first
// written: for a block about to be filled whole. Only a hint: nothing
// happens where the system cannot (Windows, older kernels).
void Prefault(void* p, std::size_t size);

// Lets go of the pages wholly inside [p, p + size) of a read-only mapping
// of a file: they leave the process's memory, and a later read brings them
// back from the file. For a reading that has passed them. Only a hint:
// nothing happens on Windows.
void DropFilePages(const void* p, std::size_t size);

// nullptr when there is no memory.
void* AllocateBlock(std::size_t size);
// Like realloc: keeps the first min(oldSize, newSize) bytes; on failure
// returns nullptr and leaves the block as it was.
void* ResizeBlock(void* block, std::size_t oldSize, std::size_t newSize);
void FreeBlock(void* block, std::size_t size);

// A standard allocator over the blocks above.
template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = AllocateBlock(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) { FreeBlock(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const BlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace kestrove::platform
