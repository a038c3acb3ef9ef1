#include "cli/Diff.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/Text.h"
#include "core/Exports.h"

namespace kestrove::cli {

namespace {

struct Export {
  std::size_t name = 0, nameSize = 0;  // in Module::text
  std::size_t forwarder = 0, forwarderSize = 0;
  std::uint64_t ordinal = 0;
  bool named = false;
  bool forwarded = false;
};

// A module's exports, their strings kept one after another in `text`: a
// million names make one allocation, not a million.
struct Module {
  std::string text;
  std::vector<Export> named;            // by name, each name once
  std::vector<Export> unnamed;          // by ordinal
  std::vector<std::uint64_t> ordinals;  // of every export, in order

  std::string_view Name(const Export& e) const { return {text.data() + e.name, e.nameSize}; }
  std::string Forwarder(const Export& e) const {
    return e.forwarded ? text.substr(e.forwarder, e.forwarderSize) : std::string();
  }
  // Sorts what was read, keeping of a name given twice its first export,
  // as the first the table gives.
  void Index() {
    std::stable_sort(named.begin(), named.end(),
                     [&](const Export& a, const Export& b) { return Name(a) < Name(b); });
    named.erase(std::unique(named.begin(), named.end(),
                            [&](const Export& a, const Export& b) { return Name(a) == Name(b); }),
                named.end());
    std::sort(unnamed.begin(), unnamed.end(),
              [](const Export& a, const Export& b) { return a.ordinal < b.ordinal; });
    std::sort(ordinals.begin(), ordinals.end());
  }
  bool HasOrdinal(std::uint64_t ordinal) const {
    return std::binary_search(ordinals.begin(), ordinals.end(), ordinal);
  }
};

class TCollect final : public IExportSink {
 public:
  explicit TCollect(Module& module) : module_(module) {}
  bool Begin(const ExportDirectoryFacts*) override { return true; }
  bool Export(const ExportEntry& e) override {
    try {
      cli::Export x;
      x.ordinal = e.ordinal;
      x.named = e.position != 0;
      x.forwarded = e.forwarded;
      x.name = module_.text.size();
      x.nameSize = e.name.size();
      module_.text.append(e.name);
      x.forwarder = module_.text.size();
      x.forwarderSize = e.forwarder.size();
      module_.text.append(e.forwarder);
      (x.named ? module_.named : module_.unnamed).push_back(x);
      module_.ordinals.push_back(e.ordinal);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  Module& module_;
};

struct Change {
  std::string name;  // empty for an export no name points to
  std::uint64_t ordinal = 0;
  std::uint64_t newOrdinal = 0;
  std::string was, is;  // forwarders: "" when none
};

struct Changes {
  std::vector<Change> removed, added, renumbered, forwarders;
};

Changes Compare(const Module& before, const Module& after) {
  Changes c;
  // The named exports of both, met in step in byte order of their names.
  std::size_t i = 0, j = 0;
  while (i < before.named.size() || j < after.named.size()) {
    const Export* old = i < before.named.size() ? &before.named[i] : nullptr;
    const Export* now = j < after.named.size() ? &after.named[j] : nullptr;
    const int order = old == nullptr   ? 1
                      : now == nullptr ? -1
                                       : before.Name(*old).compare(after.Name(*now));
    if (order < 0) {
      c.removed.push_back({std::string(before.Name(*old)), old->ordinal, 0, {}, {}});
      ++i;
      continue;
    }
    if (order > 0) {
      c.added.push_back({std::string(after.Name(*now)), now->ordinal, 0, {}, {}});
      ++j;
      continue;
    }
    const std::string name(before.Name(*old));
    if (now->ordinal != old->ordinal)
      c.renumbered.push_back({name, old->ordinal, now->ordinal, {}, {}});
    std::string was = before.Forwarder(*old), is = after.Forwarder(*now);
    if (was != is || old->forwarded != now->forwarded) {
      c.forwarders.push_back({name, old->ordinal, now->ordinal, std::move(was), std::move(is)});
    }
    ++i;
    ++j;
  }
  // Exports no name points to are known by their ordinal alone.
  for (const Export& old : before.unnamed) {
    if (!after.HasOrdinal(old.ordinal)) c.removed.push_back({{}, old.ordinal, 0, {}, {}});
  }
  for (const Export& now : after.unnamed) {
    if (!before.HasOrdinal(now.ordinal)) c.added.push_back({{}, now.ordinal, 0, {}, {}});
  }
  return c;
}

class TDiffWriter {
 public:
  TDiffWriter(platform::LineWriter& lines, const Options& options)
      : lines_(lines), options_(options) {}

  void Plain(const Changes& c) {
    for (const Change& x : c.removed) Line("removed", x, x.ordinal, std::nullopt);
    for (const Change& x : c.added) Line("added", x, x.ordinal, std::nullopt);
    for (const Change& x : c.renumbered) Line("renumbered", x, x.ordinal, x.newOrdinal);
    for (const Change& x : c.forwarders) {
      line_ = "forwarder\t";
      AppendText(x.name);
      line_.append("\t");
      AppendText(x.was.empty() ? std::string_view("-") : std::string_view(x.was));
      line_.append("\t");
      AppendText(x.is.empty() ? std::string_view("-") : std::string_view(x.is));
      lines_.Line(line_);
    }
  }

  void Json(const std::string& oldPath, const std::string& newPath, const Changes& c) {
    lines_.Text("{\"old\": ");
    JsonString(lines_, oldPath);
    lines_.Text(", \"new\": ");
    JsonString(lines_, newPath);
    Group("removed", c.removed, false);
    Group("added", c.added, false);
    Group("renumbered", c.renumbered, true);
    lines_.Text(",\n\"forwarders\": [");
    for (std::size_t i = 0; i < c.forwarders.size(); ++i) {
      const Change& x = c.forwarders[i];
      lines_.Text(i == 0 ? "\n{\"name\": " : ",\n{\"name\": ");
      JsonString(lines_, x.name);
      lines_.Text(", \"old\": ");
      Forwarder(x.was);
      lines_.Text(", \"new\": ");
      Forwarder(x.is);
      lines_.Text("}");
    }
    lines_.Line(c.forwarders.empty() ? "]}" : "\n]}");
  }

 private:
  void AppendText(std::string_view text) {
    line_.append(options_.terminal && TerminalEscape(text, escaped_) ? std::string_view(escaped_)
                                                                     : text);
  }

  void Line(const char* what, const Change& x, std::uint64_t ordinal,
            std::optional<std::uint64_t> newOrdinal) {
    line_ = what;
    line_.append("\t");
    if (x.name.empty()) {
      line_.append("-");
    } else {
      AppendText(x.name);
    }
    line_.append("\t@").append(std::to_string(ordinal));
    if (newOrdinal) line_.append("\t@").append(std::to_string(*newOrdinal));
    lines_.Line(line_);
  }

  void Forwarder(const std::string& forwarder) {
    if (forwarder.empty()) {
      lines_.Text("null");
    } else {
      JsonString(lines_, forwarder);
    }
  }

  void Group(const char* key, const std::vector<Change>& changes, bool renumbered) {
    lines_.Text(",\n\"");
    lines_.Text(key);
    lines_.Text("\": [");
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const Change& x = changes[i];
      lines_.Text(i == 0 ? "\n{\"name\": " : ",\n{\"name\": ");
      if (x.name.empty()) {
        lines_.Text("null");
      } else {
        JsonString(lines_, x.name);
      }
      if (renumbered) {
        lines_.Text(", \"old\": " + std::to_string(x.ordinal) +
                    ", \"new\": " + std::to_string(x.newOrdinal) + "}");
      } else {
        lines_.Text(", \"ordinal\": " + std::to_string(x.ordinal) + "}");
      }
    }
    lines_.Text(changes.empty() ? "]" : "\n]");
  }

  platform::LineWriter& lines_;
  const Options& options_;
  std::string line_;
  std::string escaped_;
};

}  // namespace

int RunDiff(const std::string& oldPath, const std::string& newPath, const Options& options,
            platform::LineWriter& lines, std::FILE* err) {
  Module modules[2];
  const std::string* paths[2] = {&oldPath, &newPath};
  for (int i = 0; i < 2; ++i) {
    TCollect collect(modules[i]);
    const ReadReport report = ReadExports(*paths[i], collect);
    modules[i].Index();
    // A name that lies in no section is no name to compare: the module is
    // damaged, as the listing says.
    const std::string error = report.outcome == ReadOutcome::SinkStopped
                                  ? std::string("Out of memory")
                                  : DescribeDamage(report);
    if (!error.empty()) {
      Say(err, "kestrove-names: " + OnTerminal(*paths[i], options.errorTerminal) + ": " +
                   OnTerminal(error, options.errorTerminal) + "\n");
      return 2;
    }
  }
  const Changes changes = Compare(modules[0], modules[1]);
  TDiffWriter writer(lines, options);
  if (options.json) {
    writer.Json(oldPath, newPath, changes);
  } else {
    writer.Plain(changes);
  }
  return changes.removed.empty() && changes.renumbered.empty() ? 0 : 1;
}

}  // namespace kestrove::cli
