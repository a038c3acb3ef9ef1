#include "cli/Names.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "KestroveVersion.h"
#include "cli/Demangle.h"
#include "platform/Utf8.h"
#ifdef _WIN32
#include "platform/WinText.h"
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
               "  -l, --long             every export, one a line, in four fields separated\n"
               "                         by a tab: position in the name table (\"-\" for an\n"
               "                         export no name points to), ordinal, address as\n"
               "                         0x%%08x or \"->\" and the forwarder, name\n"
               "      --json             every export of every FILE as one JSON document\n"
               "  -C, --demangle         show C++ names (MSVC and Itanium) demangled\n"
               "  -A, --print-file-name  begin each line with \"FILE:\"\n"
               "  -r, --recursive        list every module under a directory FILE,\n"
               "                         skipping files that are not modules\n"
               "  -h, --help             show this help and exit\n"
               "  -V, --version          show the version and exit\n"
               "  --                     treat every later argument as a FILE\n"
               "\n"
               "With more than one FILE and without -A, each file's names follow an empty\n"
               "line and a line \"FILE:\". A FILE named \"-\" is a file of that name, not\n"
               "standard input. Names are printed as stored, control bytes included; the\n"
               "JSON strings escape them.\n"
               "\n"
               "Exit status: 0 when every FILE was read in full, 1 when any could not be\n"
               "read or had a damaged export table, 2 for a usage error.\n",
               kProgram);
}

// A module file to read, and whether a directory walk found it.
struct Target {
  std::string path;
  bool walked = false;
};

// Writes `value` in decimal at `p`; gives the end.
char* Decimal(char* p, std::uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 20);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Files that a walk passes over without a word: they are no modules.
bool NoModule(const ReadReport& report) {
  if (report.outcome != ReadOutcome::NotModule) return false;
  switch (report.imageError) {
    case platform::ImageError::NotRegularFile:
    case platform::ImageError::Empty:
    case platform::ImageError::TooSmall:
    case platform::ImageError::NotModule:
      return true;
    default:
      return false;
  }
}

// Paths are UTF-8 text here. On Windows they are handed to std::filesystem
// wide: narrow, it would read them in the ANSI code page.
std::filesystem::path FromUtf8(const std::string& text) {
#ifdef _WIN32
  return std::filesystem::path(kestrove::platform::WidePath(text));
#else
  return std::filesystem::path(text);
#endif
}

std::string ToUtf8(const std::filesystem::path& path) {
#ifdef _WIN32
  return kestrove::platform::Utf8(path.native());
#else
  return path.native();
#endif
}

// Every regular file under `folder`, in byte order of their paths; links
// to folders are not followed, so a walk cannot loop. Each folder is read
// whole and closed before the next is opened, so a walk of any depth needs
// one descriptor, and the folders wait on a list rather than the stack. A
// folder that cannot be read is handed to `complain` and passed over, as
// grep -r does.
template <typename Complain>
void Walk(const std::string& folder, std::vector<Target>& targets, Complain complain) {
  std::vector<std::string> found;
  std::vector<std::filesystem::path> folders{FromUtf8(folder)};
  while (!folders.empty()) {
    const std::filesystem::path at = std::move(folders.back());
    folders.pop_back();
    std::vector<std::filesystem::path> inside;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (it->is_symlink(ignored) || !it->is_directory(ignored)) {
        if (it->is_regular_file(ignored)) found.push_back(ToUtf8(it->path()));
      } else {
        inside.push_back(it->path());
      }
    }
    if (ec) complain(ToUtf8(at), ec.message());
    folders.insert(folders.end(), inside.begin(), inside.end());
  }
  std::sort(found.begin(), found.end());
  for (std::string& path : found) targets.push_back({std::move(path), true});
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(FromUtf8(path), ec);
}

}  // namespace

// ---------------------------------------------------------------------------
// TNamesOutput

void TNamesOutput::StartFile(const std::string& path, bool header) {
  path_ = path;
  header_.clear();
  if (header) header_.append("\n").append(path).append(":\n");
  began_ = false;
  firstEntry_ = true;
}

