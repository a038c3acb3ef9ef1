/*
 * Turns the argument list into a CommandLine with getopt_long, which is built from kOptionTable on
 * each call: a short letter for each row that has one and a long name for every row. Each option
 * seen sets its flag in GivenOptions. The flags are then checked in a fixed order: help and
 * version first, then two format options given together, then the kExclusive pairs, then the count
 * of FILEs. Only the first fault found becomes the error. HelpText walks the same table, so the
 * options listed in help follow its rows.
 */
#include "cli/Options.h"

#include <getopt.h>

#include <array>
#include <iterator>
#include <utility>

namespace kestrove::cli {

namespace {

// Both the long option array and the names kept alive for it are sized by this count.
constexpr std::size_t kOptions = std::size(kOptionTable);
constexpr int kLongOnly = 256;  // getopt_long's value for table entry i is kLongOnly + i

// The options that name an output format: one is chosen, and any two given
// are refused alike.
constexpr std::pair<bool GivenOptions::*, Format> kFormats[] = {
    {&GivenOptions::longListing, Format::Long},
    {&GivenOptions::json, Format::Json},
    {&GivenOptions::jsonLines, Format::JsonLines},
    {&GivenOptions::def, Format::Def},
};

// Other options that cannot go together, and why not said in the message.
constexpr std::pair<bool GivenOptions::*, bool GivenOptions::*> kExclusive[] = {
    {&GivenOptions::def, &GivenOptions::diff},
    {&GivenOptions::def, &GivenOptions::demangle},
    {&GivenOptions::def, &GivenOptions::fileNames},
    {&GivenOptions::def, &GivenOptions::recursive},
    {&GivenOptions::diff, &GivenOptions::longListing},
    {&GivenOptions::diff, &GivenOptions::demangle},
    {&GivenOptions::diff, &GivenOptions::fileNames},
    {&GivenOptions::diff, &GivenOptions::recursive},
    {&GivenOptions::fileNames, &GivenOptions::json},
    {&GivenOptions::fileNames, &GivenOptions::jsonLines},
    {&GivenOptions::diff, &GivenOptions::jsonLines},
};

// Looks a flag up by member pointer; a flag that no row holds falls back to the first row rather
// than failing.
const OptionRow& RowOf(bool GivenOptions::*flag) {
  for (const OptionRow& row : kOptionTable) {
    if (row.flag == flag) return row;
  }
  return kOptionTable[0];
}

// The form the messages use: "-x" for a row with a short letter, otherwise "--name".
std::string Named(const OptionRow& row) {
  return row.shortName != 0 ? std::string{'-', row.shortName} : "--" + std::string(row.longName);
}

// Why getopt_long refused the option `arg` (a long one, "--name[=value]").
std::string LongOptionError(std::string_view arg) {
  // With no '=', find gives npos, so npos - 2 wraps and substr takes the rest; for "--dem=1" '='
  // is at 5, giving "dem".
  const std::string_view given = arg.substr(2, arg.find('=') - 2);
  std::string matches;
  std::string_view only;
  int count = 0;
  for (const OptionRow& row : kOptionTable) {
    if (row.longName == given) {
      count = 1;
      only = row.longName;
      break;
    }
    // Every row that `given` begins is a candidate; an exact name above ends the search as a
    // single match.
    if (row.longName.substr(0, given.size()) == given) {
      matches.append(" '--").append(row.longName).append("'");
      only = row.longName;
      ++count;
    }
  }
  // One match means getopt_long knew the option, and none of these options takes a value, so what
  // it refused was the "=value".
  if (count == 1) return "option '--" + std::string(only) + "' doesn't allow an argument";
  if (count > 1) {
    return "option '" + std::string(arg) + "' is ambiguous; possibilities:" + matches;
  }
  return "unrecognized option '" + std::string(arg) + "'";
}

}  // namespace

// Gives an error and stops at the first fault; files and flags set before it stay in `line`.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  GivenOptions given;
  // getopt_long reorders argv's pointers (options first), never the strings.
  std::vector<std::string> strings{"kestrove-names"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // getopt_long needs a null-terminated argv of writable pointers; `strings` owns the text for as
  // long as argv is used.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string shortNames;
  std::array<std::string, kOptions> longNames;
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < kOptions; ++i) {
    // Option letters take no argument, since none is followed by ':'.
    if (kOptionTable[i].shortName != 0) shortNames += kOptionTable[i].shortName;
    longNames[i] = kOptionTable[i].longName;
    longOptions.push_back(
        {longNames[i].c_str(), no_argument, nullptr, kLongOnly + static_cast<int>(i)});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // the messages are ours, to the error stream given
  optind = 0;  // a new command line: both glibc and mingw-w64 start afresh
  const int argc = static_cast<int>(strings.size());
  for (;;) {
    const int c = getopt_long(argc, argv.data(), shortNames.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == '?') {
      // An unknown letter leaves its own value in optopt; a refused long option leaves zero or its
      // kLongOnly value, and goes to the message built from its text.
      if (optopt > 0 && optopt < kLongOnly) {
        line.error = std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
      } else {
        // optind has already moved past the refused argument, so the one before it is that
        // argument.
        line.error = LongOptionError(argv[static_cast<std::size_t>(optind - 1)]);
      }
      return line;
    }
    for (const OptionRow& row : kOptionTable) {
      // The row's index in the table, recovered from its address, rebuilds the value its long
      // option returns.
      const int value = kLongOnly + static_cast<int>(&row - kOptionTable);
      if (c == value || (row.shortName != 0 && c == row.shortName)) {
        given.*row.flag = true;
      }
    }
  }
  // getopt_long has moved every option ahead of the operands, so whatever follows optind is a
  // FILE, including words after "--".
  for (int i = optind; i < argc; ++i) line.files.push_back(argv[static_cast<std::size_t>(i)]);

  static_cast<Switches&>(line.options) = given;
  // --help and --version need no FILE and are never refused for a conflict.
  if (given.help || given.version) return line;
  const auto refuse = [&](bool GivenOptions::*a, bool GivenOptions::*b) {
    line.error =
        "options " + Named(RowOf(a)) + " and " + Named(RowOf(b)) + " cannot be used together";
  };
  // The first format found in kFormats order is kept; a second one is refused with both named, so
  // "-l --json" names -l first.
  const std::pair<bool GivenOptions::*, Format>* chosen = nullptr;
  for (const auto& entry : kFormats) {
    if (!(given.*entry.first)) continue;
    if (chosen != nullptr) {
      refuse(chosen->first, entry.first);
      return line;
    }
    chosen = &entry;
  }
  // With no format option given, format keeps the value CommandLine starts with.
  if (chosen != nullptr) line.options.format = chosen->second;
  for (const auto& [a, b] : kExclusive) {
    if (given.*a && given.*b) {
      refuse(a, b);
      return line;
    }
  }
  // Checked after the conflicts, so "--def --diff" with no FILE reports the conflict.
  if (line.files.empty()) {
    line.error = "no FILE given";
  } else if (given.def && line.files.size() != 1) {
    line.error = "--def takes one FILE";
  } else if (given.diff && line.files.size() != 2) {
    line.error = "--diff takes two FILEs, OLD and NEW";
  }
  return line;
}

std::string HelpText() {
  std::string text =
      "Usage: kestrove-names [OPTION]... FILE...\n"
      "  or:  kestrove-names --def FILE\n"
      "  or:  kestrove-names --diff [--json] OLD NEW\n"
      "Print the names each Windows PE/COFF module FILE exports (DLL, EXE, OCX,\n"
      "BPL...), in the order of its export name table, one name a line, bytes\n"
      "as stored.\n\n";
  constexpr std::size_t kHelpColumn = 25;
  for (const OptionRow& row : kOptionTable) {
    std::string left = row.shortName != 0 ? std::string("  -") + row.shortName + ", " : "      ";
    left.append("--").append(row.longName);
    // Pads the option column to 25 characters; a longer left part would be cut there.
    left.resize(kHelpColumn, ' ');
    std::string_view help = row.help;
    // Each '\n' in a row's help starts a new line indented to the help column, under the first.
    for (bool first = true; !help.empty(); first = false) {
      const std::size_t end = help.find('\n');
      text.append(first ? left : std::string(kHelpColumn, ' '))
          .append(help.substr(0, end))
          .append("\n");
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  text.append(
      "  --                     treat every later argument as a FILE\n"
      "\n"
      "Options may follow the files, be given together (-lA), and long ones be\n"
      "shortened while they stay unambiguous (--dem). The formats -l, --json,\n"
      "--json-lines and --def are one choice: any two together are refused.\n"
      "With more than one FILE\n"
      "and without -A, each file's names follow an empty line and a line\n"
      "\"FILE:\". A FILE named \"-\" is a file of that name, not standard input.\n"
      "Names are printed as stored; on a terminal, control bytes in names, paths\n"
      "and messages show escaped (\\033, \\t). JSON gives a name that is no\n"
      "UTF-8 as {\"bytes\": BASE64}, and control characters as \\u00XX.\n"
      "\n"
      "Exit status: 0 when every FILE was read in full, 1 when any could not be\n"
      "read or had a damaged export table, 2 for a usage error. With --diff: 0\n"
      "when NEW only adds to OLD, 1 when a name was removed or renumbered, 2 when\n"
      "a module could not be read or was damaged, or the output not written.\n");
  return text;
}

}  // namespace kestrove::cli
