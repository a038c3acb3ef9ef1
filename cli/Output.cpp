#include "cli/Output.h"

#include <cstring>

#include "cli/Formats.h"
#include "platform/Memory.h"

namespace kestrove::cli {

// The path as the output shows it: escaped on a terminal, as names are.
void Output::StartFile(const std::string& path, bool header) {
  path_ = OnTerminal(path, options_.terminal);
  header_.clear();
  if (header) header_.append("\n").append(path_).append(":\n");
}

bool Output::EndFile(const std::string&) {
  lines_.DropUncommitted();  // a line a fault left half-written
  return !lines_.Failed();
}

bool Output::Header() {
  if (header_.empty()) return true;
  const bool ok = lines_.Text(header_);
  header_.clear();
  return ok;
}

bool Output::Prefix(char separator) {
  if (!options_.fileNames) return true;
  lines_.Text(path_);
  return separator == ':' ? lines_.Text(":") : lines_.Text(":\t");
}

bool Output::Begin(std::size_t, std::uint64_t) { return Record(Header()); }
bool Output::Name(std::string_view, std::size_t) { return true; }
bool Output::Begin(const ExportDirectoryFacts*) { return Record(Header()); }

namespace {

// The names alone, one a line: the common case, kept as fast as the
// reading.
class NamesOutput final : public Output {
 public:
  NamesOutput(platform::LineWriter& lines, const Options& options)
      : Output(lines, options), plain_(!options.fileNames && !shown_.Changes()) {}
  bool ReadsExports() const override { return false; }

  bool Name(std::string_view name, std::size_t readable) override {
    if (plain_) return Record(lines_.Line(name, readable));
    if (!Prefix(':')) return false;
    if (shown_.Changes()) return Record(lines_.Line(shown_(name)));
    return Record(lines_.Line(name, readable));
  }
  bool Export(const ExportEntry&) override { return true; }

 private:
  const bool plain_;  // names as stored, nothing before them
};

// -l: every export in five fields separated by tabs, after a field "FILE:"
// with -A.
class LongOutput final : public Output {
 public:
  using Output::Output;

  bool Export(const ExportEntry& e) override {
    // The fields as text without printf, written in place, which costs
    // less than the reading; the common line, a function or variable of
    // a name that fits, in one piece.
    Prefix('\t');
    const bool changes = shown_.Changes();
    const std::string_view name = changes ? shown_(e.name) : e.name;
    const std::size_t readable = changes ? 0 : e.nameReadable;
    const auto numbers = [&](char* p) {
      if (e.position != 0) {
        p = Decimal(p, e.position);
      } else {
        *p++ = '-';
      }
      *p++ = '\t';
      p = Decimal(p, e.ordinal);
      *p++ = '\t';
      return p;
    };
    if (!e.forwarded && name.size() <= kShortName) {
      lines_.Put(kShortName + 48, [&](char* p, std::size_t room) {
        char* start = p;
        p = numbers(p);
        p = Hex8(p, e.address);
        *p++ = '\t';
        platform::CopyShort(p, room - static_cast<std::size_t>(p - start), name.data(), name.size(),
                            readable);
        p += name.size();
        std::memcpy(p, e.code ? "\tcode\n" : "\tdata\n", 6);
        return p + 6;
      });
      return Record(!lines_.Failed());
    }
    lines_.Put(48, [&](char* p, std::size_t) {
      p = numbers(p);
      if (e.forwarded) {
        *p++ = '-';
        *p++ = '>';
      } else {
        p = Hex8(p, e.address);
        *p++ = '\t';
      }
      return p;
    });
    if (e.forwarded) {
      lines_.Text(options_.terminal && TerminalEscape(e.forwarder, forwarder_)
                      ? std::string_view(forwarder_)
                      : e.forwarder);
      lines_.Text("\t");
    }
    lines_.Text(name, readable);
    return Record(lines_.Line(e.forwarded ? "\t-" : e.code ? "\tcode" : "\tdata"));
  }

 private:
  // Names up to this long go out with their line in one piece.
  static constexpr std::size_t kShortName = 192;
  std::string forwarder_;
};

}  // namespace

std::unique_ptr<Output> MakeOutput(platform::LineWriter& lines, const Options& options) {
  switch (options.format) {
    case Format::Names:
      break;
    case Format::Long:
      return std::make_unique<LongOutput>(lines, options);
    case Format::Json:
    case Format::JsonLines:
      return MakeJsonOutput(lines, options);
    case Format::Def:
      return MakeDefOutput(lines, options);
  }
  return std::make_unique<NamesOutput>(lines, options);
}

}  // namespace kestrove::cli
