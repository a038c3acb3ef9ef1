// Runs a test that needs root (a small disk to mount, device nodes, files
// of two owners) as root: in place when the tests already are, otherwise
// once more through sudo, as the ordinary user with sudo who builds the
// program gets it, with that run's outcome taken as the test's own.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrove::testing {

// A word for a shell command line: in single quotes, each quote spelt out.
inline std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Runs `command` through the shell; its exit status and what it printed.
inline int RunCapturing(const std::string& command, std::string& output) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the current test once more as root through `sudo -n` and reports
// its outcome here: passed, failed with its output, or skipped with the
// reason it gave. Skips when sudo would ask for a password or is missing.
inline void RerunThisTestAsRoot() {
  std::string ignored;
  if (RunCapturing("sudo -n true", ignored) != 0) {
    GTEST_SKIP() << "needs root, or sudo without a password";
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  std::string command = "sudo -n env";
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      command += " " + ShellWord(std::string(name) + "=" + value);
  }
  command += " " + ShellWord(std::filesystem::read_symlink("/proc/self/exe").string()) +
             " --gtest_color=no " + ShellWord("--gtest_filter=" + filter);
  std::string output;
  const int status = RunCapturing(command, output);
  if (status == 0 && output.find("[  SKIPPED ] 1 test") != std::string::npos) {
    GTEST_SKIP() << "as root through sudo:\n" << output;
  }
  if (status != 0 || output.find("[  PASSED  ] 1 test") == std::string::npos) {
    ADD_FAILURE() << "as root through sudo (exit status " << status << "):\n" << output;
  }
}

}  // namespace kestrove::testing

// Begins a test that needs root: an ordinary user's run hands it to root
// through sudo and takes that outcome.
#define KESTROVE_TEST_AS_ROOT()                 \
  if (::geteuid() != 0) {                       \
    ::kestrove::testing::RerunThisTestAsRoot(); \
    return;                                     \
  }
