// --json: every module's export directory and exports as one document.
#include <cinttypes>
#include <cstdio>

#include "cli/Formats.h"

namespace kestrove::cli {

namespace {

class TJsonOutput final : public TOutput {
 public:
  using TOutput::TOutput;

  bool StartDocument() override { return Record(lines_.Text("{\"files\": [")); }
  bool EndDocument() override { return lines_.Line(firstFile_ ? "]}" : "\n]}"); }

  void StartFile(const std::string& path, bool) override {
    path_ = path;
    began_ = false;
    firstEntry_ = true;
  }

  // The module's object up to its list of exports, as one record; what
  // changes is changed once it is written whole.
  bool Begin(const ExportDirectoryFacts* d) override {
    lines_.Text(firstFile_ ? "\n{\"path\": " : ",\n{\"path\": ");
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
    char number[96];
    lines_.Text(firstEntry_ ? "\n{\"position\": " : ",\n{\"position\": ");
    if (e.position != 0) {
      std::snprintf(number, sizeof number, "%" PRIu32, e.position);
    } else {
      std::snprintf(number, sizeof number, "null");
    }
    lines_.Text(number);
    std::snprintf(number, sizeof number, ", \"ordinal\": %" PRIu64 ", \"address\": ", e.ordinal);
    lines_.Text(number);
    if (e.forwarded) {
      lines_.Text("null, \"forwarder\": ");
      JsonString(lines_, e.forwarder);
      lines_.Text(", \"code\": null");
    } else {
      std::snprintf(number, sizeof number, "%" PRIu32 ", \"forwarder\": null, \"code\": %s",
                    e.address, e.code ? "true" : "false");
      lines_.Text(number);
    }
    lines_.Text(", \"name\": ");
    JsonString(lines_, e.name);
    if (options_.demangle) {
      lines_.Text(", \"demangled\": ");
      JsonString(lines_, shown_(e.name));
    }
    const bool ok = Record(lines_.Text("}"));
    firstEntry_ = false;
    return ok;
  }

  bool EndFile(const std::string& error) override {
    lines_.DropUncommitted();  // an export a fault left half-written
    if (!began_) Begin(nullptr);
    lines_.Text(firstEntry_ ? "], \"error\": " : "\n], \"error\": ");
    if (error.empty()) return Record(lines_.Text("null}"));
    return Record(JsonString(lines_, error) && lines_.Text("}"));
  }

 private:
  bool Began(bool ok) {
    began_ = true;
    firstFile_ = false;
    return Record(ok);
  }
  bool began_ = false;
  bool firstEntry_ = true;
  bool firstFile_ = true;
};

}  // namespace

std::unique_ptr<TOutput> MakeJsonOutput(platform::LineWriter& lines, const Options& options) {
  // Strings are escaped as JSON wants, never for a terminal.
  Options json = options;
  json.terminal = false;
  return std::make_unique<TJsonOutput>(lines, json);
}

}  // namespace kestrove::cli
