// Every read of a file of the user's goes through the one regular-file
// opener (core/platform/regular_file.h): it never waits on a pipe or a
// device and reads only a regular file. This test reads the program's own
// sources and fails on any other open for reading (open, openat, fopen, an
// input file stream) outside the few places listed here with their reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The places that open files for reading themselves, and why.
const std::map<std::string, std::string> kAllowedOpeners = {
    {"core/platform/regular_file.cpp", "the one opener of files of the user's"},
    {"core/platform/kept_file.cpp", "the one reader of the files the program keeps for itself"},
    {"core/platform/process_umask.cpp", "/proc/self/status"},
    {"core/platform/platform_facts.cpp", "the system's own files under /etc and /sys, the certificate bundle"},
    {"core/fs/bin.cpp", "/proc/self/mountinfo"},
    {"core/history/mount_table.cpp", "the mount table under /proc"},
    {"core/fs/pinned_dir.cpp", "an entry held by its descriptor to be moved or removed, never read"},
    {"core/fs/file_flags.cpp", "the inode flags of a file or folder through ioctl, never its bytes"},
    {"app/program/loop_pass_log.cpp", "the loop thread's own scheduling figures under /proc"},
    {"core/pictures/piece_atlas_maker.c", "the build's maker of the piece atlas, run on the sources, not by the program"},
    {"core/i18n/generator/catalog_tables.cpp", "the build's maker of the catalog tables, run on the sources, not by the program"},
    {"core/index/index_region.cpp", "/proc/self/pagemap: which of the name index's own pages are resident"},
    // core/text stands below core/platform: these open without waiting and
    // read only what fstat says is a regular file.
    {"core/text/text_decoding.cpp", "the first bytes of a file, below core/platform"},
    {"core/text/text_file.cpp", "the editor's text file, below core/platform"},
};

bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text between the parenthesis at `open` and its partner.
std::string call_arguments(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return text.substr(open + 1);
}

// The flags a named constant of the file stands for ("constexpr int
// kEntryOpenFlags = O_RDONLY | …;"), appended to the arguments that name it.
std::string with_named_flags(const std::string& text, std::string arguments) {
  std::string expanded = arguments;
  for (std::size_t at = 0; at < arguments.size();) {
    if (!identifier_char(arguments[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < arguments.size() && identifier_char(arguments[end])) ++end;
    const std::string name = arguments.substr(at, end - at);
    at = end;
    if (name.find("Flags") == std::string::npos) continue;
    const std::size_t defined = text.find(name + " = ");
    if (defined != std::string::npos) expanded += " " + text.substr(defined, text.find(';', defined) - defined);
  }
  return expanded;
}

bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

std::size_t line_of(const std::string& text, std::size_t at) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
}

// "file:line: call" for every open for reading in `text`.
std::vector<std::string> reading_opens(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  for (const char* call : {"open(", "openat(", "open64(", "fopen(", "freopen("}) {
    const std::string word = call;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      std::size_t before = at;
      if (before >= 2 && text.compare(before - 2, 2, "::") == 0) {
        before -= 2;
        if (before > 0 && identifier_char(text[before - 1])) continue;  // a member: Connection::open(
      } else if (before > 0 && (identifier_char(text[before - 1]) || text[before - 1] == '.' || text[before - 1] == '>')) {
        continue;
      }
      const std::size_t paren = at + word.size() - 1;
      const std::string arguments = with_named_flags(text, call_arguments(text, paren));
      const bool stream_call = word == "fopen(" || word == "freopen(";
      // A call of the system's open names its flags; a function of our own
      // that happens to be called open does not.
      static const std::regex kFlags(R"((^|[^A-Za-z0-9_])(O_[A-Z]+|\w*[Ff]lags)\b)");
      if (!stream_call && !std::regex_search(arguments, kFlags)) continue;
      if (!stream_call && contains_any(arguments, {"O_DIRECTORY", "O_PATH", "O_WRONLY", "O_RDWR"})) continue;
      found.push_back(file + ":" + std::to_string(line_of(text, at)) + ": " + text.substr(before, paren - before) +
                      "(" + arguments.substr(0, 80) + ")");
    }
  }
  for (const char* stream : {"ifstream", "std::fstream", "std::basic_ifstream"}) {
    for (std::size_t at = text.find(stream); at != std::string::npos; at = text.find(stream, at + 1)) {
      const std::size_t line_start = text.rfind('\n', at) + 1;
      if (text.compare(line_start, 8, "#include") == 0) continue;
      found.push_back(file + ":" + std::to_string(line_of(text, at)) + ": " +
                      text.substr(line_start, text.find('\n', at) - line_start));
    }
  }
  return found;
}

TEST(FileOpens, FilesAreReadOnlyThroughTheRegularFileOpener) {
  const fs::path source = QUENDRAL_SOURCE_DIR;
  std::vector<std::string> strays;
  std::set<std::string> allowed_used;
  std::size_t files = 0;
  for (const char* top : {"core", "app", "modules"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
      ++files;
      const std::string relative = fs::relative(entry.path(), source).generic_string();
      const std::vector<std::string> opens = reading_opens(relative, testing::read_file(entry.path()));
      if (opens.empty()) continue;
      if (kAllowedOpeners.contains(relative)) {
        allowed_used.insert(relative);
        continue;
      }
      strays.insert(strays.end(), opens.begin(), opens.end());
    }
  }
  ASSERT_GT(files, 500u) << "the sources were not found under " << source;
  std::string listed;
  for (const std::string& s : strays) listed += "\n  " + s;
  EXPECT_TRUE(strays.empty()) << "files opened for reading outside core/platform/regular_file.h (open_regular, "
                                 "open_regular_at, open_regular_file, open_stoppable_file) or read_kept_file:"
                              << listed;
  // The list stays true: a place that no longer opens anything leaves it.
  for (const auto& [file, why] : kAllowedOpeners) EXPECT_TRUE(allowed_used.contains(file)) << file << " (" << why << ")";
}

// The scanner itself: what counts as an open for reading.
TEST(FileOpens, TheScannerTellsReadsFromFoldersWritesAndOtherFunctions) {
  struct Case {
    const char* code;
    bool reading;
  };
  const Case cases[] = {
      {"int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);", true},
      {"OwnedFd fd(open(p, O_RDONLY));", true},
      {"::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW)", true},
      {"constexpr int kEntryFlags = O_RDONLY;\n::openat(d, n, kEntryFlags);", true},
      {"FILE* f = fopen(name, \"rb\");", true},
      {"std::ifstream in(path);", true},
      {"::open(folder.c_str(), O_RDONLY | O_DIRECTORY)", false},
      {"::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)", false},
      {"constexpr int kDirFlags = O_RDONLY | O_DIRECTORY;\n::open(p, kDirFlags);", false},
      {"auto c = StoreConnection::open(file);", false},
      {"bool open(bool object) { return true; }", false},
      {"connection.open(port)", false},
      {"#include <fstream>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!reading_opens("x.cpp", c.code).empty(), c.reading) << c.code;
}

}  // namespace
}  // namespace quendral
