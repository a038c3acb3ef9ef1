#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Names.h"
#include "cli/Output.h"
#include "core/Exports.h"
#include "core/ReadReport.h"
#include "platform/LineWriter.h"
#include "platform/PeImage.h"
#include "tests/cli/CliTesting.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using namespace kestrove::testing;

TEST(KestroveNames, PrintsOneModulesNamesAsStored) {
  TempDir dir;
  WriteModule(dir, "a.dll", {"Zed", "caf\xE9", "", "Zed"});
  const CliRun r = Names(dir, {"a.dll"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Zed\ncaf\xE9\n\nZed\n");
  EXPECT_EQ(r.err, "");
}

TEST(KestroveNames, HeadsEachFileWhenGivenSeveralAndGoesOnPastFailures) {
  TempDir dir;
  WriteModule(dir, "a.dll", {"A1", "A2"});
  WriteModule(dir, "none.dll", {});
  WriteBytes(dir.File("notes.txt"), std::vector<std::uint8_t>(80, 'n'));
  const CliRun r = Names(dir, {"a.dll", "missing.dll", "none.dll", "notes.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\na.dll:\nA1\nA2\n\nnone.dll:\n");
  EXPECT_EQ(r.err,
            "kestrove-names: missing.dll: No such file or directory\n"
            "kestrove-names: notes.txt: Not a PE/COFF module\n");
}

TEST(KestroveNames, ModuleWithoutNamedExportsSucceedsQuietly) {
  TempDir dir;
  WriteModule(dir, "ordinals.dll", {});
  PeModule noExports;
  noExports.exportDirectory = false;
  WriteBytes(dir.File("app.exe"), BuildPe(noExports).bytes);
  const CliRun r = Names(dir, {"ordinals.dll", "--", "app.exe"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\nordinals.dll:\n\napp.exe:\n");
  EXPECT_EQ(r.err, "");
}

TEST(KestroveNames, PrintsTheNamesBeforeADamagedTableAndFails) {
  TempDir dir;
  PeModule m;
  m.names = {"One", "Two"};
  m.numberOfNames = 9;
  WriteBytes(dir.File("bad.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"bad.dll"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "One\nTwo\n");
  EXPECT_EQ(r.err,
            "kestrove-names: bad.dll: Name table runs past the end of the file after 2 names\n");
}

TEST(KestroveNames, PrintsTheNamesReadBeforeTheRangeError) {
  TempDir dir;
  PeModule m;
  m.names = {"N"};
  m.sharedNameCount = 1'048'577;
  WriteBytes(dir.File("huge.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"huge.dll"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 2u * 1'048'576);
  EXPECT_EQ(r.out.substr(0, 4), "N\nN\n");
  EXPECT_EQ(r.err, "kestrove-names: huge.dll: Range check error\n");
}

// Options read as getopt_long reads them: clusters, unambiguous
// abbreviations, options after the files; usage errors named as GNU tools
// name them.
TEST(KestroveNames, ReadsOptionsAsGnuToolsDo) {
  TempDir dir;
  WriteModule(dir, "a.dll", {"One"});
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* outStart;
    const char* errStart;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: kestrove-names [OPTION]... FILE...\n", ""},
      {{"-h"}, 0, "Usage: kestrove-names", ""},
      {{"-lh"}, 0, "Usage: kestrove-names", ""},
      {{"--he"}, 0, "Usage: kestrove-names", ""},
      {{"--version"}, 0, "kestrove-names 1.5.0\n", ""},
      {{"-AV"}, 0, "kestrove-names 1.5.0\n", ""},
      {{"--dem", "a.dll"}, 0, "One\n", ""},
      {{"a.dll", "-A"}, 0, "a.dll:One\n", ""},
      {{"-Al", "--", "a.dll"}, 0, "a.dll:\t1\t1\t0x", ""},
      {{}, 2, "", "kestrove-names: no FILE given\nTry 'kestrove-names --help'.\n"},
      {{"--bogus"}, 2, "", "kestrove-names: unrecognized option '--bogus'\n"},
      {{"-lx", "a.dll"}, 2, "", "kestrove-names: invalid option -- 'x'\n"},
      {{"--d", "a.dll"}, 2, "", "kestrove-names: option '--d' is ambiguous; possibilities: "},
      {{"--json=yes", "a.dll"},
       2,
       "",
       "kestrove-names: option '--json' doesn't allow an argument\n"},
      {{"--json-l=yes", "a.dll"},
       2,
       "",
       "kestrove-names: option '--json-lines' doesn't allow an argument\n"},
      {{"--js", "a.dll"},
       2,
       "",
       "kestrove-names: option '--js' is ambiguous; possibilities: '--json' '--json-lines'\n"},
      {{"-A", "--json", "a.dll"}, 2, "", "kestrove-names: options -A and --json cannot be used"},
      {{"--def", "a.dll", "a.dll"}, 2, "", "kestrove-names: --def takes one FILE\n"},
      {{"--diff", "a.dll"}, 2, "", "kestrove-names: --diff takes two FILEs, OLD and NEW\n"},
      // The formats are one choice: any two are refused alike, in any order.
      {{"--def", "-l", "a.dll"}, 2, "", "kestrove-names: options -l and --def cannot be used"},
      {{"-l", "--json", "a.dll"}, 2, "", "kestrove-names: options -l and --json cannot be used"},
      {{"--json", "-l", "a.dll"}, 2, "", "kestrove-names: options -l and --json cannot be used"},
      {{"--json", "--def", "a.dll"}, 2, "", "kestrove-names: options --json and --def cannot be"},
      {{"--json-lines", "--json", "a.dll"},
       2,
       "",
       "kestrove-names: options --json and --json-lines cannot be"},
  };
  for (const Case& c : cases) {
    const CliRun r = Names(dir, c.args);
    std::string what;
    for (const std::string& a : c.args) what.append(a).append(" ");
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << what << ": " << r.out;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << what << ": " << r.err;
  }
}

// --help and --version succeed only when what they print was written.
TEST(KestroveNames, HelpAndVersionFailWhenTheyCannotBeWritten) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    const int raw = std::system(
        (Quote(KESTROVE_NAMES) + " " + option + " >/dev/full 2>" + Quote(dir.File("stderr")))
            .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << option;
    EXPECT_EQ(ReadWholeFile(dir.File("stderr")),
              "kestrove-names: standard output: No space left on device\n")
        << option;
  }
}

// Damaged modules: the names read before the damage are printed, the damage
// is said in its own words, the exit status is 1, and the next file is
// still listed.
TEST(KestroveNames, SaysWhatIsDamagedInItsOwnWords) {
  PeModule m;
  m.names = {"Alpha", "Beta", "Gamma"};
  m.namesLast = true;
  const kestrove::testing::PeBytes pe = BuildPe(m);
  const std::uint64_t namesAt = pe.layout.nameTable + 4 * 3;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* out;
    const char* err;
  };
  auto cut = [&](std::uint64_t keep) {
    std::vector<std::uint8_t> b = pe.bytes;
    b.resize(keep);
    return b;
  };
  auto patched = [&](std::uint64_t at, std::uint32_t value) {
    kestrove::testing::PeBytes p = pe;
    p.Put32(at, value);
    return p.bytes;
  };
  const Case cases[] = {
      {"directory cut by the end", cut(pe.layout.exportDirectory + 20), "",
       "Export directory is cut short by the end of the file"},
      {"directory past the end", cut(pe.layout.exportDirectory), "",
       "Export directory lies past the end of the file"},
      {"directory in no section", patched(pe.layout.exportEntry, 0x00FF0000), "",
       "Export directory lies in no section"},
      {"table address 0", patched(pe.layout.exportDirectory + 32, 0), "",
       "Name table lies in no section"},
      {"table past the end", cut(pe.layout.nameTable), "",
       "Name table lies past the end of the file"},
      {"names past the end", cut(namesAt + 11), "Alpha\nBeta\n",
       "Name 3 lies past the end of the file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir.File("bad.dll"), c.bytes);
    WriteModule(dir, "good.dll", {"Good"});
    const CliRun r = Names(dir, {"bad.dll", "good.dll"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, std::string("\nbad.dll:\n") + c.out + "\ngood.dll:\nGood\n") << c.what;
    EXPECT_EQ(r.err, std::string("kestrove-names: bad.dll: ") + c.err + "\n") << c.what;
  }
}

// A real module cut short after its 100th name: those hundred names, then
// the damage, never empty lines reported as success.
TEST(KestroveNames, ARealModuleCutShortIsReportedAsDamaged) {
  const std::string dll = "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/libgomp-1.dll";
  std::vector<std::uint8_t> bytes;
  {
    const std::string whole = ReadWholeFile(dll);
    if (whole.empty()) GTEST_SKIP() << "no " << dll;
    bytes.assign(whole.begin(), whole.end());
  }
  kestrove::platform::PeImage image;
  ASSERT_EQ(image.Parse({bytes.data(), bytes.size()}), kestrove::platform::ImageError::None);
  kestrove::platform::SectionCursor cursor;
  const auto directory = kestrove::platform::ExportDirectory::From(
      image.DirectoryEntryToData(kestrove::platform::kDirectoryEntryExport));
  ASSERT_TRUE(directory);
  const auto table = image.RvaToVa(directory->addressOfNames, cursor);
  const auto hundredth = image.RvaToVa(*table.U32At(4 * 99), cursor);
  const auto end =
      static_cast<std::size_t>(hundredth.data - bytes.data()) + hundredth.NulOffset() + 1;

  TempDir dir;
  WriteBytes(dir.File("whole.dll"), bytes);
  bytes.resize(end);
  WriteBytes(dir.File("cut.dll"), bytes);
  const CliRun whole = Names(dir, {"whole.dll"});
  const CliRun r = Names(dir, {"cut.dll"});
  EXPECT_EQ(r.status, 1);
  std::size_t at = 0;
  for (int i = 0; i < 100; ++i) at = whole.out.find('\n', at) + 1;
  EXPECT_EQ(r.out, whole.out.substr(0, at));
  EXPECT_EQ(r.err, "kestrove-names: cut.dll: Name 101 lies past the end of the file\n");
}

// A FIFO or a device is refused at once, without waiting for a writer, and
// the files around it are still listed.
TEST(KestroveNames, RefusesFifosAndDevicesWithoutWaiting) {
  TempDir dir;
  WriteModule(dir, "a.dll", {"A"});
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const CliRun r = Names(dir, {"a.dll", "fifo", "/dev/zero", "a.dll"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\na.dll:\nA\n\na.dll:\nA\n");
  EXPECT_EQ(r.err,
            "kestrove-names: fifo: Not a regular file\n"
            "kestrove-names: /dev/zero: Not a regular file\n");
}

// An empty name (its address lies in no section) prints an empty line; the
// sanitizer build runs this too.
// A name in no section is listed as the empty name the window shows, and
// reported as the damage it is.
TEST(KestroveNames, PrintsAnEmptyLineForANameInNoSection) {
  TempDir dir;
  PeModule m;
  m.names = {"First", "Lost", "Third"};
  m.nameRva = {{1, 0xFFFFFFF0}};
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"m.dll"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "First\n\nThird\n");
  EXPECT_EQ(r.err, "kestrove-names: m.dll: Name 2 lies in no section\n");
  // The same in the long listing and in JSON, whose "error" says it too.
  const CliRun longForm = Names(dir, {"-l", "m.dll"});
  EXPECT_EQ(longForm.status, 1);
  EXPECT_EQ(longForm.err, r.err);
  const CliRun json = Names(dir, {"--json", "m.dll"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"error\": \"Name 2 lies in no section\""), std::string::npos)
      << json.out;
  // --diff compares no name it cannot read: a module of that kind is
  // trouble (2), not a name removed (1) or no change (0).
  const CliRun diff = Names(dir, {"--diff", "m.dll", "m.dll"});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.out, "");
  EXPECT_EQ(diff.err, r.err);

  m.nameRva = {{0, 0xFFFFFFF0}, {2, 0xFFFFFFF0}};
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  EXPECT_EQ(Names(dir, {"m.dll"}).err,
            "kestrove-names: m.dll: 2 names lie in no section, the first being name 1\n");
}

// A reader that lets a non-blocking pipe fill up: the program waits for it
// and writes everything.
TEST(KestroveNames, WaitsForANonBlockingOutputToTakeMore) {
  TempDir dir;
  PeModule m;
  m.names = {"Kestrove_ExportedName"};
  m.sharedNameCount = 200'000;  // 4.4 MB of output, more than any pipe holds
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const std::string module = dir.File("m.dll");
    ::execl(KESTROVE_NAMES, "kestrove-names", module.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::usleep(200'000);  // the pipe fills while nobody reads
  std::size_t received = 0;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    received += static_cast<std::size_t>(n);
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(received, 200'000u * 22);
}

namespace {

// Output kept in memory; the first write (once the line buffer is full)
// cuts `victim` down to `keep` bytes, as another program could.
class CuttingMemory final : public kestrove::platform::IByteSink {
 public:
  bool Write(const void* data, std::size_t size) override {
    if (!victim.empty()) {
      EXPECT_EQ(::truncate(victim.c_str(), static_cast<off_t>(keep)), 0);
      victim.clear();
    }
    bytes.append(static_cast<const char*>(data), size);
    return true;
  }
  std::string victim;
  std::uint64_t keep = 0;
  std::string bytes;
};

}  // namespace

// A name longer than the output buffer whose file is cut short while it is
// copied: the fault is the reading's, said as a file cut short, and the
// next file is still listed.
TEST(KestroveNames, AHugeNameInAFileCutShortIsReportedAsSuch) {
  TempDir dir;
  PeModule m;
  m.names = {std::string(3 << 20, 'x')};
  m.namesLast = true;
  const auto pe = BuildPe(m);
  const std::string huge = dir.File("huge.dll");
  WriteBytes(huge, pe.bytes);
  WriteModule(dir, "good.dll", {"Good"});
  CuttingMemory out;
  out.victim = huge;
  out.keep = (pe.layout.nameTable + 4 + (2 << 20)) & ~std::uint64_t{4095};  // a page boundary
  std::FILE* err = std::tmpfile();
  const int status = kestrove::cli::RunKestroveNames({huge, dir.File("good.dll")}, out, err);
  std::rewind(err);
  char message[512] = {};
  ASSERT_NE(std::fgets(message, sizeof message, err), nullptr);
  std::fclose(err);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::string(message),
            "kestrove-names: " + huge + ": File was cut short while it was read, after 0 names\n");
  std::string tail(1, '\n');
  tail.append(dir.File("good.dll")).append(":\nGood\n");
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - tail.size()), tail);
}

// -l: position, ordinal, address or forwarder, name, a tab between; then
// the exports no name points to; -A puts the file first.
TEST(KestroveNames, LongListingShowsOrdinalsAddressesAndForwarders) {
  TempDir dir;
  PeModule m;
  m.names = {"Zed", "Alloc"};
  m.addresses = {0x1010, 0, 0, 0x1020, 0x3000};  // code, and data outside it
  m.ordinals = {3, 1};
  m.forwarders = {{1, "NTDLL.RtlAllocateHeap"}};
  m.base = 10;
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"-l", "m.dll"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1\t13\t0x00001020\tZed\tcode\n"
            "2\t11\t->NTDLL.RtlAllocateHeap\tAlloc\t-\n"
            "-\t10\t0x00001010\t\tcode\n"
            "-\t14\t0x00003000\t\tdata\n");
  // With -A the file is a field of its own: cut -f2 gives the position.
  const CliRun withFile = Names(dir, {"-lA", "m.dll"});
  EXPECT_EQ(withFile.out.rfind("m.dll:\t1\t13\t0x00001020\tZed\tcode\nm.dll:\t2\t11\t", 0), 0u);
  const CliRun names = Names(dir, {"-A", "m.dll", "m.dll"});
  EXPECT_EQ(names.out, "m.dll:Zed\nm.dll:Alloc\nm.dll:Zed\nm.dll:Alloc\n");
}

// -C: MSVC and Itanium names demangled; anything else as it is.
TEST(KestroveNames, DemanglesMsvcAndItaniumNames) {
  struct Case {
    const char* mangled;
    const char* shown;
  };
  const Case cases[] = {
      {"_Z3fooi", "foo(int)"},
      {"_ZNK1A1fEv", "A::f() const"},
      {"_ZN1AC2Ev", "A::A()"},
      {"_Z1fPKc", "f(char const*)"},
      {"_ZTV1A", "vtable for A"},
      {"_ZNSt8ios_base7failureB5cxx11C1EPKcRKSt10error_code",
       "std::ios_base::failure[abi:cxx11]::failure(char const*, std::error_code const&)"},
      {"_ZGTtNKSt11logic_error4whatEv", "transaction clone for std::logic_error::what() const"},
      {"?foo@@YAHH@Z", "int __cdecl foo(int)"},
      {"?f@A@@QAEXXZ", "public: void __thiscall A::f(void)"},
      {"?x@@3HA", "int x"},
      {"??0A@@QAE@XZ", "public: __thiscall A::A(void)"},
      // LLVM's text on every build (llvm-undname's), where Windows' own
      // demangler spaces and spells otherwise.
      {"?f@@YAXV?$vector@HV?$allocator@H@std@@@std@@@Z",
       "void __cdecl f(class std::vector<int, class std::allocator<int>>)"},
      {"?g@@YAXPEAH@Z", "void __cdecl g(int *)"},
      {"??Bios_base@std@@QEBAPEAXXZ",
       "public: void * __cdecl std::ios_base::operator void *(void) const"},
      {"??_Dios@@QAEXXZ", "public: void __thiscall ios::`vbase dtor'(void)"},
      {"?get@Box@@QBEPBDXZ", "public: char const * __thiscall Box::get(void) const"},
      {"plain", "plain"},
      {"?bogus", "?bogus"},
      {"_Zbogus", "_Zbogus"},
  };
  TempDir dir;
  PeModule m;
  std::string expected, expectedLong;
  for (const Case& c : cases) {
    m.names.push_back(c.mangled);
    expected.append(c.shown).append("\n");
  }
  WriteBytes(dir.File("cpp.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"-C", "cpp.dll"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  const CliRun longForm = Names(dir, {"-lC", "cpp.dll"});
  EXPECT_EQ(longForm.out.rfind("1\t1\t0x00001000\tfoo(int)\tcode\n", 0), 0u);
}

// -C gives exactly llvm-undname's text for every MSVC name of Wine's C++
// runtimes, both architectures; a name it declines is printed as stored.
TEST(KestroveNames, DemanglesMsvcNamesAsLlvmUndnameDoes) {
  const std::string undname = "/usr/bin/llvm-undname";
  if (!std::filesystem::exists(undname)) GTEST_SKIP() << "no " << undname << " (llvm)";
  std::size_t compared = 0;
  for (const char* dll : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/msvcp140.dll",
                          "/usr/lib/i386-linux-gnu/wine/i386-windows/msvcp140.dll",
                          "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/msvcr120.dll"}) {
    if (!std::filesystem::exists(dll)) continue;
    SCOPED_TRACE(dll);
    TempDir dir;
    const std::string names = Names(dir, {dll}).out;
    const std::string shown = Names(dir, {"-C", dll}).out;
    std::istringstream n(names), s(shown);
    std::vector<std::pair<std::string, std::string>> msvc;
    std::string input;
    for (std::string name, text; std::getline(n, name) && std::getline(s, text);) {
      if (!name.empty() && name[0] == '?') {
        msvc.emplace_back(name, text);
        input += name + "\n";
      }
    }
    WriteBytes(dir.File("names"), input);
    ASSERT_EQ(std::system(("cd '" + dir.Path().string() + "' && " + undname +
                           " <names >undname.out 2>/dev/null")
                              .c_str()),
              0);
    // llvm-undname writes each name, its text when it demangles, and an
    // empty line.
    std::istringstream u(ReadWholeFile(dir.File("undname.out")));
    std::size_t differ = 0;
    for (const auto& [name, text] : msvc) {
      std::string echoed, demangled, blank;
      std::getline(u, echoed);
      std::getline(u, demangled);
      if (!demangled.empty()) std::getline(u, blank);
      const std::string expected = demangled.empty() ? name : demangled;
      if (text != expected && ++differ <= 5) {
        ADD_FAILURE() << name << "\n  ours: " << text << "\n  llvm: " << expected;
      }
    }
    EXPECT_EQ(differ, 0u) << "of " << msvc.size();
    compared += msvc.size();
  }
  if (compared == 0) GTEST_SKIP() << "no Wine C++ runtime here (wine64)";
}

// Names nested past what a demangler can take on its stack are printed as
// stored, and the files after them are still listed: a module is untrusted
// input. Nested well within bounds, they still demangle.
TEST(KestroveNames, PrintsNamesTooDeepToDemangleAsStored) {
  const auto repeat = [](const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string deepItanium = "_Z1f" + std::string(100000, 'P') + "i";
  const std::string deepMicrosoft = "?x@@3" + repeat("PA", 60000) + "HA";
  const std::string deepTemplate =
      "?x@@3" + repeat("V?$a@", 30000) + "H" + repeat("@@", 30000) + "A";
  TempDir dir;
  WriteModule(dir, "deep.dll", {deepItanium, deepMicrosoft, deepTemplate, "_Z3fooi"});
  WriteModule(dir, "next.dll", {"_Z1f" + std::string(50, 'P') + "i", "?x@@3PAPAHA"});
  const CliRun r = Names(dir, {"-C", "deep.dll", "next.dll"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string expected = "\ndeep.dll:\n" + deepItanium + "\n" + deepMicrosoft + "\n" +
                               deepTemplate + "\nfoo(int)\n\nnext.dll:\nf(int" +
                               std::string(50, '*') + ")\nint **x\n";
  EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, ending "
                                 << r.out.substr(r.out.size() - 80);
}

// -r over folders it cannot read: each is said, as grep -r says it, the
// exit status is 1 and everything readable is listed, with as few file
// descriptors as a walk of any depth needs.
TEST(KestroveNames, RecursiveSaysWhichFoldersItCannotRead) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  std::filesystem::create_directories(dir.File("tree/open"));
  std::filesystem::create_directories(dir.File("tree/shut/inside"));
  std::filesystem::create_directories(dir.File("alone"));
  WriteModule(dir, "tree/open/a.dll", {"A"});
  WriteModule(dir, "tree/shut/inside/b.dll", {"B"});
  ::chmod(dir.File("tree/shut").c_str(), 0);
  ::chmod(dir.File("alone").c_str(), 0);
  // Root reads every folder: the program runs as an ordinary user then.
  const std::string asUser =
      ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const CliRun r = Names(dir, {"-A", "-r", "tree", "alone"}, asUser);
  ::chmod(dir.File("tree/shut").c_str(), 0755);
  ::chmod(dir.File("alone").c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "tree/open/a.dll:A\n");
  EXPECT_EQ(r.err,
            "kestrove-names: tree/shut: Permission denied\n"
            "kestrove-names: alone: Permission denied\n");

  // Forty folders deep, with eight descriptors to spare.
  std::string deep = "deep";
  for (int i = 0; i < 40; ++i) deep += "/d";
  std::filesystem::create_directories(dir.File(deep));
  WriteModule(dir, deep + "/c.dll", {"C"});
  WriteModule(dir, "deep/d/e.dll", {"E"});
  const CliRun limited = Names(dir, {"-r", "deep"}, "prlimit --nofile=8:8 ");
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.out, "\n" + deep + "/c.dll:\nC\n\ndeep/d/e.dll:\nE\n");
}

// -r: every module under a folder, in byte order of the paths; files that
// are no modules are passed over in silence there, but not when named.
TEST(KestroveNames, RecursiveListsEveryModuleUnderAFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("tree/sub/deeper"));
  WriteModule(dir, "tree/b.dll", {"B"});
  WriteModule(dir, "tree/a.exe", {"A"});
  WriteModule(dir, "tree/sub/deeper/c", {"C"});
  WriteBytes(dir.File("tree/notes.txt"), std::string(100, 'n'));
  WriteBytes(dir.File("tree/sub/empty"), std::string());
  std::filesystem::create_directory_symlink("..", dir.File("tree/sub/loop"));
  const CliRun r = Names(dir, {"-rA", "tree", "tree/notes.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "tree/a.exe:A\ntree/b.dll:B\ntree/sub/deeper/c:C\n");
  EXPECT_EQ(r.err, "kestrove-names: tree/notes.txt: Not a PE/COFF module\n");
  // Without -r a directory is named as coreutils name it, and the files
  // after it are still listed.
  const CliRun plain = Names(dir, {"tree", "tree/b.dll"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "kestrove-names: tree: Is a directory\n");
  EXPECT_EQ(plain.out, "\ntree/b.dll:\nB\n");
}

// On a terminal, control bytes in names show escaped (as ls -b shows
// them), so a module cannot drive the terminal; piped, the bytes are as
// stored.
TEST(KestroveNames, EscapesControlBytesOnlyOnATerminal) {
  TempDir dir;
  WriteModule(
      dir, "esc.dll",
      {"esc\x1B]0;title\x07", "tab\there", "back\\slash", "c1\xC2\x9B", "caf\xC3\xA9", "bad\xE9"});
  // script(1) gives the program a terminal; its own output is the
  // terminal's, with CR LF line ends.
  const std::string command = "cd '" + dir.Path().string() + "' && script -qec \"" +
                              std::string(KESTROVE_NAMES) + " esc.dll\" /dev/null >tty.out";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("tty.out")),
            "esc\\033]0;title\\a\r\n"
            "tab\\there\r\n"
            "back\\\\slash\r\n"
            "c1\\302\\233\r\n"
            "caf\xC3\xA9\r\n"
            "bad\\351\r\n");
  const CliRun piped = Names(dir, {"esc.dll"});
  EXPECT_EQ(piped.out,
            "esc\x1B]0;title\x07\ntab\there\nback\\slash\nc1\xC2\x9B\ncaf\xC3\xA9\nbad\xE9\n");
}

// Paths and messages on a terminal are escaped as names are: a folder of
// modules listed with -r, -A's field, the headers of several files, every
// message on standard error, and --def's quoted names (C1 controls are
// valid UTF-8). Piped, they are bytes as given.
TEST(KestroveNames, EscapesPathsAndMessagesOnATerminal) {
  TempDir dir;
  const std::string evil = "f\x1B[31mx";
  std::filesystem::create_directory(dir.File("tree"));
  WriteModule(dir, "tree/" + evil + ".dll", {"One"});
  WriteModule(dir, "tree/b.dll", {"Two"});
  WriteModule(dir, "c1.dll", {"c1\xC2\x9B"});
  const auto onTerminal = [&](const std::string& args) {
    const std::string command = "cd '" + dir.Path().string() + "' && script -qec \"" +
                                std::string(KESTROVE_NAMES) + " " + args + "\" /dev/null >tty.out";
    if (std::system(command.c_str()) == -1) return std::string("no shell");
    return ReadWholeFile(dir.File("tty.out"));
  };
  EXPECT_EQ(onTerminal("-A -r tree"), "tree/b.dll:Two\r\ntree/f\\033[31mx.dll:One\r\n");
  EXPECT_EQ(onTerminal("-r tree"),
            "\r\ntree/b.dll:\r\nTwo\r\n\r\ntree/f\\033[31mx.dll:\r\nOne\r\n");
  EXPECT_EQ(onTerminal("-Al tree/*.dll"),
            "tree/b.dll:\t1\t1\t0x00001000\tTwo\tcode\r\n"
            "tree/f\\033[31mx.dll:\t1\t1\t0x00001000\tOne\tcode\r\n");
  EXPECT_EQ(onTerminal("'missing\x1B[2J.dll'"),
            "kestrove-names: missing\\033[2J.dll: No such file or directory\r\n");
  EXPECT_EQ(onTerminal("--diff 'a\x1B[2J.dll' c1.dll"),
            "kestrove-names: a\\033[2J.dll: No such file or directory\r\n");
  EXPECT_EQ(onTerminal("'--bogus\x1B[2J'"),
            "kestrove-names: unrecognized option '--bogus\\033[2J'\r\n"
            "Try 'kestrove-names --help'.\r\n");
  EXPECT_NE(onTerminal("--def c1.dll").find("    \"c1\\302\\233\" @1\r\n"), std::string::npos);

  const CliRun piped = Names(dir, {"-A", "-r", "tree"});
  EXPECT_EQ(piped.out, "tree/b.dll:Two\ntree/" + evil + ".dll:One\n");
  EXPECT_EQ(Names(dir, {"missing\x1B[2J.dll"}).err,
            "kestrove-names: missing\x1B[2J.dll: No such file or directory\n");
  EXPECT_NE(Names(dir, {"--def", "c1.dll"}).out.find("    \"c1\xC2\x9B\" @1\n"), std::string::npos);
}

namespace {

// Hands each export on to a real output, but cuts the module file short
// first when the `at`th export comes: the output then copies that export's
// name from pages the file no longer has, and the fault abandons it
// half-written.
class CutShortAt final : public kestrove::IExportSink {
 public:
  CutShortAt(kestrove::cli::Output& out, std::string path, int at)
      : out_(out), path_(std::move(path)), at_(at) {}
  bool Begin(const kestrove::ExportDirectoryFacts* d) override { return out_.Begin(d); }
  bool Export(const kestrove::ExportEntry& e) override {
    if (++seen_ == at_ && ::truncate(path_.c_str(), 4096) != 0) return false;
    return out_.Export(e);
  }
  bool WantsArgumentBytes() const override { return out_.WantsArgumentBytes(); }
  bool WantsRepeatedNames() const override { return out_.WantsRepeatedNames(); }

 private:
  kestrove::cli::Output& out_;
  std::string path_;
  int at_;
  int seen_ = 0;
};

}  // namespace

// A module cut short by another process while its exports are written:
// every output still ends on a whole record, then says so. JSON parses
// (jq), -l has five fields a line (awk), and dlltool reads the .def.
TEST(KestroveNames, AModuleCutShortMidRecordLeavesWholeRecords) {
  struct Case {
    const char* what;
    kestrove::cli::Options options;
    std::string check;  // a shell command run on the output in "out"
  };
  kestrove::cli::Options json, longListing, def;
  json.format = kestrove::cli::Format::Json;
  longListing.format = kestrove::cli::Format::Long;
  def.format = kestrove::cli::Format::Def;
  const Case cases[] = {
      {"--json", json,
       "jq -e '.files[0].error | test(\"cut short\")' out >/dev/null && "
       "jq -e '.files[0].exports | length == 999' out >/dev/null"},
      {"-l", longListing, "awk -F'\\t' 'NF != 5 { exit 1 }' out && test \"$(wc -l <out)\" = 999"},
      {"--def", def,
       "! grep -v -E '^(; |LIBRARY |EXPORTS$|    Name[0-9]+ @[0-9]+$)' out && "
       "TMPDIR=. x86_64-w64-mingw32-dlltool -d out -l out.a && "
       "test \"$(grep -c '^    Name' out)\" = 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PeModule m;
    m.pe32plus = true;
    for (int i = 0; i < 20000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Name%027d", i);
      m.names.emplace_back(name);
    }
    const std::string path = dir.File("m.dll");
    WriteBytes(path, BuildPe(m).bytes);
    kestrove::platform::StringSink bytes;
    kestrove::platform::LineWriter lines(bytes, "\n");
    const std::unique_ptr<kestrove::cli::Output> output =
        kestrove::cli::MakeOutput(lines, c.options);
    output->StartDocument();
    output->StartFile(path, false);
    CutShortAt cut(*output, path, 1000);
    const kestrove::ReadReport report = kestrove::ReadExports(path, cut);
    EXPECT_EQ(report.outcome, kestrove::ReadOutcome::FileShrank);
    output->EndFile(kestrove::DescribeDamage(report));
    output->EndDocument();
    ASSERT_TRUE(lines.Flush());
    WriteBytes(dir.File("out"), bytes.bytes);
    const std::string cd = "cd '" + dir.Path().string() + "' && ";
    EXPECT_EQ(std::system((cd + "{ " + c.check + "; }").c_str()), 0)
        << bytes.bytes.substr(0, 300) << "\n...\n"
        << bytes.bytes.substr(bytes.bytes.size() > 300 ? bytes.bytes.size() - 300 : 0);
  }
}

// The numbers, written without printf, read back by the programs that
// read them: ordinals at every width up to past 32 bits (a base near the
// top), as awk reads -l's fields and jq reads --json's.
TEST(KestroveNames, NumbersAtEveryWidthReadBackByAwkAndJq) {
  TempDir dir;
  const std::uint32_t bases[] = {1, 9, 99, 999999, 4294967290u};
  for (const std::uint32_t base : bases) {
    PeModule m;
    m.names = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    m.base = base;
    WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
    std::string expected;
    for (std::uint64_t i = 0; i < m.names.size(); ++i) {
      expected += std::to_string(i + 1) + " " + std::to_string(std::uint64_t{base} + i) + "\n";
    }
    const CliRun awk = Names(dir, {"-l", "m.dll"});
    WriteBytes(dir.File("l.txt"), awk.out);
    const CliRun json = Names(dir, {"--json", "m.dll"});
    WriteBytes(dir.File("j.json"), json.out);
    const std::string cd = "cd '" + dir.Path().string() + "' && ";
    ASSERT_EQ(std::system((cd + "awk -F'\\t' '{print $1, $2}' l.txt >awk.txt").c_str()), 0);
    ASSERT_EQ(std::system((cd + "jq -r '.files[0].exports[] | \"\\(.position) \\(.ordinal)\"' "
                                "j.json >jq.txt")
                              .c_str()),
              0);
    EXPECT_EQ(ReadWholeFile(dir.File("awk.txt")), expected) << base;
    EXPECT_EQ(ReadWholeFile(dir.File("jq.txt")), expected) << base;
  }
}

// A table long enough for the reader to let go of the pages it has passed,
// whose last names repeat two far behind: the repeats are still found,
// the earlier names being read again from the file.
TEST(KestroveNames, RepeatsFarBehindAreFoundAfterTheReaderLetGoOfThem) {
  TempDir dir;
  PeModule m;
  m.namesLast = true;
  m.names = kestrove::testing::BenchmarkNames(140'000);
  const std::string early = m.names[5], middle = m.names[70'000];
  m.names.push_back(early);
  m.names.push_back(middle);
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  const CliRun def = Names(dir, {"--def", "m.dll"});
  EXPECT_EQ(def.status, 0) << def.err;
  for (const std::string& name : {early, middle}) {
    const std::size_t at = def.out.find("    ; " + name + " @");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_EQ(def.out.compare(def.out.find(':', at), 26, ": the name again, left out"), 0)
        << def.out.substr(at, 80);
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(def.out.begin(), def.out.end(), '\n')),
            3 + 140'002u)
      << def.out.substr(0, 200);
}
