#pragma once
// The outside 7-Zip program, through which disk images, CHM help files and
// CBR comics are read: finding it ("7zz", else "7z"), whether it is recent
// enough to unpack in one run (decided once per process), its technical
// listing read into entries, one member streamed through a pipe, and
// unpacking into a work folder beside the destination that is renamed into
// place once every link in it is gone. (The staging folder is
// core/platform/program_folders.h's `staging_dir`.)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/member_writes.h"
#include "core/archive/sevenzip_listing_text.h"
#include "core/base/message.h"
#include "core/base/result.h"
#include "core/places/archive_entry.h"
#include "core/platform/process_command.h"

namespace quendral {

// The command for letter "l", "e" or "x" with the fixed options; an error
// with the install hint when no 7-Zip is found.
Result<ProcessCommand> sevenzip_command(char letter);
// "7-Zip: " and the useful lines of its error output; when that holds
// none, the lines of its printed output that tell why it failed; when
// neither says why, "archive.sevenzip_damaged": 7-Zip fails without a word
// on an archive or image that is damaged or cut short.
Error sevenzip_error(std::string_view stderr_bytes, std::string_view stdout_bytes = {});
// Version 21 or newer and not p7zip; asked once per process.
bool sevenzip_is_recent();
// The same decision from the program's banner output.
bool sevenzip_banner_is_recent(std::string_view output);

// The listing through 7-Zip ("l -slt"), each name made UTF-8 (U+FFFD for
// what is broken); members that are links are left out.
Result<std::vector<ArchiveEntry>> sevenzip_list(const std::filesystem::path& archive);
// The same with the names as 7-Zip gives them: the bytes it is asked for a
// member by (core/archive/disk_image_names.h).
Result<std::vector<ArchiveEntry>> sevenzip_list_stored(const std::filesystem::path& archive);
inline constexpr std::size_t kSevenzipListingCap = 64u << 20;
// Whether the last listing of `archive` reached the cap.
bool sevenzip_listing_cut_short(const std::filesystem::path& archive);

// Hands `consume` a reader over the member's bytes from 7-Zip's standard
// output; a stream that is not `expected` bytes long fails with
// "archive.sevenzip_gave_other" (a member is asked for as listed).
Status sevenzip_stream_member(const std::filesystem::path& archive, const std::string& member, std::uint64_t expected,
                              const std::function<Status(const MemberReadStep&)>& consume);
// Unpacks the member (empty: the whole archive) into a work folder beside
// `destination`, removes every link in it, and renames the result to
// `destination`. The work folder never stays.
Status sevenzip_extract_to(const std::filesystem::path& archive, const std::string& member,
                           const std::vector<ArchiveEntry>& listing, const std::filesystem::path& destination);
Status remove_symlinks_under(const std::filesystem::path& folder);

}  // namespace quendral
