// --def, read back by dlltool and the linker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliTesting.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using namespace kestrove::testing;

// --def: LIBRARY from the directory's name, each export with its ordinal,
// NONAME for an export no name points to, DATA outside code, forwarders
// as "name = module.function", a name the format cannot hold commented.
TEST(KestroveNames, DefWritesAModuleDefinitionFile) {
  TempDir dir;
  PeModule m;
  m.names = {"Func", "Var", "Fwd", "has space", "Func2", "bad\x01"};
  m.addresses = {0x1000, 0x3000, 0, 0x1010, 0x1000, 0x1020};
  m.ordinals = {0, 1, 2, 3, 4, 0};  // "bad\x01" is a second name of Func's export
  m.forwarders = {{2, "NTDLL.RtlFwd"}};
  m.base = 7;
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"--def", "m.dll"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kestrove-names: m.dll: export @7: its name cannot be written in a .def file: "
            "bad\\001\n");
  EXPECT_EQ(r.out,
            "; made by kestrove-names --def\n"
            "LIBRARY \"test.dll\"\n"
            "EXPORTS\n"
            "    Func @7\n"
            "    Var @8 DATA\n"
            "    Fwd = NTDLL.RtlFwd @9\n"
            "    \"has space\" @10\n"
            "    Func2 @11\n"
            "    ; cannot be named in a .def file: bad\\001 @7\n"
            "    Ordinal12 @12 NONAME\n");
}

// The .def as dlltool reads it: for names of every kind its grammar treats
// apart (digits, dots, '@', keywords, comment and separator bytes, UTF-8)
// and random ones, and forwarders of the same kinds, the import library
// dlltool makes holds exactly the module's names, on both architectures,
// without a word from dlltool. A name no .def can hold is said on standard
// error (exit status 1) and left out; a name the table holds twice is
// written once.
TEST(KestroveNames, DefIsReadBackByDlltoolAsTheModulesNames) {
  std::vector<std::string> names = {
      "plain", "123", "1abc", "0x10", ".dot", "@", "@@", "@a", "a@4", "@fast@8", "?f@@YAXXZ",
      "caf\xC3\xA9", "\xE2\x82\xAC", "#x", "%p", "!bang", "[x]", "+p", "a#b", "a%b", "a~b", "a|b",
      "x.y", "a*b", "<t>", "*star", "a+b", "a/b", "$x", ":x", "-x", "_x", "a'b", "sp ace", "a,b",
      "a=b", "a==b", "a;b", "(x)", "{x}", "a\\b", "NAMEX", "DATA2", "Data", "x.DATA", "fwd1",
      "fwd2", "fwd3", "fwd4", "fwd5",
      // What no .def can hold.
      "q\"uote", "tab\there", "del\x7F", "bad\xE9"};
  for (const char* keyword : {"ALIGNCOMM",    "BASE",         "CODE",      "CONSTANT",
                              "DATA",         "DESCRIPTION",  "DIRECTIVE", "EXCLUDE_SYMBOLS",
                              "EXECUTE",      "EXPORTS",      "HEAPSIZE",  "IMPORTS",
                              "INITGLOBAL",   "INITINSTANCE", "LIBRARY",   "MULTIPLE",
                              "NAME",         "NONAME",       "NONSHARED", "PRIVATE",
                              "READ",         "SECTIONS",     "SEGMENTS",  "SHARED",
                              "SINGLE",       "STACKSIZE",    "STUB",      "TERMGLOBAL",
                              "TERMINSTANCE", "VERSION",      "WRITE",     "constant",
                              "data",         "noname",       "private"}) {
    names.emplace_back(keyword);
  }
  // Random names: printable ASCII, a space, a UTF-8 letter, now and then a
  // byte no .def can hold; the same every run.
  std::mt19937 random(20261213);
  const std::string alphabet = " !#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\"\x01\x7F";
  for (int i = 0; i < 400; ++i) {
    std::string name;
    for (std::size_t n = 1 + random() % 12; n > 0; --n) {
      const std::size_t pick = random() % (alphabet.size() + 2);
      if (pick < alphabet.size()) {
        name += alphabet[pick];
      } else {
        name += "\xC3\xB6";  // ö
      }
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const auto writable = [](const std::string& name) {
    for (const char byte : name) {
      const auto c = static_cast<unsigned char>(byte);
      if (c < 0x20 || c == 0x7F || c == '"' || c == 0xE9) return false;
    }
    return true;
  };
  std::set<std::string> expected;
  std::size_t impossible = 0;
  for (const std::string& name : names) {
    if (writable(name)) {
      expected.insert(name);
    } else {
      ++impossible;
    }
  }

  for (const bool pe32plus : {true, false}) {
    const std::string arch = pe32plus ? "x86_64" : "i686";
    const std::string dlltool = "/usr/bin/" + arch + "-w64-mingw32-dlltool";
    if (!std::filesystem::exists(dlltool)) GTEST_SKIP() << "no " << dlltool;
    SCOPED_TRACE(arch);
    TempDir dir;
    PeModule m;
    m.pe32plus = pe32plus;
    m.names = names;
    // The same name twice, at two ordinals, after its first.
    m.names.push_back("plain");
    m.addresses = std::vector<std::uint32_t>(m.names.size(), 0x1000);
    std::map<std::string, std::string> forwarders = {{"fwd1", "x.#12"},
                                                     {"fwd2", "k.@1"},
                                                     {"fwd3", "k.1abc"},
                                                     {"fwd4", "NTDLL.RtlFwd"},
                                                     {"fwd5", "a b.c d"}};
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (const auto f = forwarders.find(names[i]); f != forwarders.end()) {
        m.forwarders[i] = f->second;
        (*m.addresses)[i] = 0;
      }
    }
    WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
    const CliRun def = Names(dir, {"--def", "m.dll"});
    EXPECT_EQ(def.status, 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(def.err.begin(), def.err.end(), '\n')),
              impossible)
        << def.err;
    WriteBytes(dir.File("m.def"), def.out);
    const std::string cd = "cd '" + dir.Path().string() + "' && ";
    // dlltool leaves empty temporary files behind: in the test's folder.
    ASSERT_EQ(std::system((cd + "TMPDIR=. " + dlltool + " -d m.def -l m.a 2>dlltool.err").c_str()),
              0)
        << ReadWholeFile(dir.File("dlltool.err"));
    EXPECT_EQ(ReadWholeFile(dir.File("dlltool.err")), "");
    ASSERT_EQ(std::system((cd + "/usr/bin/" + arch + "-w64-mingw32-nm m.a >nm.txt").c_str()), 0);
    // The import symbol of each name: __imp_NAME; on i686 with the C
    // underscore, but for names that begin with '@' or '?'.
    std::set<std::string> found;
    std::istringstream nm(ReadWholeFile(dir.File("nm.txt")));
    for (std::string line; std::getline(nm, line);) {
      const std::size_t at = line.find(" I __imp_");
      if (at == std::string::npos) continue;
      std::string name = line.substr(at + 9);
      if (!pe32plus && !name.empty() && name[0] == '_') name.erase(0, 1);
      found.insert(name);
    }
    EXPECT_EQ(found, expected);
  }
}
