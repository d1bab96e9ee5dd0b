/*
 * Turns a panel's selection into the counts and flags that describe it. selection_facts gathers
 * the selected rows, count_rows sorts them into kinds, and add_panel_facts adds what depends on
 * the panel: cursor, place, measured size and mounts. The last two are separate so that counts
 * made earlier can be joined with the panel's present state. Some kinds are told through a shared
 * table of function pointers, where an empty slot answers no.
 */
#include "app/shell/selection_facts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/ascii_case.h"
#include "app/shell/panel.h"
#include "app/shell/panel_selection.h"
#include "core/base/path_prefix.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/extractor_entries.h"
#include "core/fs/file_kinds.h"
#include "core/fs/split_parts.h"
#include "core/fs/system_folders.h"
#include "core/places/archive_suffixes.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

bool answers_yes(bool (*test)(const fs::path&), const fs::path& path) { return test != nullptr && test(path); }

// Follows symbolic links, as stat does; a path that cannot be examined counts as no folder.
bool is_folder_on_disk(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The tests by ending and name come first, so the stat is reached only for a file right inside a
// folder named blobs. For store/blobs/x it looks for the folder store/manifests.
bool is_model_file(const fs::path& path) {
  const std::string p = path.native();
  const std::string ext = file_extension_lowercase(p);
  if (ext == "pt" || ext == "pth" || ext == "gguf" || ext == "ckpt" || ext == "safetensors") return true;
  std::string name = path.filename().native();
  lower_ascii_in_place(name);
  // The last ending of such a file is json, which the list above does not hold, so the whole name
  // is compared, in lower case.
  if (name.ends_with(".safetensors.index.json")) return true;
  if (answers_yes(selection_name_tests().is_model_folder, path)) return true;
  // A blob of a model store: blobs/ beside manifests/.
  const fs::path parent = path.parent_path();
  return parent.filename() == "blobs" && is_folder_on_disk(parent.parent_path() / "manifests");
}

std::optional<fs::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return fs::path(home);
}

// The endings must be given in lower case and without a dot, because that is the form the file's
// own extension is compared in.
bool has_extension(const std::string& path, std::initializer_list<std::string_view> endings) {
  const std::string ext = file_extension_lowercase(path);
  for (auto e : endings)
    if (ext == e) return true;
  return false;
}

// 1 GiB, that is 1024 * 1024 * 1024 bytes. A folder of exactly this size already counts as large.
constexpr std::uint64_t kModelPlaceSize = 1'073'741'824;

// The system folders are ruled out before the size is looked at, so 5 GiB below /tmp still give
// false. A measured size under the limit does not settle it: the hook is asked then too.
bool model_place_of(const fs::path& folder, std::optional<std::uint64_t> size) {
  for (const char* system : {"/proc", "/sys", "/dev", "/run", "/tmp", "/boot", "/var/tmp", "/efi"})
    if (path_starts_with(folder, system)) return false;
  if (size && *size >= kModelPlaceSize) return true;
  return answers_yes(selection_name_tests().worth_model_search, folder);
}

// A mount point lies on another device than its parent. The root is its own parent and gives false
// here, which is why space_worthy_of tests for it separately.
bool is_mount_point(const fs::path& folder) {
  struct stat here {}, above {};
  if (::stat(folder.c_str(), &here) != 0 || ::stat((folder / "..").c_str(), &above) != 0) return false;
  return here.st_dev != above.st_dev;
}

bool space_worthy_of(const fs::path& folder, std::optional<std::uint64_t> size) {
  if (is_system_folder(folder)) return false;
  if (size && *size >= kModelPlaceSize) return true;
  return folder == folder.root_path() || is_mount_point(folder);
}

// The marked rows in listing order; without marks the row under the cursor
// unless it is "..". Marks that match no listed row select nothing.
std::vector<const FolderEntry*> selection_of(const Panel& panel) {
  if (panel.marks.empty()) return selected_rows(panel);
  return marked_rows(panel.entries, panel.marks);
}

}  // namespace

bool is_readable_record_name(const fs::path& path) {
  return file_kind_of_name(path.native()) != GameFileKind::None;
}

// Goes by which extractor function is chosen, not by a list of endings, so an ending newly routed
// to one of these two counts without a change here.
bool is_convertible_document(const fs::path& path) {
  const std::optional<ExtractorFn> entry = extractor_for(path.native());
  return entry && (*entry == &extract_via_libreoffice || *entry == &extract_postscript);
}

// Created on first use and shared by all callers. Nothing locks it, and count_rows also reads it
// from a job's thread, so the slots must be filled before the first count.
SelectionNameTests& selection_name_tests() {
  static SelectionNameTests tests;
  return tests;
}

bool is_outside_user_places(const fs::path& path, const std::optional<fs::path>& home) {
  for (const char* place : {"/tmp", "/var/tmp", "/home", "/usr/home", "/mnt", "/media"})
    if (path_starts_with(path, place)) return false;
  if (home && !home->empty() && path_starts_with(path, *home)) return false;
  std::error_code ec;
  // The form with an error code does not throw for a missing temporary folder; that test is then
  // left out and the path counts as outside.
  const fs::path temp = fs::temp_directory_path(ec);
  if (!ec && !temp.empty() && path_starts_with(path, temp)) return false;
  return true;
}

