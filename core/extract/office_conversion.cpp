// The entries that hand a document to an installed program: LibreOffice
// converts office formats we do not read to PDF, calibre converts e-books
// to EPUB, Ghostscript prints PostScript as text. Every run is at the
// lowest priority, with a deadline and an output cap, in a temporary folder
// of its own that is gone before the entry returns.

#include "core/extract/office_conversion.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/base/ascii_case.h"
#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/pdf_text_reader.h"
#include "core/extract/read_text_file.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/atomic_write.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"
#include "core/tools/calibre.h"
#include "core/tools/conversion_result.h"
#include "core/tools/ebook_converter.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kConversionSeconds = 120;
constexpr std::uint64_t kEbookSeconds = 300;
constexpr std::uint64_t kEbookMaxSize = 268435456;

// The calibre image counts as used at most once a day, however many books
// a pass reads through it.
void note_calibre_image_used(const std::string& image) {
  static std::atomic<std::int64_t> last{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::int64_t before = last.load();
  if (before != 0 && now - before < 86400) return;
  if (last.compare_exchange_strong(before, now)) note_image_used(image);
}
constexpr std::size_t kConsoleCap = 65536;
constexpr std::size_t kPrintedTextCap = 4194304;

struct ProfileItem {
  std::string_view path;
  std::string_view name;
  std::string_view value;
};

constexpr std::string_view kScripting = "/org.openoffice.Office.Common/Security/Scripting";
constexpr std::array<ProfileItem, 5> kProfileItems{{
    {kScripting, "DisableMacrosExecution", "true"},
    {kScripting, "MacroSecurityLevel", "3"},
    {kScripting, "SecureURL", ""},
    {"/org.openoffice.Office.Writer/Content/Update", "Link", "0"},
    {"/org.openoffice.Office.Calc/Content/Update", "Link", "1"},
}};

std::string profile_item_line(const ProfileItem& item) {
  return "<item oor:path=\"" + std::string(item.path) + "\"><prop oor:name=\"" + std::string(item.name) +
         "\" oor:op=\"fuse\"><value>" + std::string(item.value) + "</value></prop></item>";
}

// A temporary folder removed with everything in it when the scope ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    if (Result<fs::path> made = archive_temp_dir()) path_ = std::move(*made);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool made() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// LibreOffice keeps one instance per profile: a second soffice started on
// a profile in use hands its document to the first and ends at once,
// without a PDF. So conversions take turns on the profile: one at a time in
// this process, and an flock on a file in the profile folder against the
// program's other processes (the search helper beside the terminal program).
class ProfileTurn {
 public:
  explicit ProfileTurn(const fs::path& profile) : in_process_(process_turn()) {
    const fs::path lock = profile / "conversion.lock";
    lock_ = OwnedFd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
    if (!lock_.is_open()) return;
    while (::flock(lock_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        lock_.close();
        return;
      }
    }
  }
  // Whether the profile is ours until this turn ends.
  bool held() const { return lock_.is_open(); }

 private:
  static std::mutex& process_turn() {
    static std::mutex turn;
    return turn;
  }
  std::lock_guard<std::mutex> in_process_;
  OwnedFd lock_;
};

// The PDF LibreOffice left in `folder`: the first entry named "*.pdf",
// accepted as a tool's result.
std::optional<fs::path> converted_pdf(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".pdf") continue;
    if (!check_conversion_result(it->path())) return std::nullopt;
    return it->path();
  }
  return std::nullopt;
}

EntryText libreoffice_text(const std::string& path, std::uint64_t limit) {
  // A program handed a pipe would wait on it until its time runs out.
  std::error_code regular_error;
  if (!fs::is_regular_file(path, regular_error)) return std::nullopt;
  const std::optional<fs::path> soffice = find_program("soffice");
  if (!soffice) return std::nullopt;
  ScratchFolder scratch;
  if (!scratch.made()) return std::nullopt;
  const std::optional<fs::path> cache = app_cache_dir();
  if (!cache) return std::nullopt;
  const fs::path profile = *cache / "libreoffice-index-profile";
  // Without the protective profile LibreOffice is not run at all.
  if (!ensure_libreoffice_profile(profile)) return std::nullopt;
  {
    const ProfileTurn turn(profile);
    if (!turn.held()) return std::nullopt;
    if (!run_capture(soffice->string(),
                     {"-env:UserInstallation=" + libreoffice_profile_address(profile), "--headless", "--norestore",
                      "--convert-to", "pdf", "--outdir", scratch.path().string(), path},
                     kConversionSeconds, kConsoleCap))
      return std::nullopt;
  }
  const std::optional<fs::path> pdf = converted_pdf(scratch.path());
  if (!pdf) return std::nullopt;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(*pdf, ec);
  if (ec) return std::nullopt;
  // The converted file is read whatever its size: the limit was the source's.
  return read_pdf_text_layer(pdf->string(), std::max(size, limit));
}

}  // namespace

