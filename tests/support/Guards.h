// Guards that put back what a test changed for the whole process: an
// environment variable, the mapping hook, the injected write failure. A
// test that fails half-way leaves nothing behind for the next one.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/MappedFile.h"

namespace kestrove::testing {

class EnvGuard {
 public:
  explicit EnvGuard(std::string name) : name_(std::move(name)) {
    if (const char* value = std::getenv(name_.c_str())) saved_ = value;
  }
  ~EnvGuard() {
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  void Set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Calls `hook` right after each file is mapped, for as long as it lives.
class MappedHookGuard {
 public:
  explicit MappedHookGuard(platform::MappedFile::MappedHook hook) {
    platform::MappedFile::SetMappedHookForTesting(hook);
  }
  ~MappedHookGuard() { platform::MappedFile::SetMappedHookForTesting(nullptr); }
  MappedHookGuard(const MappedHookGuard&) = delete;
  MappedHookGuard& operator=(const MappedHookGuard&) = delete;
};

// Makes file writes fail after `bytes` more bytes, for as long as it lives.
class FailWritesGuard {
 public:
  explicit FailWritesGuard(long long bytes) {
    platform::AtomicFile::FailWritesAfterForTesting(bytes);
  }
  ~FailWritesGuard() { platform::AtomicFile::FailWritesAfterForTesting(-1); }
  FailWritesGuard(const FailWritesGuard&) = delete;
  FailWritesGuard& operator=(const FailWritesGuard&) = delete;
};

}  // namespace kestrove::testing
