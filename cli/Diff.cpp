#include "cli/Diff.h"

#include <map>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "cli/Text.h"
#include "core/Exports.h"

namespace kestrove::cli {

namespace {

struct Export {
  std::uint64_t ordinal = 0;
  bool forwarded = false;
  std::string forwarder;
};

// A module's exports: by name, and those no name points to by ordinal.
struct Module {
  std::map<std::string, Export> named;
  std::map<std::uint64_t, Export> unnamed;
  std::set<std::uint64_t> ordinals;  // of every export
};

class TCollect final : public IExportSink {
 public:
  explicit TCollect(Module& module) : module_(module) {}
  bool Begin(const ExportDirectoryFacts*) override { return true; }
  bool Export(const ExportEntry& e) override {
    try {
      const cli::Export x{e.ordinal, e.forwarded, std::string(e.forwarder)};
      // A name given twice keeps its first export, as the loader finds it.
      if (e.position != 0) {
        module_.named.try_emplace(std::string(e.name), x);
      } else {
        module_.unnamed.try_emplace(e.ordinal, x);
      }
      module_.ordinals.insert(e.ordinal);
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
  for (const auto& [name, old] : before.named) {
    const auto now = after.named.find(name);
    if (now == after.named.end()) {
      c.removed.push_back({name, old.ordinal, 0, old.forwarder, {}});
      continue;
    }
    if (now->second.ordinal != old.ordinal) {
      c.renumbered.push_back({name, old.ordinal, now->second.ordinal, {}, {}});
    }
    if (now->second.forwarded != old.forwarded || now->second.forwarder != old.forwarder) {
      c.forwarders.push_back(
          {name, old.ordinal, now->second.ordinal, old.forwarder, now->second.forwarder});
    }
  }
  for (const auto& [name, now] : after.named) {
    if (before.named.count(name) == 0) c.added.push_back({name, now.ordinal, 0, {}, now.forwarder});
  }
  // Exports no name points to are known by their ordinal alone.
  const auto hasOrdinal = [](const Module& m, std::uint64_t ordinal) {
    return m.ordinals.count(ordinal) != 0;
  };
  for (const auto& [ordinal, old] : before.unnamed) {
    if (!hasOrdinal(after, ordinal)) c.removed.push_back({{}, ordinal, 0, old.forwarder, {}});
  }
  for (const auto& [ordinal, now] : after.unnamed) {
    if (!hasOrdinal(before, ordinal)) c.added.push_back({{}, ordinal, 0, {}, now.forwarder});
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
    const std::string error = report.outcome == ReadOutcome::SinkStopped
                                  ? std::string("Out of memory")
                                  : DescribeReport(report);
    if (!error.empty()) {
      std::fprintf(err, "kestrove-names: %s: %s\n", paths[i]->c_str(), error.c_str());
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
