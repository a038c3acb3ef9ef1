// --def: a module-definition file for the module, from which dlltool or
// lib makes an import library: LIBRARY, then EXPORTS, each export with its
// ordinal; NONAME for an export without a name, DATA for one whose address
// lies outside code, "name = module.function" for a forwarder.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Formats.h"
#include "platform/Memory.h"
#include "platform/PathText.h"
#include "platform/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrove::cli {

namespace {

// How a word stands in a .def file: plain, quoted, or not at all.
//
// The readers are dlltool (binutils' deflex.l), ld (the lexer in
// deffilep.y) and LLVM's and Microsoft's linkers. A word is written plain
// only where dlltool and ld both read it back as itself, as one name:
// an optional '@', then a letter or one of $ : - _ ?, then letters,
// digits and / $ : < > - _ @ ? (dlltool also takes '+' there; ld does not),
// and no keyword of either format. Anything else is read as another token
// (a digit begins a number, '*' and ';' a comment, '.', '=', ',' split the
// word), so it is quoted. In double quotes every reader takes any byte up
// to the next double quote; a name holding one, a control byte (a line
// break ends the word for some readers) or bytes that are no UTF-8 (the
// linkers read the file as text) cannot stand there at all.
enum class DefWord { Plain, Quoted, Impossible };

// Per byte, as flags: kStart may begin a plain word, kRest may follow in
// one, kNever cannot stand even quoted, kHigh is part of a UTF-8 sequence.
constexpr std::uint8_t kStart = 1, kRest = 2, kNever = 4, kHigh = 8;
struct ByteKinds {
  std::uint8_t kind[256];
  constexpr ByteKinds() : kind() {
    for (int c = 0; c < 256; ++c) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const bool digit = c >= '0' && c <= '9';
      kind[c] = static_cast<std::uint8_t>(c >= 0x80 ? kHigh
                                          : letter  ? kStart | kRest
                                          : digit   ? kRest
                                                    : 0);
    }
    for (const char c : std::string_view("$:-_?")) kind[static_cast<unsigned char>(c)] |= kStart;
    for (const char c : std::string_view("/$:<>-_@?")) kind[static_cast<unsigned char>(c)] |= kRest;
    for (int c = 0; c < 0x20; ++c) kind[c] = kNever;
    kind[0x7F] = kNever;
    kind[static_cast<unsigned char>('"')] = kNever;
  }
};
constexpr ByteKinds kByteKinds;

// The keywords of dlltool's, ld's and LLVM's readers; a name spelt as one
// is read as the keyword.
constexpr std::string_view kKeywords[] = {
    "ALIGNCOMM",    "BASE",         "CODE",      "CONSTANT",
    "DATA",         "DESCRIPTION",  "DIRECTIVE", "EXCLUDE_SYMBOLS",
    "EXECUTE",      "EXPORTS",      "HEAPSIZE",  "IMPORTS",
    "INITGLOBAL",   "INITINSTANCE", "LIBRARY",   "MULTIPLE",
    "NAME",         "NONAME",       "NONSHARED", "PRIVATE",
    "READ",         "SECTIONS",     "SEGMENTS",  "SHARED",
    "SINGLE",       "STACKSIZE",    "STUB",      "TERMGLOBAL",
    "TERMINSTANCE", "VERSION",      "WRITE",     "constant",
    "data",         "noname",       "private"};

bool IsKeyword(std::string_view text) {
  if (text.size() < 4 || text.size() > 15) return false;
  return std::find(std::begin(kKeywords), std::end(kKeywords), text) != std::end(kKeywords);
}

#if defined(__SSE2__)
// Whether the 16 bytes at `p` may all follow in a plain word: the ranges
// 0-9 : (0x2F-0x3A, with /), > ? @ A-Z (0x3E-0x5A) and a-z, and $ - < _.
bool PlainBlock(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // In [low, high]: bytes - low, as unsigned, is at most high - low.
  const auto in = [&](char low, char high) {
    const __m128i shifted = _mm_sub_epi8(bytes, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_subs_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))),
                          _mm_setzero_si128());
  };
  const __m128i ranges = _mm_or_si128(_mm_or_si128(in('/', ':'), in('>', 'Z')), in('a', 'z'));
  const __m128i singles = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('$')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'))));
  return _mm_movemask_epi8(_mm_or_si128(ranges, singles)) == 0xFFFF;
}
#endif

DefWord Classify(std::string_view text) {
  if (text.empty()) return DefWord::Impossible;
  std::uint8_t all = kStart | kRest, any = 0;
#if defined(__SSE2__)
  // Most names are plain: looked at sixteen bytes at a time, the last
  // block overlapping the one before.
  bool rest = text.size() >= 16;
  for (std::size_t at = 0; rest && at < text.size(); at += 16) {
    rest = PlainBlock(text.data() + std::min(at, text.size() - 16));
  }
  if (rest) {
    any = kRest;
  } else
#endif
    for (const char c : text) {
      const std::uint8_t kind = kByteKinds.kind[static_cast<unsigned char>(c)];
      all &= kind;
      any |= kind;
    }
  if ((any & kNever) != 0 || ((any & kHigh) != 0 && !platform::IsUtf8(text))) {
    return DefWord::Impossible;
  }
  const std::size_t first = text[0] == '@' ? 1 : 0;
  const bool plain = (all & kRest) != 0 && first < text.size() &&
                     (kByteKinds.kind[static_cast<unsigned char>(text[first])] & kStart) != 0;
  return plain && !IsKeyword(text) ? DefWord::Plain : DefWord::Quoted;
}