bool TNamesOutput::StartDocument() { return lines_.Text("{\"files\": ["); }

bool TNamesOutput::EndDocument() { return lines_.Line(firstFile_ ? "]}" : "\n]}"); }

bool TNamesOutput::Header() {
  if (options_.json) {
    lines_.Text(firstFile_ ? "\n{\"path\": " : ",\n{\"path\": ");
    firstFile_ = false;
    return JsonString(path_);
  }
  if (header_.empty()) return true;
  const bool ok = lines_.Text(header_);
  header_.clear();
  return ok;
}

bool TNamesOutput::EndFile(const std::string& error) {
  if (!options_.json) return !lines_.Failed();
  if (!began_) {
    Header();
    lines_.Text(", \"base\": null, \"exports\": [");
  }
  lines_.Text(firstEntry_ ? "], \"error\": " : "\n], \"error\": ");
  if (error.empty()) return lines_.Text("null}");
  return JsonString(error) && lines_.Text("}");
}

bool TNamesOutput::Prefix() {
  if (!options_.fileNames) return true;
  return lines_.Text(path_) && lines_.Text(":");
}

std::string_view TNamesOutput::Shown(std::string_view name) {
  if (!options_.demangle) return name;
  scratch_.assign(name);  // the demangler never reads the mapped file
  return Demangle(scratch_, shown_) ? std::string_view(shown_) : std::string_view(scratch_);
}

bool TNamesOutput::Begin(std::size_t, std::uint64_t) {
  began_ = true;
  return Header();
}

bool TNamesOutput::Name(std::string_view name, std::size_t readable) {
  if (plain_) return lines_.Line(name, readable);
  if (options_.fileNames && !Prefix()) return false;
  if (options_.demangle) return lines_.Line(Shown(name));
  return lines_.Line(name, readable);
}

bool TNamesOutput::Begin(std::optional<std::uint32_t> base) {
  began_ = true;
  if (!Header()) return false;
  if (!options_.json) return true;
  char text[48];
  if (base) {
    std::snprintf(text, sizeof text, ", \"base\": %" PRIu32 ", \"exports\": [", *base);
  } else {
    std::snprintf(text, sizeof text, ", \"base\": null, \"exports\": [");
  }
  return lines_.Text(text);
}

bool TNamesOutput::Export(const ExportEntry& e) {
  char number[64];
  if (options_.json) {
    lines_.Text(firstEntry_ ? "\n{\"position\": " : ",\n{\"position\": ");
    firstEntry_ = false;
    if (e.position != 0) {
      std::snprintf(number, sizeof number, "%" PRIu32, e.position);
    } else {
      std::snprintf(number, sizeof number, "null");
    }
    lines_.Text(number);
    std::snprintf(number, sizeof number, ", \"ordinal\": %" PRIu64 ", \"address\": ", e.ordinal);
    lines_.Text(number);
    if (e.forwarded) {
      lines_.Text("null, \"forwarder\": ");
      JsonString(e.forwarder);
    } else {
      std::snprintf(number, sizeof number, "%" PRIu32 ", \"forwarder\": null", e.address);
      lines_.Text(number);
    }
    lines_.Text(", \"name\": ");
    JsonString(e.name);
    if (options_.demangle) {
      lines_.Text(", \"demangled\": ");
      JsonString(Shown(e.name));
    }
    return lines_.Text("}");
  }
  // The fields as text without printf, which costs more than the reading.
  Prefix();
  char line[96];  // more than the longest fields
  char* p = line;
  if (e.position != 0) {
    p = Decimal(p, e.position);
  } else {
    *p++ = '-';
  }
  *p++ = '\t';
  p = Decimal(p, e.ordinal);
  *p++ = '\t';
  if (e.forwarded) {
    *p++ = '-';
    *p++ = '>';
    lines_.Text({line, static_cast<std::size_t>(p - line)});
    lines_.Text(e.forwarder);
    lines_.Text("\t");
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '0';
    *p++ = 'x';
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kHex[(e.address >> shift) & 0xF];
    *p++ = '\t';
    lines_.Text({line, static_cast<std::size_t>(p - line)});
  }
  if (options_.demangle) return lines_.Line(Shown(e.name));
  return lines_.Line(e.name, e.nameReadable);
}

