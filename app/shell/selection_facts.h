#pragma once
// What the user points at, told by names alone: how many of the selected
// items are files and folders, how many of the files are archives, PDFs,
// pictures, model files …, and what kind of place the panel shows. The
// action menu offers what fits these facts and the hint line picks its hint
// from them. The only file-system questions are a folder's status for the
// model-store rule, those inside the place tests and the few first bytes
// two kinds are told by: a Palm database's type, and whether a file that
// alone is selected is an opening book or a DhtmlXQ record.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/places/place_class.h"

namespace quendral {

struct Panel;
struct FolderEntry;

struct SelectionFacts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t archives = 0;
  std::uint64_t closed_disk_images = 0;
  std::uint64_t pdfs = 0;
  std::uint64_t readable = 0;
  std::uint64_t media = 0;
  std::uint64_t pictures = 0;
  std::uint64_t geodata = 0;
  std::uint64_t scad = 0;
  std::uint64_t checksum_lists = 0;
  std::uint64_t split_parts = 0;
  std::uint64_t oci_layouts = 0;
  std::uint64_t models = 0;
  std::uint64_t ebooks = 0;
  std::uint64_t kicad = 0;
  std::uint64_t asciidoc = 0;
  std::uint64_t drawio = 0;
  std::uint64_t convertible = 0;
  std::uint64_t marked = 0;
  std::uint64_t recordings = 0;
  // The kind of place the panel shows, as the provider of its place classes it.
  PlaceClass place = PlaceClass::Plain;
  bool cursor_only = false;
  bool in_working_copy = false;
  bool on_zfs = false;
  bool outside_user_places = false;
  bool model_place = false;
  // For a plain folder: the folder in question (the folder under the
  // cursor when it alone is selected, else the panel's) is worth the
  // disk-space view: no system folder, and 1 GiB or more measured, the top
  // of the file system or a mount point.
  bool space_worthy = false;
  bool whisper = false;  // left false here; the callers put the [search] switch for transcription in it

  bool operator==(const SelectionFacts&) const = default;
};

// The name tests of kinds whose readers come with their own subsystems
// (e-books, recordings, model folders, opening books and DhtmlXQ records).
// The program fills them in at start (install_program_hooks); one left
// empty answers no. Game records and the documents the converters take are
// told by the extractor choice itself.
struct SelectionNameTests {
  bool (*is_ebook)(const std::filesystem::path&) = nullptr;
  bool (*is_recording)(const std::filesystem::path&) = nullptr;
  bool (*is_model_folder)(const std::filesystem::path&) = nullptr;
  // An opening book or a DhtmlXQ record: readable when it alone is selected.
  bool (*is_game_record)(const std::filesystem::path&) = nullptr;
  // Whether the model-file code finds a folder of no known size worth a
  // search for models: the top of the file system or a mount point.
  bool (*worth_model_search)(const std::filesystem::path&) = nullptr;
};
SelectionNameTests& selection_name_tests();

// Whether `path` lies outside the places where users keep their files
// (/tmp, /var/tmp, /home, /usr/home, /mnt, /media, the home folder and the
// system's temporary folder).
bool is_outside_user_places(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// Whether an archive is only read; none while that is not known yet. The
// run loop answers without reading the archive (archive_read_only_now); by
// default the archive is read when it has to be.
using ArchiveReadOnlyTest = std::function<std::optional<bool>(const std::filesystem::path& archive)>;
std::optional<bool> archive_read_only_reading(const std::filesystem::path& archive);

// A game-record file by its name: a kind `file_kind_of_name` knows.
bool is_readable_record_name(const std::filesystem::path& path);

// A document that one of the converters (the office suite, Ghostscript)
// turns into something readable, by the entry the extractor choice gives.
bool is_convertible_document(const std::filesystem::path& path);

// The kind of place `folder` is, by the provider of its place. An archive
// not yet known to be writable counts as read-only meanwhile.
PlaceClass place_kind_of(const std::filesystem::path& folder,
                         const ArchiveReadOnlyTest& read_only = archive_read_only_reading);

SelectionFacts selection_facts(const Panel& panel, const ArchiveReadOnlyTest& read_only = archive_read_only_reading);

// The parts of those facts, for a selection counted apart (a large one is
// counted on a thread of its own: selection_count_job.h).
// The counts by name of the rows (files, folders, archives, PDFs …); the
// facts of the panel and its place are left as they are.
SelectionFacts count_rows(const std::vector<const FolderEntry*>& rows);
// The row a selection of one row holds.
struct OnlyRow {
  std::string path;
  bool is_dir = false;
};
// Adds to the counts of `rows` selected rows the facts of the panel and its
// place; `only` is the row when there is one.
void add_panel_facts(SelectionFacts& f, const Panel& panel, std::size_t rows, const OnlyRow* only,
                     const ArchiveReadOnlyTest& read_only);

}  // namespace quendral
