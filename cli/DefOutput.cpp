// --def: a module-definition file for the module, from which dlltool or
// lib makes an import library: LIBRARY, then EXPORTS, each export with its
// ordinal; NONAME for an export without a name, DATA for one whose address
// lies outside code, "name = module.function" for a forwarder.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "cli/Formats.h"
#include "platform/PathText.h"
#include "platform/Utf8.h"

namespace kestrove::cli {

namespace {

// Whether `text` can stand in a .def file as it is, or quoted; a name with
// a quote, a control byte or no UTF-8 cannot stand there at all.
enum class DefWord { Plain, Quoted, Impossible };

DefWord Classify(std::string_view text) {
  if (text.empty() || !platform::IsUtf8(text)) return DefWord::Impossible;
  DefWord word = DefWord::Plain;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '"') return DefWord::Impossible;
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80 ||
        std::string_view("_?@$.<>:~!%^&*+-/[]`|#").find(ch) != std::string_view::npos;
    if (!plain) word = DefWord::Quoted;
  }
  // A word that reads as a keyword of the format is quoted too.
  for (const char* keyword : {"NONAME", "DATA", "PRIVATE", "CONSTANT", "EXPORTS", "LIBRARY"}) {
    if (text == keyword) word = DefWord::Quoted;
  }
  return word;
}

void AppendWord(std::string& out, std::string_view text) {
  if (Classify(text) == DefWord::Quoted) {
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
    char ordinal[24];
    const std::string_view number(ordinal,
                                  static_cast<std::size_t>(Decimal(ordinal, e.ordinal) - ordinal));
    line_ = "    ";
    const DefWord name = Classify(e.name);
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
      AppendWord(line_, e.name);
      if (e.forwarded && Classify(e.forwarder) != DefWord::Impossible) {
        line_.append(" = ");
        AppendWord(line_, e.forwarder);
      }
      // A second name of the same export leaves the ordinal to the first.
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
