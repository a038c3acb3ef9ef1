// How many bytes of arguments an i386 function takes off the stack as it
// returns (a stdcall function's "ret N"), found by reading its code: what a
// 32-bit import library needs to decorate the name (Name@N), and what no
// export table holds.
#pragma once

#include <cstdint>

#include "platform/PeImage.h"

namespace kestrove {

// Bounds on the reading of one function's code.
inline constexpr std::uint32_t kMaxFunctionBytes = 16 * 1024;  // decoded, jumps included
inline constexpr int kMaxJumps = 8;                            // unconditional jumps followed

// The N of the first "ret N" met when the function at `rva` is decoded in
// the order its bytes lie, following unconditional jumps; 0 when the first
// return is a plain "ret" (no arguments, or the caller removes them); -1
// when no return is found within the bounds, or the code goes where it
// cannot be followed (an indirect jump, bytes that are no instruction, an
// address outside the file). Every byte is read through the image's
// bounded views. `budget` is the count of bytes still to be decoded for
// the whole module; each byte decoded is taken from it, and at 0 the answer
// is -1.
std::int32_t FindArgumentBytes(const platform::PeImage& image, std::uint32_t rva,
                               platform::SectionCursor& cursor, std::uint64_t& budget);

}  // namespace kestrove