// JSON text for bytes: valid UTF-8 as it is, control bytes, quotes and
// backslashes escaped, and each byte that is no part of valid UTF-8 as the
// lone surrogate U+DC80 + byte (Python's "surrogateescape"), so that the
// bytes can be had back exactly.
bool TNamesOutput::JsonString(std::string_view bytes) {
  lines_.Text("\"");
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  char escape[8];
  const auto flush = [&](std::size_t upTo) {
    if (upTo > plain) lines_.Text(bytes.substr(plain, upTo - plain));
  };
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const std::size_t length = platform::Utf8SequenceLength(bytes.substr(i));
    const bool valid = length != 0;
    if (valid && length == 1 && c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
      ++i;
      continue;
    }
    if (valid && length > 1) {
      i += length;
      continue;
    }
    flush(i);
    if (!valid) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
    } else if (c == '"' || c == '\\') {
      std::snprintf(escape, sizeof escape, "\\%c", c);
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
    }
    lines_.Text(escape);
    plain = ++i;
  }
  flush(n);
  return lines_.Text("\"");
}

// ---------------------------------------------------------------------------

int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out, std::FILE* err,
                     int (*outError)()) {
  Options options;
  std::vector<std::string> files;
  bool more = true;
  for (const std::string& arg : args) {
    if (!more || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      more = false;
    } else if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("%s %s\n", kProgram, KESTROVE_VERSION_FULL);
      return 0;
    } else if (arg == "--long") {
      options.longListing = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--demangle") {
      options.demangle = true;
    } else if (arg == "--print-file-name") {
      options.fileNames = true;
    } else if (arg == "--recursive") {
      options.recursive = true;
    } else if (arg[1] != '-' && arg.find_first_not_of("lCAr", 1) == std::string::npos) {
      // Short options, alone or together ("-lA").
      for (const char c : arg.substr(1)) {
        bool& flag = c == 'l'   ? options.longListing
                     : c == 'C' ? options.demangle
                     : c == 'A' ? options.fileNames
                                : options.recursive;
        flag = true;
      }
    } else {
      std::fprintf(err, "%s: unknown option '%s'\nTry '%s --help'.\n", kProgram, arg.c_str(),
                   kProgram);
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(err, "%s: no FILE given\nTry '%s --help'.\n", kProgram, kProgram);
    return 2;
  }
  if (options.demangle && !CanDemangle()) {
    std::fprintf(err, "%s: this build cannot demangle names (-C)\n", kProgram);
    return 2;
  }

  int status = 0;
  const auto complain = [&](const std::string& file, const std::string& reason) {
    std::fprintf(err, "%s: %s: %s\n", kProgram, file.c_str(), reason.c_str());
    status = 1;
  };
  std::vector<Target> targets;
  for (const std::string& file : files) {
    if (!options.recursive || !IsDirectory(file)) {
      targets.push_back({file, false});
    } else {
      Walk(file, targets, complain);
    }
  }

  platform::LineWriter lines(out, "\n");
  TNamesOutput output(lines, options);
  const bool headers = targets.size() > 1 && !options.fileNames && !options.json;
  if (options.json) output.StartDocument();
  for (const Target& target : targets) {
    output.StartFile(target.path, headers);
    const ReadReport report = options.longListing || options.json
                                  ? ReadExports(target.path, output)
                                  : ReadExportNameTable(target.path, output);
    if (lines.Failed()) break;
    if (target.walked && NoModule(report)) continue;
    const std::string error = DescribeDamage(report);
    output.EndFile(error);
    if (!error.empty()) {
      lines.Flush();  // keeps standard output and error in order on a terminal
      complain(target.path, error);
    }
  }
  if (options.json) output.EndDocument();
  if (!lines.Flush()) {
    const int code = outError != nullptr ? outError() : 0;
    std::fprintf(err, "%s: standard output: %s\n", kProgram,
                 code != 0 ? std::strerror(code) : "write error");
    return 1;
  }
  return status;
}

}  // namespace kestrove::cli
