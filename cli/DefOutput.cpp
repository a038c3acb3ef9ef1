// --def: a module-definition file for the module, from which dlltool or
// lib makes an import library: LIBRARY, then EXPORTS, each export with its
// ordinal; NONAME for an export without a name, DATA for one whose address
// lies outside code, "name = module.function" for a forwarder.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "cli/Formats.h"
#include "platform/PathText.h"
#include "platform/Utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrove::cli {

namespace {

// Whether `text` can stand in a .def file as it is, or quoted; a name with
// a quote, a control byte or no UTF-8 cannot stand there at all.
enum class DefWord { Plain, Quoted, Impossible };

// Per byte, as flags: kQuote where the word must be quoted, kNever where
// it cannot stand at all, kHigh for a byte of a UTF-8 sequence.
constexpr std::uint8_t kQuote = 1, kNever = 2, kHigh = 4;
struct ByteKinds {
  std::uint8_t kind[256];
  constexpr ByteKinds() : kind() {
    for (int c = 0; c < 256; ++c) {
      const bool letter =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      kind[c] = c >= 0x80 ? kHigh : letter ? 0 : kQuote;
    }
    for (const char c : std::string_view("_?@$.<>:~!%^&*+-/[]`|#")) {
      kind[static_cast<unsigned char>(c)] = 0;
    }
    for (int c = 0; c < 0x20; ++c) kind[c] = kNever;
    kind[0x7F] = kNever;
    kind[static_cast<unsigned char>('"')] = kNever;
  }
};
constexpr ByteKinds kByteKinds;

#if defined(__SSE2__)
// Whether the 16 bytes at `p` are all plain: printable ASCII but for the
// few that need quotes or can never stand in a .def word.
bool PlainBlock(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compares: bytes of 0x80 and above are negative.
  __m128i odd = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x21)),
                             _mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x7E)));
  for (const char c : {'"', '\'', '(', ')', ',', ';', '=', '\\', '{', '}'}) {
    odd = _mm_or_si128(odd, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  }
  return _mm_movemask_epi8(odd) == 0;
}
#endif

DefWord Classify(std::string_view text) {
  if (text.empty()) return DefWord::Impossible;
  std::uint8_t kinds = 0;
#if defined(__SSE2__)
  // Most names are plain: looked at sixteen bytes at a time, the last
  // block overlapping the one before.
  bool plain = text.size() >= 16;
  for (std::size_t at = 0; plain && at < text.size(); at += 16) {
    plain = PlainBlock(text.data() + std::min(at, text.size() - 16));
  }
  if (!plain)
#endif
    for (const char c : text) kinds |= kByteKinds.kind[static_cast<unsigned char>(c)];
  if ((kinds & kNever) != 0 || ((kinds & kHigh) != 0 && !platform::IsUtf8(text))) {
    return DefWord::Impossible;
  }
  if ((kinds & kQuote) != 0) return DefWord::Quoted;
  // A word that reads as a keyword of the format is quoted too.
  if (text.size() <= 8 && text[0] >= 'A' && text[0] <= 'Z') {
    for (const char* keyword : {"NONAME", "DATA", "PRIVATE", "CONSTANT", "EXPORTS", "LIBRARY"}) {
      if (text == keyword) return DefWord::Quoted;
    }
  }
  return DefWord::Plain;
}

void AppendWord(std::string& out, std::string_view text, DefWord word) {
  if (word == DefWord::Quoted) {
    out.append("\"").append(text).append("\"");
  } else {
    out.append(text);
  }
}

class TDefOutput final : public TOutput {
 public:
  using TOutput::TOutput;

  void StartFile(const std::string& path, bool) override {
    path_ = path;
    began_ = false;
  }

  bool Begin(const ExportDirectoryFacts* d) override {
    began_ = true;
    base_ = d != nullptr ? d->base : 0;
    // The module's own name, as its directory gives it; else the file's.
    std::string_view library = d != nullptr ? d->name : std::string_view();
    if (library.data() == nullptr || Classify(library) == DefWord::Impossible) {
      library = std::string_view(path_).substr(platform::NameStart(path_));
    }
    line_ = "; made by kestrove-names --def\nLIBRARY ";
    if (Classify(library) == DefWord::Impossible) {
      line_.append("\"\"");  // no name a .def file can hold
    } else {
      line_.append("\"").append(library).append("\"");
    }
    lines_.Line(line_);
    return lines_.Line("EXPORTS");
  }

  bool Export(const ExportEntry& e) override {
    // The common line, a plain name and its ordinal, written in pieces
    // without a copy of its own: "    NAME @ORDINAL[ DATA]".
    char tail[40] = " @";
    char* end = Decimal(tail + 2, e.ordinal);
    const std::string_view number(tail + 2, static_cast<std::size_t>(end - tail - 2));
    const DefWord name = e.name.empty() ? DefWord::Impossible : Classify(e.name);
    if (name == DefWord::Plain && !e.forwarded) {
      if (!FirstName(e.ordinal)) end = tail;  // a second name leaves the ordinal to the first
      if (!e.code) end = std::copy_n(" DATA", 5, end);
      *end++ = '\n';
      lines_.Text("    ");
      lines_.Text(e.name, e.nameReadable);
      return lines_.Text({tail, static_cast<std::size_t>(end - tail)});
    }
    line_ = "    ";
    if (e.name.data() == nullptr || e.name.empty()) {
      // No name points to it: imported by its ordinal, under a name for
      // the program's source.
      line_.append("Ordinal").append(number).append(" @").append(number).append(" NONAME");
    } else if (name == DefWord::Impossible) {
      line_.append("; cannot be named in a .def file: ")
          .append(TerminalEscape(e.name, escaped_) ? std::string_view(escaped_) : e.name);
      line_.append(" @").append(number);
      return lines_.Line(line_);
    } else {
      AppendWord(line_, e.name, name);
      if (const DefWord forwarder = e.forwarded ? Classify(e.forwarder) : DefWord::Impossible;
          forwarder != DefWord::Impossible) {
        line_.append(" = ");
        AppendWord(line_, e.forwarder, forwarder);
      }
      if (FirstName(e.ordinal)) line_.append(" @").append(number);
    }
    if (!e.forwarded && !e.code) line_.append(" DATA");
    return lines_.Line(line_);
  }

  bool EndFile(const std::string& error) override {
    if (!began_) Begin(nullptr);
    if (!error.empty()) lines_.Line("; the export table is damaged: " + error);
    named_.clear();
    return !lines_.Failed();
  }

 private:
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
};

}  // namespace

std::unique_ptr<TOutput> MakeDefOutput(platform::LineWriter& lines, const Options& options) {
  return std::make_unique<TDefOutput>(lines, options);
}

}  // namespace kestrove::cli