// Gives false, not none, when archive_file finds no archive, since && yields a plain bool.
std::optional<bool> archive_read_only_reading(const fs::path& archive) {
  const auto opened = archive_file(archive);
  return opened && archive_is_read_only(*opened->provider, archive);
}

PlaceClass place_kind_of(const fs::path& folder, const ArchiveReadOnlyTest& read_only) {
  // Inside an archive the caller's test decides what is only read, so that
  // the run loop never reads a plain tar for it.
  if (auto in_archive = split_at_archive(folder)) {
    const fs::path& archive = in_archive->path.archive;
    // Read-only archives: disk images, mailboxes, container images of
    // either form.
    if (read_only(archive).value_or(true)) return PlaceClass::ReadOnlyArchive;
    // In a writable archive, a member that opens as a nested archive still makes the place
    // read-only.
    return in_archive->provider->opens_nested_archive(archive, in_archive->path.member)
               ? PlaceClass::ReadOnlyArchive
               : PlaceClass::Archive;
  }
  return place_provider_for(folder)->classify(folder);
}

// The kinds do not exclude each other: one file can raise several counters, so their sum may
// exceed `files`. A folder raises only `folders`.
SelectionFacts count_rows(const std::vector<const FolderEntry*>& rows) {
  SelectionFacts f;
  const SelectionNameTests& tests = selection_name_tests();
  for (const FolderEntry* row : rows) {
    if (row->is_dir) {
      ++f.folders;
      continue;
    }
    ++f.files;
    const std::string p = row->path();
    const fs::path path(p);
    // Disk images are archives only while the switch opens them; otherwise
    // they are counted apart, for the hint that names the switch.
    switch (archive_opening_by_name(path)) {
      case ArchiveOpening::Opens: ++f.archives; break;
      case ArchiveOpening::WhenSwitchedOn: ++f.closed_disk_images; break;
      case ArchiveOpening::No: break;
    }
    if (has_extension(p, {"pdf"})) ++f.pdfs;
    // The row count is tested before the hook, which may have to look into the file, so a large
    // selection does not cause a read for each row.
    if (is_readable_record_name(path) || (rows.size() == 1 && answers_yes(tests.is_game_record, path)))
      ++f.readable;
    if (is_video_or_audio_extension(p)) ++f.media;
    if (is_image_extension_for_actions(p)) ++f.pictures;
    if (is_vector_geodata(p)) ++f.geodata;
    if (has_extension(p, {"scad"})) ++f.scad;
    if (is_checksum_list(p)) ++f.checksum_lists;
    if (split_part_number(path)) ++f.split_parts;
    if (is_oci_layout(path)) ++f.oci_layouts;
    if (is_model_file(path)) ++f.models;
    if (answers_yes(tests.is_ebook, path)) ++f.ebooks;
    if (is_kicad_file(p)) ++f.kicad;
    if (has_extension(p, {"adoc", "asciidoc"})) ++f.asciidoc;
    if (is_drawio_file(p)) ++f.drawio;
    if (is_convertible_document(path)) ++f.convertible;
    if (answers_yes(tests.is_recording, path)) ++f.recordings;
  }
  return f;
}

void add_panel_facts(SelectionFacts& f, const Panel& panel, std::size_t rows, const OnlyRow* only,
                     const ArchiveReadOnlyTest& read_only) {
  // Keeps the two arguments in step: with any count but one there is no single row, so cursor_only
  // stays false and the panel's folder is judged below.
  if (rows != 1) only = nullptr;
  f.marked = panel.marks.size();
  const PanelEntry* current = panel.current();
  const bool on_entry = current != nullptr && !current->is_parent_row();
  // A single marked row gives true only while the cursor stands on that same row.
  f.cursor_only = only != nullptr && on_entry && fs::path(only->path) == fs::path(current->path());
  f.place = place_kind_of(panel.path, read_only);
  f.in_working_copy = (panel.vcs != nullptr);
  f.on_zfs = panel.zfs && panel.zfs->dataset.has_value();
  f.outside_user_places = is_outside_user_places(panel.path, home_folder());
  // In any other kind of place model_place and space_worthy are not set here and keep the value
  // they came with.
  if (f.place == PlaceClass::Plain) {
    if (only != nullptr && only->is_dir) {
      const fs::path folder(only->path);
      std::optional<std::uint64_t> size;
      // A folder missing from the map has an unknown size, not a size of zero; the root, mount and
      // hook tests then decide alone.
      if (auto it = panel.folder_sizes.find(folder.native()); it != panel.folder_sizes.end()) size = it->second;
      f.model_place = model_place_of(folder, size);
      f.space_worthy = space_worthy_of(folder, size);
    } else {
      // Also reached with one file, several rows or nothing selected. The panel's folder is judged
      // without a size.
      f.model_place = model_place_of(panel.path, std::nullopt);
      f.space_worthy = space_worthy_of(panel.path, std::nullopt);
    }
  }
}

SelectionFacts selection_facts(const Panel& panel, const ArchiveReadOnlyTest& read_only) {
  const std::vector<const FolderEntry*> rows = selection_of(panel);
  SelectionFacts f = count_rows(rows);
  std::optional<OnlyRow> only;
  if (rows.size() == 1) only = OnlyRow{rows.front()->path(), rows.front()->is_dir};
  add_panel_facts(f, panel, rows.size(), only ? &*only : nullptr, read_only);
  return f;
}

}  // namespace quendral
