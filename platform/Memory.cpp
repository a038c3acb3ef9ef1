/*
 * Chooses by size where a block comes from: on POSIX, blocks of kLarge (2 MiB) and more are
 * anonymous mappings and smaller ones come from malloc; on Windows all use malloc and the page
 * hints do nothing. Because the size alone picks munmap or free, every FreeBlock and ResizeBlock
 * call must pass the size the block was allocated with.
 */
#include "platform/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace kestrove::platform {

namespace {

#ifndef _WIN32
constexpr std::size_t kLarge = 2u << 20;

bool IsLarge(std::size_t size) { return size >= kLarge; }

void* MapLarge(std::size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_POPULATE
  flags |= MAP_POPULATE;  // every page at once, not one fault per page
#endif
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
#endif

}  // namespace

#ifdef _WIN32

void Prefault(void*, std::size_t) {}

void DropFilePages(const void*, std::size_t) {}

// Zero becomes one byte, so nullptr only ever means no memory.
void* AllocateBlock(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void* ResizeBlock(void* block, std::size_t, std::size_t newSize) {
  return std::realloc(block, newSize == 0 ? 1 : newSize);
}

void FreeBlock(void* block, std::size_t) { std::free(block); }

#else

void Prefault(void* p, std::size_t size) {
  // The whole pages inside the block only: its first and last may be
  // shared with other data.
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  // E.g. p 0x10000100 and size 0x300000: from rounds up to 0x10001000 and to rounds down to
  // 0x10300000, leaving the whole 4096-byte pages between.
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + size) & ~std::uintptr_t{4095};
  if (size < kLarge || to <= from) return;
  void* start = reinterpret_cast<void*>(from);
#ifdef MADV_HUGEPAGE
  ::madvise(start, to - from, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  ::madvise(start, to - from, MADV_POPULATE_WRITE);
#endif
}

void DropFilePages(const void* p, std::size_t size) {
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + 4095) & ~std::uintptr_t{4095};
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + size) & ~std::uintptr_t{4095};
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void* AllocateBlock(std::size_t size) {
  if (IsLarge(size)) return MapLarge(size);
  return std::malloc(size == 0 ? 1 : size);
}

void* ResizeBlock(void* block, std::size_t oldSize, std::size_t newSize) {
  // A null block is allocated fresh, as with realloc.
  if (block == nullptr) return AllocateBlock(newSize);
  if (!IsLarge(oldSize) && !IsLarge(newSize))
    return std::realloc(block, newSize == 0 ? 1 : newSize);
#ifdef MREMAP_MAYMOVE
  // Both sizes large: the kernel moves or grows the mapping without a copy here.
  if (IsLarge(oldSize) && IsLarge(newSize)) {
    void* p = ::mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_POPULATE_WRITE
    if (newSize > oldSize) {
      // The new tail at once too; page-aligned from where the old part ends.
      const std::size_t from = (oldSize + 4095) & ~std::size_t{4095};
      if (from < newSize)
        ::madvise(static_cast<char*>(p) + from, newSize - from, MADV_POPULATE_WRITE);
    }
#endif
    return p;
  }
#endif
  // Crossing the kLarge boundary changes the block's kind, so it is copied into a new one and the
  // old is freed with its old size.
  void* p = AllocateBlock(newSize);
  if (p == nullptr) return nullptr;
  std::memcpy(p, block, oldSize < newSize ? oldSize : newSize);
  FreeBlock(block, oldSize);
  return p;
}

void FreeBlock(void* block, std::size_t size) {
  if (block == nullptr) return;
  if (IsLarge(size)) {
    ::munmap(block, size);
  } else {
    std::free(block);
  }
}

#endif

}  // namespace kestrove::platform
