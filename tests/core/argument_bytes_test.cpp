// The argument bytes of i386 functions, found from their code: what a
// 32-bit import library's names need (Name@N).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ArgumentBytes.h"
#include "core/Exports.h"
#include "tests/support/PeWriter.h"

using kestrove::ExportEntry;
using kestrove::testing::BuildPe;
using kestrove::testing::PeModule;

namespace {

class CollectArgumentBytes final : public kestrove::IExportSink {
 public:
  bool Begin(const kestrove::ExportDirectoryFacts*) override { return true; }
  bool Export(const ExportEntry& e) override {
    found.push_back(e.argumentBytes);
    return true;
  }
  bool WantsArgumentBytes() const override { return true; }
  std::vector<std::int32_t> found;
};

// A little-endian 32-bit field, for jumps' offsets.
std::vector<std::uint8_t> Le32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::int32_t> ArgumentBytesOf(const PeModule& m) {
  const std::vector<std::uint8_t> bytes = BuildPe(m).bytes;
  CollectArgumentBytes sink;
  kestrove::ReadExports(kestrove::platform::ByteView{bytes.data(), bytes.size()}, sink);
  return sink.found;
}

}  // namespace

TEST(ArgumentBytes, FoundFromTheFirstReturnOfTheCode) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> code;
    std::int32_t expected;
  };
  // Nine jumps, each to the next: one more than is followed.
  std::vector<std::uint8_t> chain;
  for (int i = 0; i < 9; ++i) chain = Join({chain, {0xE9}, Le32(0)});
  chain = Join({chain, {0xC2, 0x04, 0x00}});
  const Case cases[] = {
      {"ret 8", {0xC2, 0x08, 0x00}, 8},
      {"a plain ret", {0xC3}, 0},
      {"a frame, then ret 16",
       {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10, 0x8B, 0x45, 0x08, 0xC9, 0xC2, 0x10, 0x00},
       16},
      {"prefixes, SIB bytes, two-byte opcodes and immediates",
       {0x66, 0x89, 0x44, 0x24, 0x04,              // mov [esp+4], ax
        0x0F, 0xB6, 0xC0,                          // movzx eax, al
        0x0F, 0x84, 0x00, 0x00, 0x00, 0x00,        // je +0
        0x64, 0xA1, 0x18, 0x00, 0x00, 0x00,        // mov eax, fs:[0x18]
        0xF7, 0xC1, 0x01, 0x00, 0x00, 0x00,        // test ecx, 1
        0xF6, 0x44, 0x24, 0x04, 0x08,              // test byte [esp+4], 8
        0x8D, 0xB4, 0x26, 0x00, 0x00, 0x00, 0x00,  // lea esi, [esi+0]
        0x0F, 0x3A, 0x0F, 0xC1, 0x08,              // palignr xmm0, xmm1, 8
        0xC2, 0x0C, 0x00},
       12},
      {"a jump to the body elsewhere",
       Join({{0xE9},
             Le32(0x100 - 5),
             std::vector<std::uint8_t>(0x100 - 5, 0xCC),
             {0xC2, 0x04, 0x00}}),
       4},
      {"a loop's jump back, then the way on",
       {0x31, 0xC0, 0x40, 0x3D, 0x10, 0x00, 0x00, 0x00, 0x74, 0x02, 0xEB, 0xF6, 0xC2, 0x08, 0x00},
       8},
      {"a switch through a table, then its cases",
       {0xFF, 0x24, 0x85, 0x00, 0x20, 0x00, 0x10, 0xC2, 0x0C, 0x00},
       12},
      {"an import thunk: the size lies in another module",
       {0xFF, 0x25, 0x00, 0x20, 0x00, 0x10, 0xC2, 0x04, 0x00},
       -1},
      {"padding", {0xCC, 0xC2, 0x04, 0x00}, -1},
      {"ud2", {0x0F, 0x0B, 0xC2, 0x04, 0x00}, -1},
      {"AVX (VEX) code", {0xC5, 0xF8, 0x77, 0xC2, 0x04, 0x00}, -1},
      {"a jump out of the file", Join({{0xE9}, Le32(0x7FFF0000)}), -1},
      {"more jumps than are followed", chain, -1},
      {"an endless loop, then no code", {0xEB, 0xFE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeModule m;
    m.names = {"f"};
    m.code = c.code;
    EXPECT_EQ(ArgumentBytesOf(m), std::vector<std::int32_t>{c.expected});
  }
}

// Only an i386 module's functions are asked about: data, forwarders and an
// x86-64 module's functions have none; names sharing a function share its
// answer.
TEST(ArgumentBytes, OnlyForAnI386ModulesFunctions) {
  PeModule m;
  m.names = {"Data", "Forwarded", "Func", "Same"};
  m.addresses = {0x2000, 0, 0x1000, 0x1000};
  m.forwarders = {{1, "NTDLL.RtlFwd"}};
  m.code = {0xC2, 0x08, 0x00};
  EXPECT_EQ(ArgumentBytesOf(m), (std::vector<std::int32_t>{-1, -1, 8, 8}));
  m.pe32plus = true;
  EXPECT_EQ(ArgumentBytesOf(m), (std::vector<std::int32_t>{-1, -1, -1, -1}));
}

// The module's budget of bytes to decode bounds the reading, whatever the
// code: at 0 nothing more is found.
TEST(ArgumentBytes, StopsWhenTheBudgetIsSpent) {
  PeModule m;
  m.names = {"f"};
  m.code = {0x90, 0x90, 0x90, 0xC2, 0x08, 0x00};
  const std::vector<std::uint8_t> bytes = BuildPe(m).bytes;
  kestrove::platform::PeImage image;
  ASSERT_EQ(image.Parse({bytes.data(), bytes.size()}), kestrove::platform::ImageError::None);
  for (const auto& [budget, expected] :
       std::vector<std::pair<std::uint64_t, std::int32_t>>{{0, -1}, {3, -1}, {4, 8}}) {
    kestrove::platform::SectionCursor cursor;
    std::uint64_t left = budget;
    EXPECT_EQ(kestrove::FindArgumentBytes(image, 0x1000, cursor, left), expected) << budget;
  }
}