// A forwarder, "module.function": plain when each part between the dots is
// a plain word, as the readers take "name = module.function"; else quoted
// whole.
DefWord ClassifyForwarder(std::string_view text) {
  const DefWord whole = Classify(text);
  if (whole == DefWord::Impossible) return whole;
  std::size_t parts = 0;
  for (std::size_t at = 0;; ++parts) {
    const std::size_t dot = std::min(text.find('.', at), text.size());
    if (Classify(text.substr(at, dot - at)) != DefWord::Plain) return DefWord::Quoted;
    if (dot == text.size()) break;
    at = dot + 1;
  }
  return parts >= 1 ? DefWord::Plain : DefWord::Quoted;
}

// `text` and its stdcall decoration (empty, or "@N"), as one word.
void AppendWord(std::string& out, std::string_view text, DefWord word,
                std::string_view decoration = {}) {
  if (word == DefWord::Quoted) {
    out.append("\"").append(text).append(decoration).append("\"");
  } else {
    out.append(text).append(decoration);
  }
}

class DefOutput final : public Output {
 public:
  using Output::Output;

  // An i386 module's functions are decorated with the argument bytes their
  // code takes off the stack (Name@N), as a 32-bit import library needs.
  bool WantsArgumentBytes() const override { return true; }
  bool WantsRepeatedNames() const override { return true; }

  void StartFile(const std::string& path, bool) override {
    path_ = path;
    began_ = false;
  }

  bool Begin(const ExportDirectoryFacts* d) override {
    base_ = d != nullptr ? d->base : 0;
    // The module's own name, as its directory gives it; else the file's,
    // which is said, since a program linked against the library would then
    // ask for the DLL by a name the module does not give itself.
    std::string_view library = d != nullptr ? d->name : std::string_view();
    const std::string_view file = std::string_view(path_).substr(platform::NameStart(path_));
    if (d != nullptr && Classify(library) == DefWord::Impossible) {
      complaints_.push_back(library.empty()
                                ? "the export directory gives no module name"
                                : "the module's name cannot be written in a .def file: " +
                                      Shown(library));
      library = file;
      if (Classify(library) != DefWord::Impossible) {
        complaints_.back().append("; LIBRARY gives the file's name");
      }
    } else if (d == nullptr) {
      library = file;
    }
    line_ = "; made by kestrove-names --def\n";
    if (Classify(library) != DefWord::Impossible) {
      line_.append("LIBRARY \"").append(library).append("\"\n");
    }
    line_.append("EXPORTS");
    const bool ok = Record(WriteLine());
    began_ = true;  // once written whole
    return ok;
  }

