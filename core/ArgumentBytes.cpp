#include "core/ArgumentBytes.h"

#include <algorithm>

namespace kestrove {

namespace {

using platform::ByteView;

// What follows an opcode byte in 32-bit code: a ModRM byte (with its SIB
// and displacement), and an immediate of a fixed size or of the operand
// size (2 with the 0x66 prefix, else 4).
enum : std::uint8_t {
  kModRm = 0x01,
  kImm8 = 0x02,
  kImm16 = 0x04,
  kImmZ = 0x08,     // 2 or 4 bytes, by the operand size
  kAddr = 0x10,     // an address: 2 or 4 bytes, by the address size (moffs)
  kFar = 0x20,      // ptr16:16/32: the operand size plus 2
  kGroup3 = 0x40,   // F6/F7: an immediate only for /0 and /1 (test)
  kInvalid = 0x80,  // no instruction the reading goes on from
};

struct OpcodeTable {
  std::uint8_t one[256];
  std::uint8_t two[256];  // after 0x0F
  constexpr OpcodeTable() : one(), two() {
    // 00-3F: the arithmetic rows: r/m forms, AL,imm8 and eAX,immZ.
    for (int row = 0; row < 0x40; row += 8) {
      for (int c = 0; c < 4; ++c) one[row + c] = kModRm;
      one[row + 4] = kImm8;
      one[row + 5] = kImmZ;
    }
    // 40-5F inc, dec, push, pop; 60-61 pusha, popa: nothing follows.
    one[0x62] = kModRm;  // bound
    one[0x63] = kModRm;  // arpl
    one[0x68] = kImmZ;
    one[0x69] = kModRm | kImmZ;
    one[0x6A] = kImm8;
    one[0x6B] = kModRm | kImm8;
    for (int c = 0x70; c <= 0x7F; ++c) one[c] = kImm8;  // jcc rel8
    one[0x80] = one[0x82] = one[0x83] = kModRm | kImm8;
    one[0x81] = kModRm | kImmZ;
    for (int c = 0x84; c <= 0x8F; ++c) one[c] = kModRm;
    one[0x9A] = kFar;  // call far
    for (int c = 0xA0; c <= 0xA3; ++c) one[c] = kAddr;
    one[0xA8] = kImm8;
    one[0xA9] = kImmZ;
    for (int c = 0xB0; c <= 0xB7; ++c) one[c] = kImm8;
    for (int c = 0xB8; c <= 0xBF; ++c) one[c] = kImmZ;
    one[0xC0] = one[0xC1] = kModRm | kImm8;
    one[0xC2] = kImm16;              // ret imm16
    one[0xC4] = one[0xC5] = kModRm;  // les, lds (VEX is refused apart)
    one[0xC6] = kModRm | kImm8;
    one[0xC7] = kModRm | kImmZ;
    one[0xC8] = kImm16 | kImm8;  // enter
    one[0xCA] = kImm16;          // retf imm16
    one[0xCC] = kInvalid;        // int3: padding, no code to go on with
    one[0xCD] = kImm8;
    for (int c = 0xD0; c <= 0xD3; ++c) one[c] = kModRm;
    one[0xD4] = one[0xD5] = kImm8;
    for (int c = 0xD8; c <= 0xDF; ++c) one[c] = kModRm;  // x87
    for (int c = 0xE0; c <= 0xE7; ++c) one[c] = kImm8;   // loop, jcxz, in, out
    one[0xE8] = one[0xE9] = kImmZ;                       // call, jmp rel
    one[0xEA] = kFar;
    one[0xEB] = kImm8;
    one[0xF6] = kModRm | kGroup3;
    one[0xF7] = kModRm | kGroup3;
    one[0xFE] = one[0xFF] = kModRm;
    // Prefixes and the escape are taken apart before the table is asked.

    // 0F xx.
    for (int c = 0; c < 256; ++c) two[c] = kModRm;
    for (const int c : {0x05, 0x06, 0x07, 0x08, 0x09, 0x0E, 0x30, 0x31, 0x32, 0x33,
                        0x34, 0x35, 0x37, 0x77, 0xA0, 0xA1, 0xA2, 0xA8, 0xA9, 0xAA}) {
      two[c] = 0;
    }
    for (int c = 0xC8; c <= 0xCF; ++c) two[c] = 0;      // bswap
    for (int c = 0x80; c <= 0x8F; ++c) two[c] = kImmZ;  // jcc rel
    two[0x0F] = kModRm | kImm8;                         // 3DNow!
    for (const int c : {0x70, 0x71, 0x72, 0x73, 0xA4, 0xAC, 0xBA, 0xC2, 0xC4, 0xC5, 0xC6}) {
      two[c] = kModRm | kImm8;
    }
    two[0x04] = two[0x0A] = two[0x0C] = two[0x24] = two[0x25] = two[0x26] = two[0x27] = kInvalid;
    two[0x36] = two[0x39] = two[0x3B] = two[0x3C] = two[0x3D] = two[0x3E] = two[0x3F] = kInvalid;
    two[0x0B] = kInvalid;  // ud2: no code follows
    two[0xFF] = kModRm;    // ud0
  }
};
constexpr OpcodeTable kOpcodes;

// The bytes of code from `rva`, as far as the file holds them; none when
// the address lies in no section's file data.
ByteView CodeAt(const platform::PeImage& image, std::uint32_t rva,
                platform::SectionCursor& cursor) {
  return image.RvaToVa(rva, cursor);
}

// The length of the ModRM byte and what follows it (SIB, displacement) at
// `code[at]`; 0 when the bytes end first.
std::uint32_t ModRmLength(ByteView code, std::uint64_t at, bool address16) {
  if (at >= code.size) return 0;
  const std::uint8_t modrm = code.data[at];
  const unsigned mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return 1;
  if (address16) {
    if (mod == 0) return rm == 6 ? 3 : 1;
    return mod == 1 ? 2 : 3;
  }
  std::uint32_t length = 1;
  if (rm == 4) {
    if (at + 1 >= code.size) return 0;
    ++length;  // SIB
    if (mod == 0 && (code.data[at + 1] & 7) == 5) return length + 4;
  }
  if (mod == 0) return rm == 5 ? length + 4 : length;
  return length + (mod == 1 ? 1 : 4);
}

}  // namespace

std::int32_t FindArgumentBytes(const platform::PeImage& image, std::uint32_t rva,
                               platform::SectionCursor& cursor, std::uint64_t& budget) {
  ByteView code = CodeAt(image, rva, cursor);
  std::uint64_t at = 0;
  std::uint32_t decoded = 0;
  int jumps = 0;
  // The stretches read so far, [start, end) addresses, one per jump taken.
  std::uint32_t seenStart[kMaxJumps + 1] = {rva};
  std::uint32_t seenEnd[kMaxJumps + 1] = {rva};
  while (decoded < kMaxFunctionBytes) {
    if (budget == 0) return -1;
    // Prefixes: operand size, address size, lock, rep, segments.
    bool operand16 = false, address16 = false;
    const std::uint64_t start = at;
    std::uint8_t op = 0;
    for (;;) {
      if (at >= code.size || at - start > 14) return -1;
      op = code.data[at++];
      if (op == 0x66) {
        operand16 = true;
      } else if (op == 0x67) {
        address16 = true;
      } else if (op != 0xF0 && op != 0xF2 && op != 0xF3 && op != 0x26 && op != 0x2E && op != 0x36 &&
                 op != 0x3E && op != 0x64 && op != 0x65) {
        break;
      }
    }
    std::uint8_t kind = 0;
    bool two = false;
    if (op == 0x0F) {
      if (at >= code.size) return -1;
      op = code.data[at++];
      two = true;
      kind = kOpcodes.two[op];
      if (op == 0x38 || op == 0x3A) {  // three-byte opcodes
        if (at >= code.size) return -1;
        ++at;
        kind = op == 0x3A ? kModRm | kImm8 : kModRm;
      }
    } else {
      // C4/C5 with a register form next are VEX prefixes: AVX code, not
      // followed here.
      if ((op == 0xC4 || op == 0xC5) && (at >= code.size || code.data[at] >= 0xC0)) return -1;
      kind = kOpcodes.one[op];
    }
    if ((kind & kInvalid) != 0) return -1;
    const std::uint64_t modrmAt = at;
    if ((kind & kModRm) != 0) {
      const std::uint32_t length = ModRmLength(code, at, address16);
      if (length == 0) return -1;
      at += length;
    }
    std::uint64_t immediate = 0;
    if ((kind & kImm8) != 0) immediate += 1;
    if ((kind & kImm16) != 0) immediate += 2;
    if ((kind & kImmZ) != 0) immediate += operand16 ? 2 : 4;
    if ((kind & kAddr) != 0) immediate += address16 ? 2 : 4;
    if ((kind & kFar) != 0) immediate += operand16 ? 4 : 6;
    if ((kind & kGroup3) != 0 && ((code.data[modrmAt] >> 3) & 7) < 2) {
      immediate += op == 0xF6 ? 1 : operand16 ? 2 : 4;
    }
    if (immediate > code.size - std::min(at, code.size)) return -1;
    const std::uint64_t next = at + immediate;
    const std::uint64_t length = next - start;
    decoded += static_cast<std::uint32_t>(length);
    budget = budget > length ? budget - length : 0;

    if (!two) {
      if (op == 0xC3) return 0;
      if (op == 0xC2) return code.data[at] | (code.data[at + 1] << 8);
      // An unconditional jump is followed, but one back into the bytes
      // just read, a loop's, whose way on is after it; one through memory
      // (an import thunk) or far leaves the function's code.
      if (op == 0xE9 || op == 0xEB) {
        std::int32_t offset = 0;
        if (op == 0xEB) {
          offset = static_cast<std::int8_t>(code.data[at]);
        } else if (operand16) {
          return -1;
        } else {
          offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(code.data[at]) |
                                             (static_cast<std::uint32_t>(code.data[at + 1]) << 8) |
                                             (static_cast<std::uint32_t>(code.data[at + 2]) << 16) |
                                             (static_cast<std::uint32_t>(code.data[at + 3]) << 24));
        }
        const std::uint32_t target =
            static_cast<std::uint32_t>(rva + next + static_cast<std::uint32_t>(offset));
        seenEnd[jumps] = static_cast<std::uint32_t>(rva + next);
        bool seen = false;
        for (int i = 0; i <= jumps; ++i)
          seen = seen || (target >= seenStart[i] && target < seenEnd[i]);
        if (!seen) {
          if (++jumps > kMaxJumps) return -1;
          seenStart[jumps] = seenEnd[jumps] = target;
          rva = target;
          code = CodeAt(image, rva, cursor);
          at = 0;
          continue;
        }
      }
      // An indirect jump through a fixed address is an import thunk: the
      // code goes to another module. One through a table or a register is
      // a switch, whose cases follow: the reading goes on after it.
      if (op == 0xFF) {
        const std::uint8_t modrm = code.data[modrmAt];
        const unsigned reg = (modrm >> 3) & 7;
        if (reg == 5 || (reg == 4 && (modrm & 0xC7) == 0x05)) return -1;
      }
      if (op == 0xEA || op == 0xCA || op == 0xCB || op == 0xCF || op == 0xF4) return -1;
    }
    at = next;
  }
  return -1;
}

}  // namespace kestrove
