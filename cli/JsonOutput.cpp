// --json: every module's export directory and exports as one document;
// --json-lines: the same objects, one a line, without the document around
// them.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cli/Formats.h"
#include "platform/Memory.h"

namespace kestrove::cli {

namespace {

// Copies the literal `text` to `p`; gives the end.
template <std::size_t N>
char* Copy(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

class JsonOutput final : public Output {
 public:
  JsonOutput(platform::LineWriter& lines, const Options& options)
      : Output(lines, options), oneLine_(options.format == Format::JsonLines) {}

  bool StartDocument() override { return oneLine_ || Record(lines_.Text("{\"files\": [")); }
  bool EndDocument() override {
    return oneLine_ || Record(lines_.Line(firstFile_ ? "]}" : "\n]}"));
  }

  void StartFile(const std::string& path, bool) override {
    path_ = path;
    began_ = false;
    firstEntry_ = true;
    report_ = ReadReport();
  }

  void Report(const ReadReport& report) override { report_ = report; }

  // The module's object up to its list of exports, as one record; what
  // changes is changed once it is written whole.
  bool Begin(const ExportDirectoryFacts* d) override {
    lines_.Text(oneLine_ ? "{\"path\": " : firstFile_ ? "\n{\"path\": " : ",\n{\"path\": ");
    JsonString(lines_, path_);
    if (d == nullptr) {
      return Began(lines_.Text(", \"base\": null, \"directory\": null, \"exports\": ["));
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  ", \"base\": %" PRIu32 ", \"directory\": {\"name\": ", d->base);
    lines_.Text(text);
    if (d->name.data() != nullptr) {
      JsonString(lines_, d->name);
    } else {
      lines_.Text("null");
    }
    std::snprintf(text, sizeof text,
                  ", \"timeDateStamp\": %" PRIu32 ", \"majorVersion\": %u, \"minorVersion\": %u",
                  d->timeDateStamp, static_cast<unsigned>(d->majorVersion),
                  static_cast<unsigned>(d->minorVersion));
    lines_.Text(text);
    std::snprintf(text, sizeof text,
                  ", \"base\": %" PRIu32 ", \"functions\": %" PRIu32 ", \"names\": %" PRIu32
                  "}, \"exports\": [",
                  d->base, d->numberOfFunctions, d->numberOfNames);
    return Began(lines_.Text(text));
  }

  bool Export(const ExportEntry& e) override {
    // The fixed keys and numbers written in place, without printf; a name
    // of plain ASCII that fits goes with them, in one piece.
    const bool first = firstEntry_;
    firstEntry_ = false;
    const bool plainName = !options_.demangle && !e.forwarded && e.name.size() <= kShortName &&
                           PlainJson(e.name, e.nameReadable);
    lines_.Put(kShortName + 160, [&](char* p, std::size_t room) {
      char* start = p;
      if (oneLine_) {
        p = first ? Copy(p, "{\"position\": ") : Copy(p, ", {\"position\": ");
      } else {
        p = first ? Copy(p, "\n{\"position\": ") : Copy(p, ",\n{\"position\": ");
      }
      p = e.position != 0 ? Decimal(p, e.position) : Copy(p, "null");
      p = Copy(p, ", \"ordinal\": ");
      p = Decimal(p, e.ordinal);
      p = Copy(p, ", \"address\": ");
      if (e.forwarded) return Copy(p, "null, \"forwarder\": ");
      p = Decimal(p, e.address);
      p = e.code ? Copy(p, ", \"forwarder\": null, \"code\": true, \"name\": ")
                 : Copy(p, ", \"forwarder\": null, \"code\": false, \"name\": ");
      if (!plainName) return p;
      *p++ = '"';
      platform::CopyShort(p, room - static_cast<std::size_t>(p - start), e.name.data(),
                          e.name.size(), e.nameReadable);
      p += e.name.size();
      return Copy(p, "\"}");
    });
    if (plainName) return Record(!lines_.Failed());
    if (e.forwarded) {
      JsonString(lines_, e.forwarder);
      lines_.Text(", \"code\": null, \"name\": ");
    }
    JsonString(lines_, e.name, e.nameReadable);
    if (options_.demangle) {
      lines_.Text(", \"demangled\": ");
      JsonString(lines_, shown_(e.name));
    }
    return Record(lines_.Text("}"));
  }

  bool EndFile(const std::string& error) override {
    lines_.DropUncommitted();  // an export a fault left half-written
    if (!began_) Begin(nullptr);
    lines_.Text(firstEntry_ || oneLine_ ? "], \"error\": " : "\n], \"error\": ");
    if (error.empty()) {
      lines_.Text("null, \"failure\": null");
    } else {
      JsonString(lines_, error);
      Failure();
    }
    return Record(oneLine_ ? lines_.Line("}") : lines_.Text("}"));
  }

 private:
  // How the reading ended, as data beside the sentence: what ended it, and
  // where and what the damage is when a part was damaged.
  void Failure() {
    const auto key = [&](const char* name, const char* value) {
      lines_.Text(", \"");
      lines_.Text(name);
      lines_.Text("\": ");
      if (value == nullptr) return lines_.Text("null");
      lines_.Text("\"");
      lines_.Text(value);
      return lines_.Text("\"");
    };
    const ReadOutcome& o = report_.outcome;
    lines_.Text(", \"failure\": {\"ending\": \"");
    lines_.Text(EndingKey(o.ending));
    lines_.Text("\"");
    key("part", PartKey(o.part));
    key("damage", DamageKey(o.damage));
    key("image", ImageErrorKey(report_.imageError));
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, ", \"read\": %zu, \"namesInNoSection\": %zu}",
                  report_.namesRead, report_.namesInNoSection);
    lines_.Text(numbers);
  }

  bool Began(bool ok) {
    began_ = true;
    firstFile_ = false;
    return Record(ok);
  }
  static constexpr std::size_t kShortName = 64;  // names that go with their fields in one piece
  const bool oneLine_;                           // --json-lines
  bool began_ = false;
  bool firstEntry_ = true;
  bool firstFile_ = true;
  ReadReport report_;
};

}  // namespace

std::unique_ptr<Output> MakeJsonOutput(platform::LineWriter& lines, const Options& options) {
  // Strings are escaped as JSON wants, never for a terminal.
  Options json = options;
  json.terminal = false;
  return std::make_unique<JsonOutput>(lines, json);
}

}  // namespace kestrove::cli