  bool Export(const ExportEntry& e) override {
    // The common line, a plain name and its ordinal, written in pieces
    // without a copy of its own: "    NAME @ORDINAL[ DATA]".
    char tail[48] = {};
    tail[0] = ' ';
    tail[1] = '@';
    const std::string_view ordinal = OrdinalText(e.ordinal);
    char* end = std::copy(ordinal.begin(), ordinal.end(), tail + 2);
    const std::string_view number(tail + 2, ordinal.size());
    const bool named = e.name.data() != nullptr && !e.name.empty();
    const DefWord name = named ? Classify(e.name) : DefWord::Impossible;
    if (e.repeatedName && name != DefWord::Impossible) {
      // A name the table holds twice: a .def may name an export once.
      line_ = "    ; ";
      line_.append(e.name).append(" @").append(number).append(": the name again, left out");
      return Record(WriteLine());
    }
    // A stdcall function's decoration: "@N".
    char decorationText[16] = {};
    decorationText[0] = '@';
    std::string_view decoration;
    if (e.argumentBytes > 0 && e.argumentBytes % 4 == 0) {
      const char* last = Decimal(decorationText + 1, static_cast<std::uint64_t>(e.argumentBytes));
      decoration = {decorationText, static_cast<std::size_t>(last - decorationText)};
    }
    if (name == DefWord::Plain && !e.forwarded) {
      if (!FirstName(e.ordinal)) end = tail;  // a second name leaves the ordinal to the first
      if (!e.code) end = std::copy_n(" DATA", 5, end);
      *end++ = '\n';
      const std::string_view rest(tail, static_cast<std::size_t>(end - tail));
      if (e.name.size() <= kShortName) {
        // In one piece, written in place.
        lines_.Put(kShortName + 80, [&](char* p, std::size_t room) {
          std::memcpy(p, "    ", 4);
          platform::CopyShort(p + 4, room - 4, e.name.data(), e.name.size(), e.nameReadable);
          p += 4 + e.name.size();
          // Whole blocks, then as far as each part goes: no copy of a
          // size known only now.
          std::memcpy(p, decorationText, sizeof decorationText);
          p += decoration.size();
          std::memcpy(p, tail, 32);  // the ordinal, " DATA" and the line end take at most 28
          return p + rest.size();
        });
        return Record(!lines_.Failed());
      }
      lines_.Text("    ");
      lines_.Text(e.name, e.nameReadable);
      if (!decoration.empty()) lines_.Text(decoration);
      return Record(lines_.Text(rest));
    }
    line_ = "    ";
    if (!named) {
      // No name points to it: imported by its ordinal, under a name for
      // the program's source.
      line_.append("Ordinal").append(number).append(" @").append(number).append(" NONAME");
    } else if (name == DefWord::Impossible) {
      const std::string shown = Shown(e.name);
      complaints_.push_back("export @" + std::string(number) +
                            ": its name cannot be written in a .def file: " + shown);
      line_.append("; cannot be named in a .def file: ").append(shown);
      line_.append(" @").append(number);
      return Record(WriteLine());
    } else {
      const DefWord forwarder = e.forwarded ? ClassifyForwarder(e.forwarder) : DefWord::Plain;
      if (forwarder == DefWord::Impossible) {
        const std::string shown = Shown(e.forwarder);
        complaints_.push_back("export " + Shown(e.name) +
                              ": its forwarder cannot be written in a .def file: " + shown);
        line_.append("; cannot be forwarded in a .def file: ").append(e.name);
        line_.append(" = ").append(shown).append(" @").append(number);
        return Record(WriteLine());
      }
      AppendWord(line_, e.name, name, decoration);
      if (e.forwarded) {
        line_.append(" = ");
        AppendWord(line_, e.forwarder, forwarder);
      }
      if (FirstName(e.ordinal)) line_.append(" @").append(number);
    }
    if (!e.forwarded && !e.code) line_.append(" DATA");
    return Record(WriteLine());
  }

  bool EndFile(const std::string& error) override {
    lines_.DropUncommitted();  // an entry a fault left half-written
    if (!began_) Begin(nullptr);
    if (!error.empty()) lines_.Line("; the export table is damaged: " + error);
    named_.clear();
    return !lines_.Failed();
  }

 private:
  static constexpr std::size_t kShortName = 160;  // names that go out with their line in one piece
  // The ordinal in decimal. Ordinals mostly come one after another (or
  // again, for names of one export): the text before is kept, or counted
  // up in place, rather than written anew.
  std::string_view OrdinalText(std::uint64_t ordinal) {
    if (ordinal == lastOrdinal_ && ordinalLength_ > 0) return {ordinalText_, ordinalLength_};
    if (ordinal == lastOrdinal_ + 1 && ordinalLength_ > 0) {
      std::size_t at = ordinalLength_;
      while (at > 0 && ordinalText_[at - 1] == '9') ordinalText_[--at] = '0';
      if (at > 0) {
        ++ordinalText_[at - 1];
      } else {
        std::memmove(ordinalText_ + 1, ordinalText_, ordinalLength_++);
        ordinalText_[0] = '1';
      }
    } else {
      ordinalLength_ = static_cast<std::size_t>(Decimal(ordinalText_, ordinal) - ordinalText_);
    }
    lastOrdinal_ = ordinal;
    return {ordinalText_, ordinalLength_};
  }

  // line_, then the line ending; escaped on a terminal, as names are (a
  // quoted name may hold C1 controls, valid UTF-8).
  bool WriteLine() {
    if (options_.terminal && TerminalEscape(line_, escaped_)) return lines_.Line(escaped_);
    return lines_.Line(line_);
  }

  // Bytes as a message may show them: control bytes and what is no UTF-8
  // escaped.
  std::string Shown(std::string_view bytes) {
    return TerminalEscape(bytes, escaped_) ? escaped_ : std::string(bytes);
  }

  // Whether this is the first name given the export `ordinal`. The ordinals
  // index an address table the file holds, so the marks stay within a
  // quarter of the file's size.
  bool FirstName(std::uint64_t ordinal) {
    const std::uint64_t index = ordinal - base_;
    if (index >= named_.size()) {
      try {
        named_.resize(static_cast<std::size_t>(index) + 1, 0);
      } catch (const std::bad_alloc&) {
        return true;  // the ordinal is written again: harmless
      }
    }
    if (named_[static_cast<std::size_t>(index)] != 0) return false;
    named_[static_cast<std::size_t>(index)] = 1;
    return true;
  }

  bool began_ = false;
  std::uint32_t base_ = 0;
  std::string line_;
  std::string escaped_;
  std::vector<std::uint8_t> named_;
  char ordinalText_[24] = {};
  std::size_t ordinalLength_ = 0;
  std::uint64_t lastOrdinal_ = 0;
};

}  // namespace

std::unique_ptr<Output> MakeDefOutput(platform::LineWriter& lines, const Options& options) {
  return std::make_unique<DefOutput>(lines, options);
}

}  // namespace kestrove::cli
