/*
 * Gives the text of an e-book as a file in a cache folder, running calibre only when no finished
 * conversion is there. read_ebook_for_view first checks the settings and the tool, then finds the
 * folder by a hash of the book's path and facts, remakes and fills it if needed, and hands the
 * converted EPUB to book_text, which writes the normalised text beside it. The marker ".making"
 * ties the steps together: it is created before the conversion and unlinked after success, so
 * while it is there the folder counts as unfinished.
 */
#include "core/extract/ebook_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <ctime>

#include "core/base/siphash13.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/normalised_text.h"
#include "core/extract/text_sink.h"
#include "core/platform/atomic_write.h"
#include "core/extract/calibre_output_folder.h"
#include "core/tools/calibre_results.h"
#include "core/tools/tool_kinds.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kRenewAfter = 86400;
constexpr std::size_t kBookTextCap = 4194304;

bool exists_here(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// A folder looked at after more than a day gets a new time, so that the
// clean-up of old previews passes it by.
void renew_if_old(const fs::path& folder) {
  struct stat st {};
  // A missing folder is left alone; an age of exactly 86400 seconds is not yet old, 86401 is. The
  // null times below set both stamps to now.
  if (::stat(folder.c_str(), &st) != 0 || std::time(nullptr) - st.st_mtime <= kRenewAfter) return;
  (void)::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);
}

// The folder, made again from nothing, open to its owner only, with
// ".making" in it.
Status fresh_folder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder.parent_path(), ec);
  ::chmod(folder.parent_path().c_str(), 0700);
  // Errors of the removal above are not looked at, because mkdir fails if the old folder is still
  // there, and that error is returned.
  if (::mkdir(folder.c_str(), 0700) != 0) return Error::os(errno, folder.string());
  const fs::path making = folder / ".making";
  const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::os(errno, making.string());
  ::close(fd);
  return {};
}

Result<fs::path> book_text(const CalibreOutput& output) {
  const fs::path text_path = output.epub.parent_path() / "book.txt";
  struct stat st {};
  // A book.txt from an earlier call is returned unread; lstat makes a symbolic link of that name
  // count as absent.
  if (::lstat(text_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return text_path;
  NormalisedText text;
  text.limit = kBookTextCap;
  // The converted book is read whatever its size (its pictures make it
  // large); its text is what the cap keeps.
  const std::string whole = extract_html_or_epub(output.epub.string(), NO_READ_LIMIT).value_or("");
  std::string_view rest = whole;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (!push_words_normalised(text, rest.substr(0, end))) break;
    // The last line may lack its newline: then the whole rest was taken and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  // Written whole or not at all: a reading cut short leaves no book.txt
  // that a later look would take for the book's text.
  if (Status written = write_file_atomically(text_path, text.text, true); !written) return std::move(written).error();
  return text_path;
}

}  // namespace

std::optional<fs::path> ebook_cache_folder(const fs::path& book) {
  struct stat st {};
  std::optional<fs::path> previews = previews_dir();
  if (::stat(book.c_str(), &st) != 0 || !previews) return std::nullopt;
  SipHash13 hasher;
  hasher.write(book.native());
  // A changed size or modification time, down to the nanosecond, gives another hash and so another
  // folder.
  const std::string facts = "\n" + std::to_string(st.st_size) + "\n" + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + "\ncalibre";
  hasher.write(facts);
  // Sixteen hexadecimal digits and the closing zero byte.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return *previews / name;
}

bool ebook_text_cached(const fs::path& book) {
  const std::optional<fs::path> folder = ebook_cache_folder(book);
  return folder && read_calibre_output(*folder) && !exists_here(*folder / ".making");
}

Result<fs::path> read_ebook_for_view(const PreviewConfig& config, const fs::path& book, const CalibreStatus& status) {
  if (preview_tool_mode(config, "calibre") == "off") return Error::message("ptools.off_note");
  const EbookTool tool = choose_ebook_tool(config);
  if (const auto* off = std::get_if<EbookUnavailable>(&tool)) return Error::message(off->why);
  const std::optional<fs::path> folder = ebook_cache_folder(book);
  if (!folder) return Error::message("err.no_cache_folder");
  renew_if_old(*folder);
  std::optional<CalibreOutput> output = read_calibre_output(*folder);
  if (!output || exists_here(*folder / ".making")) {
    if (Status made = fresh_folder(*folder); !made) return std::move(made).error();
    const StopFlag never;
    // A configured timeout under 10 is raised to 10, so 3 becomes 10 while 60 stays 60.
    if (Status read = read_ebook(book, tool, CalibreTask{CalibreUse::Preview, "epub"}, *folder, never,
                                 std::max<std::uint64_t>(10, config.timeout), status);
        !read) {
      std::error_code ec;
      // A failed conversion leaves no half-filled folder behind, so the next call starts from
      // nothing.
      fs::remove_all(*folder, ec);
      return std::move(read).error();
    }
    ::unlink((*folder / ".making").c_str());
    output = read_calibre_output(*folder);
    if (!output) return Error::message("convert.no_result");
  }
  return book_text(*output);
}

}  // namespace quendral
