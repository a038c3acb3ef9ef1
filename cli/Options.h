// kestrove-names' options: one table that drives both the parser, which
// reads them as getopt_long does (clusters, unambiguous abbreviations,
// options after the files, "--"), and --help.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrove::cli {

// The output's format: the plain listing unless an option names another.
enum class Format { Names, Long, Json, JsonLines, Def };

// The options that are switches of their own, as given and as used.
struct Switches {
  bool diff = false;       // --diff OLD NEW
  bool demangle = false;   // -C
  bool fileNames = false;  // -A: each line begins with a field "FILE:"
  bool recursive = false;  // -r: a directory lists every module under it
  bool help = false;       // -h
  bool version = false;    // -V
};

// What kestrove-names is asked to do.
struct Options : Switches {
  Format format = Format::Names;
  // Set by the caller, not by an option: standard output is a terminal, so
  // control bytes in names are shown escaped.
  bool terminal = false;
  // Set by the caller too: standard error is a terminal, so paths and
  // reasons in messages are escaped as names are.
  bool errorTerminal = false;
};

// The options as the command line gives them, before ParseCommandLine
// turns the four that name a format into one Format.
struct GivenOptions : Switches {
  bool longListing = false;  // -l: every export in fields
  bool json = false;         // --json
  bool jsonLines = false;    // --json-lines
  bool def = false;          // --def: a module-definition file
};

struct OptionRow {
  char shortName;  // 0: none
  std::string_view longName;
  bool GivenOptions::*flag;
  std::string_view help;  // lines after the first are indented under it
};

inline constexpr OptionRow kOptionTable[] = {
    {'l', "long", &GivenOptions::longListing,
     "every export, one a line, in five fields separated\n"
     "by a tab: position in the name table (\"-\" for an\n"
     "export no name points to), ordinal, address as\n"
     "0x%08x or \"->\" and the forwarder, name, and\n"
     "\"code\", \"data\" or \"-\" (a forwarder)"},
    {0, "json", &GivenOptions::json, "every export of every FILE as one JSON document"},
    {0, "json-lines", &GivenOptions::jsonLines,
     "the same, one line of JSON a FILE: the objects of\n"
     "--json's \"files\", which runs over parts of a\n"
     "corpus concatenate into one JSON Lines input"},
    {0, "def", &GivenOptions::def,
     "a module-definition file (.def) for FILE, from\n"
     "which dlltool or lib makes an import library;\n"
     "i686 stdcall functions as name@N (dlltool -k)"},
    {0, "diff", &GivenOptions::diff,
     "what changed from module OLD to module NEW: names\n"
     "removed, added, renumbered, changed forwarders"},
    {'C', "demangle", &GivenOptions::demangle, "show C++ names (MSVC and Itanium) demangled"},
    {'A', "print-file-name", &GivenOptions::fileNames, "begin each line with a field \"FILE:\""},
    {'r', "recursive", &GivenOptions::recursive,
     "list every module under a directory FILE,\n"
     "skipping files that are not modules"},
    {'h', "help", &GivenOptions::help, "show this help and exit"},
    {'V', "version", &GivenOptions::version, "show the version and exit"},
};

// What the command line asks for: the options, the FILE operands, or why
// it cannot be run (a usage error, said as GNU tools say it).
struct CommandLine {
  Options options;
  std::vector<std::string> files;
  std::string error;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();

}  // namespace kestrove::cli
