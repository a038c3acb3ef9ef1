/*
 * The part of AtomicFile shared by every platform: the destructor, and a test hook whose byte
 * budget, one process-wide atomic, cuts writes short as a full disk would.
 */
#include "platform/AtomicFile.h"

#include <atomic>

namespace kestrove::platform {

namespace {

std::atomic<long long> gFailAfter{-1};

}  // namespace

void AtomicFile::FailWritesAfterForTesting(long long bytes) { gFailAfter = bytes; }

AtomicFile::~AtomicFile() { Discard(); }

std::size_t AtomicFile::Allowance(std::size_t size, int full, int& injected) {
  const long long left = gFailAfter.load();
  if (left < 0) return size;
  // With 10 bytes left and 25 asked, 10 are allowed, 0 are left, and `injected` is set.
  const std::size_t allowed =
      static_cast<unsigned long long>(left) < size ? static_cast<std::size_t>(left) : size;
  gFailAfter = left - static_cast<long long>(allowed);
  if (allowed < size) injected = full;
  return allowed;
}

}  // namespace kestrove::platform
