#include "Names.h"

#include <cstring>

#ifndef KESTROVE_VERSION
#define KESTROVE_VERSION "0"
#endif

namespace kestrove::cli {

namespace {

const char kProgram[] = "kestrove-names";

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTION]... FILE...\n"
               "Print the names each Windows PE/COFF module FILE exports (DLL, EXE, OCX,\n"
               "BPL...), in the order of its export name table, one name a line, bytes\n"
               "as stored.\n"
               "\n"
               "With more than one FILE, each file's names follow an empty line and a\n"
               "line \"FILE:\". A FILE named \"-\" is a file of that name, not standard\n"
               "input.\n"
               "\n"
               "  -h, --help     show this help and exit\n"
               "  -V, --version  show the version and exit\n"
               "  --             treat every later argument as a FILE\n"
               "\n"
               "Exit status: 0 when every FILE was read in full, 1 when any could not be\n"
               "read or had a damaged export table, 2 for a usage error.\n",
               kProgram);
}

}  // namespace

bool TNamesOutput::Begin(std::size_t) {
  if (header_.empty()) return true;
  const bool ok = lines_.Text(header_);
  header_.clear();
  return ok;
}

bool TNamesOutput::Name(std::string_view name, std::size_t readable) {
  return lines_.Line(name, readable);
}

int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out,
                     std::FILE* err, int (*outError)()) {
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      Usage(stdout);
      return 0;
    } else if (options && (arg == "-V" || arg == "--version")) {
      std::printf("%s %s\n", kProgram, KESTROVE_VERSION);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(err, "%s: unknown option '%s'\nTry '%s --help'.\n", kProgram, arg.c_str(),
                   kProgram);
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(err, "%s: no FILE given\nTry '%s --help'.\n", kProgram, kProgram);
    return 2;
  }

  platform::LineWriter lines(out, "\n");
  TNamesOutput names(lines);
  int status = 0;
  for (const std::string& file : files) {
    if (files.size() > 1) names.SetHeader("\n" + file + ":\n");
    const ReadReport report = ReadExportNameTable(file, names);
    if (lines.Failed()) break;
    if (report.FellShort()) {
      lines.Flush();  // keeps standard output and error in order on a terminal
      std::fprintf(err, "%s: %s: %s\n", kProgram, file.c_str(), DescribeReport(report).c_str());
      status = 1;
    }
  }
  if (!lines.Flush()) {
    const int code = outError != nullptr ? outError() : 0;
    std::fprintf(err, "%s: standard output: %s\n", kProgram,
                 code != 0 ? std::strerror(code) : "write error");
    return 1;
  }
  return status;
}

}  // namespace kestrove::cli
