/*
 * Prepares the question for a calibre run and then makes the copies book by book.
 * prepare_ebook_confirm narrows the caller's list and gives a question or a refusal;
 * convert_ebooks later chooses the tool afresh and hands the books one at a time to convert_one,
 * which works in a cache folder of its own and clears it on success and failure alike. A failure
 * stays with its book and the loop goes on, while an unavailable tool or an unknown format gives
 * one outcome for the whole call. The stop flag is looked at between books and handed down to the
 * reading and the placing.
 */
#include "core/tools/ebook_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "core/base/ascii_case.h"
#include "core/fs/cache_work_dir.h"
#include "core/tools/calibre.h"
#include "core/tools/calibre_results.h"
#include "core/tools/conversion_result.h"
#include "core/tools/ebook_kind.h"
#include "core/tools/free_name_placing.h"
#include "core/tools/image_reference.h"
#include "core/tools/tool_kinds.h"
#include "core/text/control_pictures.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// Only a to z change, so the bytes of UTF-8 sequences pass through: "azw3" gives "AZW3".
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

Result<fs::path> convert_one(const fs::path& book, const EbookTool& tool, const std::string& format,
                             const PreviewConfig& config, const StopFlag& stop, const EbookSinks& sinks) {
  // Of the three target formats only "azw3" is also a kind, so this refuses just an .azw3 book
  // asked for as AZW3.
  if (ebook_kind_of(book) == format) return Error::message("ebook.same_format");
  const fs::path candidate = converted_copy_path(book, format);
  // Creating the file shows that the folder can be written before calibre spends minutes on the
  // book. O_EXCL makes sure that the unlink below removes only the empty file made here, not one
  // that was there before.
  if (const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); fd < 0) {
    return Error::os(errno, candidate.string());
  } else {
    ::close(fd);
    ::unlink(candidate.c_str());
  }
  Result<fs::path> work = new_cache_work_dir("ebooks");
  if (!work) return std::move(work).error();
  // The steps sit in a lambda so that their early returns still reach the removal of the work
  // folder below.
  Result<fs::path> made = [&]() -> Result<fs::path> {
    if (Status read = read_ebook(book, tool, CalibreTask{CalibreUse::Convert, format}, *work, stop,
                                 ebook_deadline_seconds(config, true), sinks.status);
        !read)
      return std::move(read).error();
    // The result is looked for as "out.epub", "out.azw3" or "out.pdf" in the work folder; whatever
    // the check finds wrong is told as one message, that there is no result.
    Result<ConversionResult> output = check_conversion_result(*work / ("out." + format));
    if (!output) return Error::message("convert.no_result");
    // A function is passed instead of the name probed above, because that name may have been taken
    // while calibre ran. `output` owns the open file and has to outlive this call.
    Result<fs::path> placed =
        place_under_free_name(output->file.get(), [&] { return converted_copy_path(book, format); }, stop);
    if (!placed && placed.error().is_stopped()) return Error::message("ebook.stopped");
    return placed;
  }();
  // With an error code the removal does not throw, and its failure does not replace the book's
  // outcome.
  std::error_code ignored;
  fs::remove_all(*work, ignored);
  return made;
}

}  // namespace

// The configured timeout can only lengthen the run: a timeout of 30 gives 30 seconds for reading
// and 600 for converting, one of 900 gives 900 for both.
std::uint64_t ebook_deadline_seconds(const PreviewConfig& config, bool converting) {
  return std::max<std::uint64_t>(converting ? 600 : 10, config.timeout);
}

// Goes by the name alone, without opening the book. "a.azw3" is offered epub and pdf; a name of no
// known kind compares unequal to all three formats and is offered them all.
std::vector<std::string> ebook_target_formats(const fs::path& book) {
  const std::optional<std::string> kind = ebook_kind_by_name(book);
  std::vector<std::string> formats;
  for (const char* format : {"epub", "azw3", "pdf"})
    if (kind != format) formats.emplace_back(format);
  return formats;
}

// `books` is changed in place, also when a refusal follows, so the caller must convert the list as
// it stands afterwards and not an earlier copy. Each return sets either the question or the
// refusal, not both.
ExportQuestion prepare_ebook_confirm(const PreviewConfig& config, std::vector<fs::path>& books,
                                     const std::optional<std::string>& format) {
  if (format) {
    // Counted before the erasing, since the refusal's wording needs the number asked for: three
    // .azw3 books wanted as AZW3 give the message for many with n = 3.
    const std::size_t asked = books.size();
    std::erase_if(books, [&](const fs::path& b) {
      const auto offered = ebook_target_formats(b);
      return std::find(offered.begin(), offered.end(), *format) == offered.end();
    });
    // A book loses only its own format: none is left when every one is in
    // that format already.
    if (books.empty() && asked > 0)
      return {std::nullopt, asked == 1 ? Message("ebook.same_format")
                                       : Message("ebook.same_format_many", {{"n", std::to_string(asked)}})};
  }
  // A reading with previews by calibre turned off would be refused at
  // once: it is refused here, before anything is asked.
  if (!format && preview_tool_mode(config, "calibre") == "off") return {std::nullopt, Message("ptools.off_note")};
  const EbookTool tool = choose_ebook_tool(config);
  if (const auto* off = std::get_if<EbookUnavailable>(&tool)) return {std::nullopt, off->why};
  // The question for reading a book is the starting value; the branches below replace it when a
  // format is given.
  Message first("ebook.view_first");
  // The target name is a forecast: converted_copy_path is asked again when the copy is placed, and
  // the copy gets another name if this one is taken by then.
  if (format && books.size() == 1)
    first = Message("ebook.confirm_one",
                    {{"target", control_pictures(converted_copy_path(books.front(), *format).filename().native())},
                     {"name", control_pictures(books.front().filename().native())}});
  else if (format)
    first = Message("ebook.confirm_many", {{"n", std::to_string(books.size())}, {"format", upper(*format)}});
  Message runs("ebook.runs_local");
  if (const auto* container = std::get_if<EbookContainer>(&tool))
    runs = container_run_sentence(
        Message("ebook.runs_container", {{"runtime", std::string(container->runtime.name)},
                                         {"image", std::string(image_ref_without_digest(container->image))}}),
        container->runtime, container->image);
  return {Message("ebook.question",
                  {message_arg("first", std::move(first)), message_arg("runs", std::move(runs)),
                   message_arg("no_drm", Message("ebook.no_drm"))}),
          std::nullopt};
}

std::vector<Result<fs::path>> convert_ebooks(const PreviewConfig& config, const std::vector<fs::path>& books,
                                             const std::string& format, const StopFlag& stop,
                                             const EbookSinks& sinks) {
  const EbookTool tool = choose_ebook_tool(config);
  if (const auto* off = std::get_if<EbookUnavailable>(&tool)) return {Error::message(off->why)};
  // The format becomes part of a file name in the work folder, so only the three known words get
  // past this point.
  if (format != "epub" && format != "azw3" && format != "pdf") return {Error::message("convert.no_result")};
  std::vector<Result<fs::path>> outcomes;
  for (std::size_t i = 0; i < books.size(); ++i) {
    // Tested before `started` is called, so that a book announced to the caller also has an
    // outcome. The outcome at index i belongs to books[i]; after a stop the list is just shorter.
    if (stop.requested()) break;
    if (sinks.started) sinks.started(i);
    outcomes.push_back(convert_one(books[i], tool, format, config, stop, sinks));
  }
  return outcomes;
}

}  // namespace quendral
