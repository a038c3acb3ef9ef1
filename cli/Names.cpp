#include "cli/Names.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "KestroveVersion.h"
#include "cli/Demangle.h"
#include "cli/Diff.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "core/Exports.h"
#include "core/uHelper.h"
#include "platform/SystemError.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/WinText.h"
#endif

namespace kestrove::cli {

namespace {

const char kProgram[] = "kestrove-names";

// A module file to read, and whether a directory walk found it.
struct Target {
  std::string path;
  bool walked = false;
};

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

// Every regular file under `folder`, in byte order of their paths; links
// to folders are not followed, so a walk cannot loop. Each folder is read
// whole and closed before the next is opened, so a walk of any depth needs
// one descriptor, and the folders wait on a list rather than the stack. A
// folder that cannot be read is handed to `complain` and passed over, as
// grep -r does.
// An entry that cannot be looked at is handed to `complain` too; a link
// whose target is gone is passed over.
#ifdef _WIN32
// Windows: walked with FindFirstFileExW in the \\?\ form, which reaches
// past MAX_PATH (the C runtime's directory functions stop there, or worse),
// and shown as the folder was given. Reparse points (junctions, links) are
// not followed.
template <typename Complain>
void Walk(const std::string& folder, std::vector<Target>& targets, Complain complain) {
  const std::wstring root = platform::LongPath(platform::WidePath(folder));
  const auto shown = [&](const std::wstring& path) {
    std::wstring_view rest(path);
    rest.remove_prefix(std::min(root.size(), rest.size()));
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    if (separated && !rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
    return folder + platform::Utf8(rest);
  };
  std::vector<std::string> found;
  std::vector<std::wstring> folders{root};
  while (!folders.empty()) {
    const std::wstring at = std::move(folders.back());
    folders.pop_back();
    const std::wstring prefix = at.back() == L'\\' ? at : at + L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
      complain(shown(at), platform::SystemErrorText(static_cast<int>(GetLastError())));
      continue;
    }
    std::vector<std::wstring> inside;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const DWORD a = entry.dwFileAttributes;
      if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (a & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        inside.push_back(prefix + std::wstring(name));
      } else if ((a & FILE_ATTRIBUTE_DEVICE) == 0) {
        found.push_back(shown(prefix + std::wstring(name)));
      }
    } while (FindNextFileW(search, &entry));
    const DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES)
      complain(shown(at), platform::SystemErrorText(static_cast<int>(ended)));
    folders.insert(folders.end(), inside.begin(), inside.end());
  }
#else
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
      std::error_code bad;
      const bool link = it->is_symlink(bad);
      if (!link && it->is_directory(bad)) {
        inside.push_back(it->path());
      } else if (it->is_regular_file(bad)) {
        found.push_back(it->path().native());
      } else if (bad && !link) {
        complain(it->path().native(), bad.message());
      }
    }
    if (ec) complain(at.native(), ec.message());
    folders.insert(folders.end(), inside.begin(), inside.end());
  }
#endif
  std::sort(found.begin(), found.end());
  for (std::string& path : found) targets.push_back({std::move(path), true});
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(FromUtf8(path), ec);
}

// Writes `text` whole to `out`; false when it cannot.
bool WriteAll(platform::IByteSink& out, const std::string& text) {
  platform::LineWriter lines(out, "\n");
  lines.Text(text);
  return lines.Flush();
}

// The exit status of a program whose reader closed the pipe: what the
// shell shows for one that SIGPIPE ended (128 + 13), on Windows too.
constexpr int kClosedPipe = 141;

// Says why `out` failed, in the system's words; the exit status for it.
// A reader that went away (| head) is no error to report.
int OutputFailed(std::FILE* err, int (*outError)(), int status) {
  const int code = outError != nullptr ? outError() : 0;
  if (platform::IsClosedPipe(code)) return kClosedPipe;
  Say(err, std::string(kProgram) + ": standard output: " +
               (code != 0 ? platform::SystemErrorText(code) : std::string("write error")) + "\n");
  return status;
}

// Lists every target in the format the options ask for.
void List(const std::vector<Target>& targets, const Options& options, platform::LineWriter& lines,
          const std::function<void(const std::string&, const std::string&)>& complain) {
  const std::unique_ptr<Output> output = MakeOutput(lines, options);
  const bool headers = targets.size() > 1 && !options.fileNames;
  output->StartDocument();
  for (const Target& target : targets) {
    output->StartFile(target.path, headers);
    if (!target.walked && IsDirectory(target.path)) {
      // Not read: a directory is listed only with -r.
      if (lines.Flush()) complain(target.path, "Is a directory");
      ReadReport directory;
      directory.outcome = ReadOutcome::NotModule;
      directory.imageError = platform::ImageError::NotRegularFile;
      output->Report(directory);
      output->EndFile("Is a directory");
      continue;
    }
    const ReadReport report = output->ReadsExports() ? ReadExports(target.path, *output)
                                                     : ReadExportNameTable(target.path, *output);
    if (lines.Failed()) break;
    if (target.walked && NoModule(report)) continue;
    const std::string error = DescribeDamage(report);
    output->Report(report);
    output->EndFile(error);
    std::vector<std::string> complaints = output->TakeComplaints();
    if (!error.empty()) complaints.insert(complaints.begin(), error);
    if (!complaints.empty())
      lines.Flush();  // keeps standard output and error in order on a terminal
    for (const std::string& complaint : complaints) complain(target.path, complaint);
  }
  output->EndDocument();
}

}  // namespace

int RunKestroveNames(const std::vector<std::string>& args, platform::IByteSink& out, std::FILE* err,
                     int (*outError)(), bool terminal, bool errorTerminal) {
  CommandLine line = ParseCommandLine(args);
  Options& options = line.options;
  options.terminal = terminal;
  options.errorTerminal = errorTerminal;
  if (!line.error.empty()) {
    Say(err, std::string(kProgram) + ": " + OnTerminal(line.error, errorTerminal) + "\nTry '" +
                 kProgram + " --help'.\n");
    return 2;
  }
  if (options.help || options.version) {
    const std::string text =
        options.help ? HelpText() : std::string(kProgram) + " " + KESTROVE_VERSION_FULL + "\n";
    return WriteAll(out, text) ? 0 : OutputFailed(err, outError, 1);
  }
  if (options.demangle && !CanDemangle()) {
    Say(err, std::string(kProgram) + ": this build cannot demangle names (-C)\n");
    return 2;
  }

  platform::LineWriter lines(out, "\n");
  int status = 0;
  if (options.diff) {
    status = RunDiff(line.files[0], line.files[1], options, lines, err);
  } else {
    const auto complain = [&](const std::string& file, const std::string& reason) {
      Say(err, std::string(kProgram) + ": " + OnTerminal(file, errorTerminal) + ": " +
                   OnTerminal(reason, errorTerminal) + "\n");
      status = 1;
    };
    std::vector<Target> targets;
    for (const std::string& file : line.files) {
      if (!options.recursive || !IsDirectory(file)) {
        targets.push_back({file, false});
      } else {
        Walk(file, targets, complain);
      }
    }
    List(targets, options, lines, complain);
  }
  // --diff's 1 says a name was removed: trouble is 2 there.
  if (!lines.Flush()) return OutputFailed(err, outError, options.diff ? 2 : 1);
  return status;
}

}  // namespace kestrove::cli
