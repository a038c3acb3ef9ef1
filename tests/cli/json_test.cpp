// --json and --json-lines, read back by jq, node and Python.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/CliTesting.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

using namespace kestrove::testing;

// --json, parsed back with Python's json module: the same exports as -l,
// names recovered byte for byte (control bytes and bytes that are no UTF-8
// included), and each file's error.
TEST(KestroveNames, JsonParsesBackToTheLongListing) {
  TempDir dir;
  PeModule odd;
  odd.names = {"caf\xE9",    "line\nbreak",           "tab\there", "quote\"back\\",
               "ok\xC3\xA9", "surrogate\xED\xA0\x80", "del\x7F"};
  WriteBytes(dir.File("odd.dll"), BuildPe(odd).bytes);
  PeModule fwd;
  fwd.names = {"Alloc"};
  fwd.addresses = {0, 0x1000};
  fwd.forwarders = {{0, "NTDLL.Rtl\xE9"}};
  WriteBytes(dir.File("fwd.dll"), BuildPe(fwd).bytes);
  PeModule cut;
  cut.names = {"A", "B"};
  cut.namesLast = true;
  auto cutBytes = BuildPe(cut);
  cutBytes.bytes.resize(cutBytes.bytes.size() - 1);  // the last name's NUL
  WriteBytes(dir.File("cut.dll"), cutBytes.bytes);
  const std::vector<std::string> files = {"odd.dll", "fwd.dll", "cut.dll", "missing.dll",
                                          "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/libgomp-1.dll"};

  std::vector<std::string> longArgs = {"-lA"};
  longArgs.insert(longArgs.end(), files.begin(), files.end());
  const CliRun listing = Names(dir, longArgs);
  std::vector<std::string> jsonArgs = {"--json"};
  jsonArgs.insert(jsonArgs.end(), files.begin(), files.end());
  const CliRun json = Names(dir, jsonArgs);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, listing.err);
  WriteBytes(dir.File("doc.json"), json.out);
  WriteBytes(dir.File("render.py"), std::string(R"(import json, sys
import base64
doc = json.load(open(sys.argv[1], encoding="utf-8"))
out = sys.stdout.buffer
b = lambda s: base64.b64decode(s["bytes"]) if isinstance(s, dict) else s.encode("utf-8")
for f in doc["files"]:
    for e in f["exports"]:
        pos = "-" if e["position"] is None else str(e["position"])
        where = b"->" + b(e["forwarder"]) if e["forwarder"] is not None else b"0x%08x" % e["address"]
        kind = b"-" if e["code"] is None else b"code" if e["code"] else b"data"
        out.write(b(f["path"]) + b":\t" + pos.encode() + b"\t" + str(e["ordinal"]).encode() + b"\t" + where + b"\t" + b(e["name"]) + b"\t" + kind + b"\n")
    sys.stderr.write("%s %s %s\n" % (f["path"], f["base"], f["error"]))
)"));
  const std::string command =
      "cd '" + dir.Path().string() + "' && python3 render.py doc.json >rendered 2>errors";
  ASSERT_EQ(std::system(command.c_str()), 0) << json.out.substr(0, 2000);
  EXPECT_EQ(ReadWholeFile(dir.File("rendered")), listing.out);
  EXPECT_EQ(ReadWholeFile(dir.File("errors")),
            "odd.dll 1 None\n"
            "fwd.dll 1 None\n"
            "cut.dll 1 Name 2 runs to the end of the file without a terminating NUL\n"
            "missing.dll None No such file or directory\n"
            "/usr/lib/gcc/x86_64-w64-mingw32/12-win32/libgomp-1.dll 1 None\n");
}

