// The command line as ParseCommandLine reads it, without running the
// program: which format a line asks for, which options go together, and
// getopt_long's ways (clusters, abbreviations, options after the files,
// "--").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Options.h"

using kestrove::cli::CommandLine;
using kestrove::cli::Format;
using kestrove::cli::ParseCommandLine;

TEST(ParseCommandLine, ChoosesOneFormat) {
  struct Case {
    std::vector<std::string> args;
    Format format;
  };
  const Case cases[] = {
      {{"a.dll"}, Format::Names},
      {{"-l", "a.dll"}, Format::Long},
      {{"--long", "a.dll"}, Format::Long},
      {{"--json", "a.dll", "b.dll"}, Format::Json},
      {{"--json-lines", "a.dll"}, Format::JsonLines},
      {{"--def", "a.dll"}, Format::Def},
      {{"--diff", "--json", "a.dll", "b.dll"}, Format::Json},
      {{"--lo", "a.dll"}, Format::Long},  // an unambiguous abbreviation
      {{"a.dll", "-l"}, Format::Long},    // options after the files
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.error, "") << c.args[0];
    EXPECT_EQ(line.options.format, c.format) << c.args[0];
  }
}

TEST(ParseCommandLine, RefusesWhatCannotGoTogether) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      // Any two formats, named in the table's order whatever the line's.
      {{"--json", "-l", "a.dll"}, "options -l and --json cannot be used together"},
      {{"--def", "--json-lines", "a.dll"},
       "options --json-lines and --def cannot be used together"},
      {{"-l", "--json", "--def", "a.dll"}, "options -l and --json cannot be used together"},
      // Other pairs.
      {{"--def", "-C", "a.dll"}, "options --def and -C cannot be used together"},
      {{"--diff", "-r", "a.dll", "b.dll"}, "options --diff and -r cannot be used together"},
      {{"-A", "--json", "a.dll"}, "options -A and --json cannot be used together"},
      {{"--diff", "--json-lines", "a", "b"},
       "options --diff and --json-lines cannot be used together"},
      // How many files.
      {{}, "no FILE given"},
      {{"-l"}, "no FILE given"},
      {{"--def", "a.dll", "b.dll"}, "--def takes one FILE"},
      {{"--diff", "a.dll"}, "--diff takes two FILEs, OLD and NEW"},
      // Options getopt_long refuses.
      {{"-lx", "a.dll"}, "invalid option -- 'x'"},
      {{"--bogus", "a.dll"}, "unrecognized option '--bogus'"},
      {{"--json=1", "a.dll"}, "option '--json' doesn't allow an argument"},
      {{"--js", "a.dll"}, "option '--js' is ambiguous; possibilities: '--json' '--json-lines'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.args).error, c.error)
        << (c.args.empty() ? std::string("(none)") : c.args[0]);
  }
}

TEST(ParseCommandLine, ReadsClustersAndTheEndOfOptions) {
  const CommandLine cluster = ParseCommandLine({"-lCA", "a.dll"});
  EXPECT_EQ(cluster.error, "");
  EXPECT_TRUE(cluster.options.demangle);
  EXPECT_TRUE(cluster.options.fileNames);
  EXPECT_EQ(cluster.options.format, Format::Long);

  // After "--" everything is a file, a name that begins with '-' too.
  const CommandLine files = ParseCommandLine({"-r", "--", "-l", "--json"});
  EXPECT_EQ(files.error, "");
  EXPECT_TRUE(files.options.recursive);
  EXPECT_EQ(files.options.format, Format::Names);
  EXPECT_EQ(files.files, (std::vector<std::string>{"-l", "--json"}));

  // Help and version need no file, and win over a usage error.
  for (const char* option : {"-h", "--help", "-V", "--version"}) {
    EXPECT_EQ(ParseCommandLine({option, "--json", "-l"}).error, "") << option;
  }
}
