#include "cli/Diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#ifndef _WIN32
#include <thread>
#endif
#include <vector>

#include "cli/Text.h"
#include "core/ByteOrder.h"
#include "core/Exports.h"
#include "platform/FileCompare.h"
#include "platform/Memory.h"

namespace kestrove::cli {

namespace {

// One export as kept for the comparison, in 16 bytes: where its name lies
// in Module::text, followed, for a forwarder, by the forwarder's string and
// a NUL (neither holds one: both were read up to theirs).
struct Export {
  std::uint64_t place = 0;  // the name's offset in Module::text, times two, plus 1 when forwarded
  std::uint32_t nameSize = 0;
  std::uint32_t index = 0;  // in the export address table: the ordinal less the base
};

// A module's exports, their strings copied one after another into `text`
// (the mapped file is gone once read): a million names make one
// allocation, sized once from the module's size, not a million.
struct Module {
  std::uint32_t base = 0;
  std::string text;
  std::vector<Export> named;    // by name, each name once, once indexed
  std::vector<Export> unnamed;  // by ordinal, once indexed
  // The ordinals of named exports not kept, their name being the one
  // before's in the table (only its first export counts).
  std::vector<std::uint64_t> repeatOrdinals;
  std::vector<std::uint64_t> ordinals;  // of every export, sorted; made when asked

  std::uint64_t Ordinal(const Export& e) const { return std::uint64_t{base} + e.index; }
  static bool Forwarded(const Export& e) { return (e.place & 1) != 0; }
  std::string_view Name(const Export& e) const { return {text.data() + e.place / 2, e.nameSize}; }
  // The forwarder, empty when there is none.
  std::string_view Forwarder(const Export& e) const {
    if (!Forwarded(e)) return {};
    return std::string_view(text.data() + e.place / 2 + e.nameSize);  // up to its NUL
  }