// --json keeps every name byte for byte through the parsers scripts use:
// text for UTF-8, {"bytes": BASE64} for anything else, which jq and
// JSON.parse keep where they would turn a lone surrogate into U+FFFD.
TEST(KestroveNames, JsonNamesRoundTripThroughJqAndNode) {
  TempDir dir;
  const std::vector<std::string> names = {
      "plain",       "caf\xE9",     "ok\xC3\xA9",    "surrogate\xED\xA0\x80",
      "line\nbreak", "esc\x1B[31m", "quote\"back\\", "del\x7F",
      "\xFF\xFE",    "c1\xC2\x9B"};
  WriteModule(dir, "odd.dll", names);
  std::string expected;
  for (const std::string& n : names) {
    for (const char c : n) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      expected += hex;
    }
    expected += "\n";
  }
  const CliRun json = Names(dir, {"--json", "odd.dll"});
  ASSERT_EQ(json.status, 0) << json.err;
  WriteBytes(dir.File("doc.json"), json.out);
  WriteBytes(dir.File("names.js"), std::string(R"(
const doc = JSON.parse(require("fs").readFileSync(process.argv[2], "utf8"));
for (const e of doc.files[0].exports) {
  const bytes = typeof e.name === "string" ? Buffer.from(e.name, "utf8") : Buffer.from(e.name.bytes, "base64");
  process.stdout.write(bytes.toString("hex") + "\n");
}
)"));
  const std::string cd = "cd '" + dir.Path().string() + "' && ";
  ASSERT_EQ(std::system((cd + "node names.js doc.json >node.out").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("node.out")), expected);
  // jq: each name as base64 of its bytes (a string's UTF-8, or the bytes
  // as given), decoded outside jq.
  ASSERT_EQ(std::system((cd + "jq -r '.files[0].exports[].name | if type == \"object\" then "
                              ".bytes else @base64 end' doc.json | while read -r b; do "
                              "printf %s \"$b\" | base64 -d | od -An -v -tx1 | tr -d ' \\n'; "
                              "echo; done >jq.out")
                            .c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(dir.File("jq.out")), expected);
  EXPECT_EQ(json.out.find("\\udc"), std::string::npos);  // no lone surrogates
  // No control character reaches a terminal that shows the JSON: C0, DEL
  // and C1 (U+0080-U+009F) are all written as \u00XX.
  for (std::size_t i = 0; i < json.out.size(); ++i) {
    const auto c = static_cast<unsigned char>(json.out[i]);
    const bool c1 =
        c == 0xC2 && i + 1 < json.out.size() && static_cast<unsigned char>(json.out[i + 1]) <= 0x9F;
    EXPECT_TRUE((c >= 0x20 || c == '\n') && c != 0x7F && !c1) << "a raw control at " << i;
  }
}

// The export directory's own facts, and code or data for each export.
TEST(KestroveNames, JsonGivesTheDirectorysFactsAndCodeOrData) {
  TempDir dir;
  PeModule m;
  m.names = {"Function", "Variable"};
  m.addresses = {0x1000, 0x3000};
  m.base = 5;
  WriteBytes(dir.File("m.dll"), BuildPe(m).bytes);
  const CliRun r = Names(dir, {"--json", "m.dll"});
  ASSERT_EQ(r.status, 0) << r.err;
  WriteBytes(dir.File("doc.json"), r.out);
  const std::string cd = "cd '" + dir.Path().string() + "' && ";
  ASSERT_EQ(std::system((cd + "jq -c '.files[0] | [.directory.base, .directory.functions, "
                              ".directory.names, (.directory | has(\"timeDateStamp\", "
                              "\"majorVersion\", \"minorVersion\", \"name\")), "
                              "[.exports[] | [.name, .code]]]' doc.json >facts")
                            .c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(dir.File("facts")),
            "[5,2,2,true,true,true,true,[[\"Function\",true],[\"Variable\",false]]]\n");
}

// --json-lines: one line a file holding the object --json gives in its
// "files", so that runs over parts of a corpus concatenate into input jq
// and node read; and how each reading ended, as data beside the sentence.
TEST(KestroveNames, JsonLinesOfShardsConcatenateAndSayHowEachReadingEnded) {
  TempDir dir;
  WriteModule(dir, "a.dll", {"One", "Two"});
  WriteModule(dir, "b.dll", {"Three"});
  PeModule lost;
  lost.names = {"First", "Lost"};
  lost.nameRva = {{1, 0xFFFFFFF0}};
  WriteBytes(dir.File("lost.dll"), BuildPe(lost).bytes);
  PeModule cut;
  cut.names = {"A", "B", "C"};
  kestrove::testing::PeBytes cutBytes = BuildPe(cut);
  cutBytes.bytes.resize(static_cast<std::size_t>(cutBytes.layout.nameTable) +
                        6);  // the table runs past the end
  WriteBytes(dir.File("cut.dll"), cutBytes.bytes);
  WriteBytes(dir.File("notes.txt"), "not a module");

  // Two shards, as two hosts would run them, and the whole.
  const CliRun first = Names(dir, {"--json-lines", "a.dll", "lost.dll"});
  const CliRun second =
      Names(dir, {"--json-lines", "b.dll", "cut.dll", "notes.txt", "missing.dll"});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2);
  WriteBytes(dir.File("all.jsonl"), first.out + second.out);
  const CliRun whole =
      Names(dir, {"--json", "a.dll", "lost.dll", "b.dll", "cut.dll", "notes.txt", "missing.dll"});
  WriteBytes(dir.File("all.json"), whole.out);
  const std::string cd = "cd '" + dir.Path().string() + "' && ";
  // The same objects as --json's, in the same order.
  ASSERT_EQ(std::system((cd + "jq -c . all.jsonl >lines.out && jq -c '.files[]' all.json "
                              ">files.out && cmp lines.out files.out")
                            .c_str()),
            0)
      << first.out << second.out;
  // A reduce over the shards: which modules export "Three", and how many
  // readings ended in each way.
  ASSERT_EQ(std::system((cd + "jq -r 'select(any(.exports[]; .name == \"Three\")) | .path' "
                              "all.jsonl >who.out")
                            .c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(dir.File("who.out")), "b.dll\n");
  ASSERT_EQ(std::system((cd + "jq -s -c 'map(.failure | if . == null then \"ok\" else "
                              "[.ending, .part, .damage, .image, .namesInNoSection] end)' "
                              "all.jsonl >failures.out")
                            .c_str()),
            0);
  EXPECT_EQ(ReadWholeFile(dir.File("failures.out")),
            "[\"ok\",[\"complete\",null,null,null,1],\"ok\",[\"damaged\",\"nameTable\","
            "\"cutShort\",null,0],[\"notModule\",null,null,\"tooSmall\",0],[\"notModule\",null,"
            "null,\"noSuchFile\",0]]\n");
  WriteBytes(
      dir.File("count.js"),
      "const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\\n');\n"
      "console.log(lines.filter(l => l).map(l => JSON.parse(l).exports.length).join(' '));\n");
  ASSERT_EQ(std::system((cd + "node count.js all.jsonl >node.out").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("node.out")), "2 2 1 1 0 0\n");
}