std::string libreoffice_profile_address(const fs::path& folder) {
  std::string raw = folder.string();
  std::replace(raw.begin(), raw.end(), '\\', '/');
  const std::size_t first = raw.find_first_not_of('/');
  raw.erase(0, first == std::string::npos ? raw.size() : first);
  std::string out = "file:///";
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~:/").find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string libreoffice_profile_settings() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  for (std::size_t i = 0; i < kProfileItems.size(); ++i) {
    if (i > 0) text += '\n';
    text += profile_item_line(kProfileItems[i]);
  }
  text += "\n</oor:items>\n";
  return text;
}

bool ensure_libreoffice_profile(const fs::path& folder) {
  const fs::path settings = folder / "user" / "registrymodifications.xcu";
  if (std::optional<std::string> held = read_text_file(settings.string(), UINT64_MAX)) {
    if (std::all_of(kProfileItems.begin(), kProfileItems.end(),
                    [&](const ProfileItem& item) { return held->find(profile_item_line(item)) != std::string::npos; }))
      return true;
  }
  return static_cast<bool>(write_file_atomically(settings, libreoffice_profile_settings(), false));
}

EntryText extract_via_libreoffice(const std::string& path, std::uint64_t limit) {
  if (EntryText text = libreoffice_text(path, limit)) return text;
  return extract_via_tika(path, limit);
}

EntryText extract_via_calibre(const std::string& path, std::uint64_t limit) {
  // Only a converter that can run now: a missing image is pulled by the
  // search helper at its start, never here in the middle of a pass.
  const EbookTool& tool = ebook_converter_setup();
  if (std::holds_alternative<EbookUnavailable>(tool) || !ebook_converter_usable().load()) return std::nullopt;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  if (ec || size > std::min(limit, kEbookMaxSize)) return std::nullopt;
  ScratchFolder scratch;
  if (!scratch.made()) return std::nullopt;
  const fs::path book = scratch.path() / "out.epub";
  // Through the same checks as a book the user opens: one locked with DRM
  // is never handed to calibre.
  const StopFlag never;
  if (!read_ebook(path, tool, CalibreTask{CalibreUse::Index, "epub"}, scratch.path(), never, kEbookSeconds,
                  [](const Message&) {}))
    return std::nullopt;
  const Result<ConversionResult> converted = check_conversion_result(book);
  if (!converted) return std::nullopt;
  EntryText text = extract_html_or_epub(book.string(), converted->size);
  if (text) {
    if (const auto* container = std::get_if<EbookContainer>(&tool)) note_calibre_image_used(container->image);
  }
  return text;
}

EntryText extract_postscript(const std::string& path, std::uint64_t limit) {
  std::error_code regular_error;
  if (!fs::is_regular_file(path, regular_error)) return std::nullopt;
  std::optional<fs::path> gs = find_program("gs");
  if (!gs) gs = find_program("gswin64c");
  // PostScript is text: without Ghostscript its source is read.
  if (!gs) return read_text_file(path, limit);
  std::vector<std::string> args{"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-sDEVICE=txtwrite", "-sOutputFile=-"};
  std::string ext = fs::path(path).extension().string();
  lower_ascii_in_place(ext);
  if (ext == ".eps") args.emplace_back("-dEPSCrop");
  args.push_back(path);
  std::optional<std::string> printed = run_capture(gs->string(), args, kConversionSeconds, kPrintedTextCap);
  if (!printed) return std::nullopt;
  return to_valid_utf8(*printed);
}

}  // namespace quendral