  // Orders what was read, keeping of a name given twice its first export,
  // as the first the table gives. A table the loader can search is in
  // order already, which one pass sees; another is sorted by positions,
  // four bytes each, not by records.
  void Index() {
    const auto before = [&](const Export& a, const Export& b) {
      return CompareBytes(Name(a), Name(b)) < 0;
    };
    std::sort(unnamed.begin(), unnamed.end(),
              [](const Export& a, const Export& b) { return a.index < b.index; });
    // A repeat next to its first is not kept (TCollect): a table in
    // order is then strictly so, and holds no repeats to drop.
    if (std::is_sorted(named.begin(), named.end(), before)) return;
    std::vector<std::uint32_t> order(named.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return CompareBytes(Name(named[a]), Name(named[b])) < 0;
    });
    std::vector<Export> sorted;
    sorted.reserve(named.size());
    for (const std::uint32_t i : order) sorted.push_back(named[i]);
    named.swap(sorted);
    named.erase(std::unique(named.begin(), named.end(),
                            [&](const Export& a, const Export& b) { return Name(a) == Name(b); }),
                named.end());
  }
  bool HasOrdinal(std::uint64_t ordinal) {
    if (ordinals.empty() && !(named.empty() && unnamed.empty())) {
      ordinals.reserve(named.size() + unnamed.size() + repeatOrdinals.size());
      for (const Export& e : named) ordinals.push_back(Ordinal(e));
      for (const Export& e : unnamed) ordinals.push_back(Ordinal(e));
      ordinals.insert(ordinals.end(), repeatOrdinals.begin(), repeatOrdinals.end());
      std::sort(ordinals.begin(), ordinals.end());
    }
    return std::binary_search(ordinals.begin(), ordinals.end(), ordinal);
  }
};

class TCollect final : public IExportSink {
 public:
  explicit TCollect(Module& module) : module_(module) {}
  bool Begin(const ExportDirectoryFacts* d) override {
    if (d == nullptr) return true;
    module_.base = d->base;
    try {
      // Room for the names at once, from the module's size: no more than
      // it holds; room not written to costs no memory.
      module_.text.reserve(
          static_cast<std::size_t>(std::min<std::uint64_t>(d->moduleBytes, SIZE_MAX / 2)));
      module_.named.reserve(
          static_cast<std::size_t>(std::min<std::uint64_t>(d->numberOfNames, d->moduleBytes / 4)));
      // Made present at once, up to the module's own size: a table that
      // claims more names than it holds fills the rest as it is read.
      platform::Prefault(module_.named.data(),
                         static_cast<std::size_t>(std::min<std::uint64_t>(
                             module_.named.capacity() * sizeof(cli::Export), d->moduleBytes)));
    } catch (const std::bad_alloc&) {
      // grows as it goes
    }
    return true;
  }
  bool Export(const ExportEntry& e) override {
    try {
      // The same name as the entry before (a table in order holds a
      // repeat next to the first): only the first export of a name counts.
      if (e.position != 0 && !module_.named.empty() && e.name.size() == lastName_.size() &&
          (e.name.data() == lastName_.data() || e.name == lastName_)) {
        module_.repeatOrdinals.push_back(e.ordinal);
        return true;
      }
      if (e.name.size() > UINT32_MAX) return false;
      cli::Export x;
      x.place = 2 * std::uint64_t{module_.text.size()} + (e.forwarded ? 1 : 0);
      x.nameSize = static_cast<std::uint32_t>(e.name.size());
      x.index = static_cast<std::uint32_t>(e.ordinal - module_.base);
      module_.text.append(e.name);
      if (e.forwarded) module_.text.append(e.forwarder).push_back('\0');
      if (e.position != 0) {
        module_.named.push_back(x);
        lastName_ = e.name;
        // Once a few names are in, the room the rest will take, from their
        // length so far, at once.
        if (module_.named.size() == kSample) {
          const std::uint64_t estimate =
              (module_.text.size() / kSample + 1) * std::uint64_t{module_.named.capacity()};
          platform::Prefault(module_.text.data() + module_.text.size(),
                             static_cast<std::size_t>(std::min<std::uint64_t>(
                                 estimate, module_.text.capacity() - module_.text.size())));
        }
      } else {
        module_.unnamed.push_back(x);
      }
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

 private:
  static constexpr std::size_t kSample = 64;
  Module& module_;
  std::string_view lastName_;  // in the mapped file: compared during the reading alone
};

// Runs `here` on this thread while `beside` runs on a thread of its own;
// one after the other on Windows (whose tool chain here has no threads),
// or where no thread can be had.
template <class Here, class Beside>
void SideBySide(Here&& here, Beside&& beside) {
#ifndef _WIN32
  std::optional<std::thread> thread;
  try {
    thread.emplace(beside);
  } catch (const std::system_error&) {
  }
  here();
  if (thread) return thread->join();
#else
  here();
#endif
  beside();
}

// Reads and keeps nothing: for the damage a reading finds.
class TDiscard final : public IExportSink {
 public:
  bool Begin(const ExportDirectoryFacts*) override { return true; }
  bool Export(const ExportEntry&) override { return true; }
};

// A change, its strings in the modules' texts.
struct Change {
  std::string_view name;  // empty for an export no name points to
  std::uint64_t ordinal = 0;
  std::uint64_t newOrdinal = 0;
  std::string_view was, is;  // forwarders: empty when none
};

struct Changes {
  std::vector<Change> removed, added, renumbered, forwarders;
};

Changes Compare(Module& before, Module& after) {
  Changes c;
  // The named exports of both, met in step in byte order of their names.
  std::size_t i = 0, j = 0;
  while (i < before.named.size() || j < after.named.size()) {
    const Export* old = i < before.named.size() ? &before.named[i] : nullptr;
    const Export* now = j < after.named.size() ? &after.named[j] : nullptr;
    const int order = old == nullptr   ? 1
                      : now == nullptr ? -1
                                       : CompareBytes(before.Name(*old), after.Name(*now));
    if (order < 0) {
      c.removed.push_back({before.Name(*old), before.Ordinal(*old), 0, {}, {}});
      ++i;
      continue;
    }
    if (order > 0) {
      c.added.push_back({after.Name(*now), after.Ordinal(*now), 0, {}, {}});
      ++j;
      continue;
    }
    const std::string_view name = before.Name(*old);
    const std::uint64_t oldOrdinal = before.Ordinal(*old), newOrdinal = after.Ordinal(*now);
    if (newOrdinal != oldOrdinal) c.renumbered.push_back({name, oldOrdinal, newOrdinal, {}, {}});
    const std::string_view was = before.Forwarder(*old), is = after.Forwarder(*now);
    if (was != is || Module::Forwarded(*old) != Module::Forwarded(*now)) {
      c.forwarders.push_back({name, oldOrdinal, newOrdinal, was, is});
    }
    ++i;
    ++j;
  }
  // Exports no name points to are known by their ordinal alone.
  for (const Export& old : before.unnamed) {
    const std::uint64_t ordinal = before.Ordinal(old);
    if (!after.HasOrdinal(ordinal)) c.removed.push_back({{}, ordinal, 0, {}, {}});
  }
  for (const Export& now : after.unnamed) {
    const std::uint64_t ordinal = after.Ordinal(now);
    if (!before.HasOrdinal(ordinal)) c.added.push_back({{}, ordinal, 0, {}, {}});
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
      lines_.Text("forwarder\t");
      Text(x.name);
      lines_.Text("\t");
      Text(x.was.empty() ? std::string_view("-") : x.was);
      lines_.Text("\t");
      Text(x.is.empty() ? std::string_view("-") : x.is);
      lines_.Line({});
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
  void Line(std::string_view what, const Change& x, std::uint64_t ordinal,
            std::optional<std::uint64_t> newOrdinal) {
    lines_.Text(what);
    lines_.Text("\t");
    if (x.name.empty()) {
      lines_.Text("-");
    } else {
      Text(x.name);
    }
    lines_.Put(48, [&](char* p, std::size_t) {
      *p++ = '\t';
      *p++ = '@';
      p = Decimal(p, ordinal);
      if (newOrdinal) {
        *p++ = '\t';
        *p++ = '@';
        p = Decimal(p, *newOrdinal);
      }
      return p;
    });
    lines_.Line({});
  }

  void Text(std::string_view text) {
    lines_.Text(options_.terminal && TerminalEscape(text, escaped_) ? std::string_view(escaped_)
                                                                    : text);
  }

  void Forwarder(std::string_view forwarder) {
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
      lines_.Put(96, [&](char* p, std::size_t) {
        const auto copy = [&](std::string_view text) {
          std::memcpy(p, text.data(), text.size());
          p += text.size();
        };
        if (renumbered) {
          copy(", \"old\": ");
          p = Decimal(p, x.ordinal);
          copy(", \"new\": ");
          p = Decimal(p, x.newOrdinal);
        } else {
          copy(", \"ordinal\": ");
          p = Decimal(p, x.ordinal);
        }
        *p++ = '}';
        return p;
      });
    }
    lines_.Text(changes.empty() ? "]" : "\n]");
  }

  platform::LineWriter& lines_;
  const Options& options_;
  std::string escaped_;
};

}  // namespace

int RunDiff(const std::string& oldPath, const std::string& newPath, const Options& options,
            platform::LineWriter& lines, std::FILE* err) {
  TDiffWriter writer(lines, options);
  const auto say = [&](const std::string& path, const std::string& error) {
    Say(err, "kestrove-names: " + OnTerminal(path, options.errorTerminal) + ": " +
                 OnTerminal(error, options.errorTerminal) + "\n");
    return 2;
  };
  // A name that lies in no section is no name to compare: the module is
  // damaged, as the listing says.
  const auto damage = [](const ReadReport& report) {
    return report.outcome == ReadOutcome::SinkStopped ? std::string("Out of memory")
                                                      : DescribeDamage(report);
  };
  // Two files of the same bytes have the same exports, and nothing
  // changed: the files are compared while, beside it, the old module is
  // read for the damage it may hold, which keeps nothing and costs the
  // reading alone.
  bool same = false;
  ReadReport first;
  const auto readFirst = [&] {
    TDiscard discard;
    first = ReadExports(oldPath, discard);
  };
  if (platform::SameSize(oldPath, newPath)) {
    SideBySide(readFirst, [&] { same = platform::SameBytes(oldPath, newPath); });
  }
  if (const std::string error = damage(first); !error.empty()) return say(oldPath, error);
  if (same) {
    const Changes none;
    if (options.format == Format::Json) {
      writer.Json(oldPath, newPath, none);
    } else {
      writer.Plain(none);
    }
    return 0;
  }
  // The two modules, each read and ordered, the new one beside the old
  // (the readings let go of the files' pages behind them, so two at once
  // hold little more than what they keep).
  Module modules[2];
  ReadReport reports[2];
  const std::string* paths[2] = {&oldPath, &newPath};
  const auto read = [&](int i) {
    try {
      TCollect collect(modules[i]);
      reports[i] = ReadExports(*paths[i], collect);
      modules[i].Index();
    } catch (const std::bad_alloc&) {
      reports[i].outcome = ReadOutcome::SinkStopped;
    }
  };
  SideBySide([&] { read(0); }, [&] { read(1); });
  for (int i = 0; i < 2; ++i) {
    if (const std::string error = damage(reports[i]); !error.empty()) return say(*paths[i], error);
  }
  const Changes changes = Compare(modules[0], modules[1]);
  if (options.format == Format::Json) {
    writer.Json(oldPath, newPath, changes);
  } else {
    writer.Plain(changes);
  }
  return changes.removed.empty() && changes.renumbered.empty() ? 0 : 1;
}

}  // namespace kestrove::cli
