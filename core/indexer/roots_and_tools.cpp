/*
 * Settles what the indexer can work with: which configured roots can be reached, and which kinds
 * of file the installed programs can read. For roots, a reachable one has its rows moved to its
 * present path and is recorded, while an unreachable one that is known is reported as withheld.
 * For tools, `tool_kinds` builds lists of name endings from the programs found, and
 * `apply_tool_marks` compares such lists with those kept in meta and queues files that deserve
 * another reading.
 */
#include "core/indexer/roots_and_tools.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/extract/tika_server.h"
#include "core/platform/find_program.h"
#include "core/tools/ebook_converter.h"

namespace quendral {
namespace {

std::string join_kinds(const std::vector<std::string>& kinds) {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i) out += ',';
    out += kinds[i];
  }
  return out;
}

// The reverse of `join_kinds`: "png,pdf" gives "png" and "pdf". Empty text gives an empty list and
// not one empty kind, so a store without recorded tools counts as having had none.
std::vector<std::string> split_kinds(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (;;) {
    const std::size_t comma = text.find(',');
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

bool has_kind(const std::vector<std::string>& list, const std::string& kind) {
  return std::find(list.begin(), list.end(), kind) != list.end();
}

void append_kinds(std::vector<std::string>& out, std::initializer_list<const char*> kinds) {
  for (const char* k : kinds) out.emplace_back(k);
}

const std::initializer_list<const char*> kPictures{"png", "jpg", "jpeg", "jpe", "tif", "tiff", "webp", "bmp"};
const std::initializer_list<const char*> kOffice{"doc", "dot", "wps", "wpd", "pub", "ppt", "pps", "pot", "vsd",
                                                 "vsdx", "odg", "sxw", "sxi", "sxd", "lwp", "pages", "key", "wri",
                                                 "wk1", "wks", "123", "sxc", "abw", "cwk", "numbers"};
const std::initializer_list<const char*> kPostScript{"ps", "eps"};
const std::initializer_list<const char*> kTika{"one", "xps", "oxps", "chm", "pst", "ost",
                                               "mht", "mhtml", "hwp", "mdb", "accdb"};
const std::initializer_list<const char*> kTikaWithoutOffice{"doc", "dot", "ppt", "pps", "pot", "pub", "vsd",
                                                            "vsdx", "wpd", "odg", "sxw", "sxc", "sxi", "sxd"};
const std::initializer_list<const char*> kEbooks{"mobi", "azw", "azw3", "fb2", "lit", "pdb"};

// Rewrites the front of the paths at or below `at` and leaves the rest. From "/mnt/a" to
// "/media/a", the path "/mnt/a/x.txt" is cut after 6 characters, and "/x.txt" is put behind the
// new root. The row of `at` itself has nothing left after the cut and becomes the root. The
// caller's transaction keeps the three tables in step.
Status move_root_rows(StoreConnection& c, const std::string& at, const std::string& root) {
  const KeyRange range = path_range_keys(at);
  for (const char* sql : {"UPDATE files SET path = ?4 || substr(path, length(?1) + 1) WHERE path = ?1 OR (path > ?2 AND "
                          "path < ?3)",
                          "UPDATE hashes SET path = ?4 || substr(path, length(?1) + 1) WHERE path = ?1 OR (path > ?2 "
                          "AND path < ?3)",
                          "UPDATE skipped SET path = ?4 || substr(path, length(?1) + 1) WHERE path = ?1 OR (path > ?2 "
                          "AND path < ?3)"}) {
    auto move = c.prepare(sql);
    if (!move) return move.error();
    if (Status done = move->bind_text(1, at).bind_text(2, range.low).bind_text(3, range.high).bind_text(4, root).run();
        !done)
      return done;
  }
  return {};
}

}  // namespace

Result<std::map<std::string, RootRow>> list_roots(SearchStore& store) {
  auto connection = lock_store(store);
  auto rows = connection->prepare("SELECT path, volume, inside, at FROM roots");
  if (!rows) return rows.error();
  std::map<std::string, RootRow> out;
  for (;;) {
    auto row = rows->step();
    if (!row) return row.error();
    if (!*row) break;
    out[rows->text_at(0)] = RootRow{rows->optional_text_at(1), rows->optional_text_at(2), rows->text_at(3)};
  }
  return out;
}

// A folder that opens but holds nothing counts as not reachable, because the bare mount point of
// an absent drive looks the same as an empty root. Treating it as reachable would make all its
// files seem to have vanished.
bool root_is_reachable(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  bool reachable = false;
  for (;;) {
    // readdir gives null both at the end and on an error, and only errno tells them apart, so it
    // has to be cleared before the call.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      reachable = errno != 0;  // a listing that fails counts as reachable
      break;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      reachable = true;
      break;
    }
  }
  ::closedir(dir);
  return reachable;
}

// Roots without a store key are passed over, and an unreachable root without a row appears in
// neither list. The reachability test runs before the lock is taken, so a slow drive does not hold
// up the store.
Result<SettledRoots> settle_roots(SearchStore& store, const std::vector<std::string>& configured) {
  auto stored = list_roots(store);
  if (!stored) return stored.error();
  SettledRoots settled;
  for (const std::string& root : configured) {
    const auto key = store_path_key(root);
    if (!key) continue;
    const auto row = stored->find(*key);
    if (!root_is_reachable(root)) {
      // The withheld path is the one the rows lie under at present, which may differ from the
      // configured root.
      if (row != stored->end()) settled.withheld.push_back(row->second.at);
      continue;
    }
    auto connection = lock_store(store);
    // The move and the new `at` are written together. If the rows moved without the record, the
    // next run would look for them at the old path.
    Status written = in_transaction(*connection, [&](StoreConnection& c) -> Status {
      if (row != stored->end() && row->second.at != *key)
        if (Status moved = move_root_rows(c, row->second.at, *key); !moved) return moved;
      auto insert = c.cached("INSERT OR REPLACE INTO roots(path, volume, inside, at) VALUES (?1, ?2, ?3, ?4)");
      if (!insert) return insert.error();
      return insert->bind_text(1, *key).bind_null(2).bind_null(3).bind_text(4, *key).run();
    });
    if (!written) return written.error();
    settled.reachable.push_back(*key);
  }
  return settled;
}

// Gives the shared flag itself and not a copy, so what a caller writes here is seen by others that
// use the flag.
std::atomic<bool>& document_server_can_run() { return tika_server().usable; }

std::atomic<bool>& ebook_converter_can_run() { return ebook_converter_usable(); }

// `readable` depends on the programs found, while `known` is the same on any machine and covers
// all that `readable` can hold. The order of the lists counts, because `apply_tool_marks` compares
// them as joined text.
ToolKinds tool_kinds(bool document_server, bool ebook_converter) {
  const bool office_for_tika = document_server && find_program("soffice").has_value();
  const bool tesseract = find_program("tesseract").has_value();
  // PDF counts as readable here only with both programs, as pdftoppm turns the pages into pictures
  // and tesseract reads those.
  const bool pdftoppm = tesseract && find_program("pdftoppm").has_value();
  const bool soffice = find_program("soffice").has_value();
  const bool ghostscript = find_program("gs").has_value() || find_program("gswin64c").has_value();

  ToolKinds kinds;
  if (tesseract) append_kinds(kinds.readable, kPictures);
  if (pdftoppm) kinds.readable.emplace_back("pdf");
  if (soffice) append_kinds(kinds.readable, kOffice);
  if (ghostscript) append_kinds(kinds.readable, kPostScript);
  if (document_server) {
    append_kinds(kinds.tika, kTika);
    // These endings are also in the office list, so the document server takes them on only when
    // soffice is not there to read them.
    if (!office_for_tika) append_kinds(kinds.tika, kTikaWithoutOffice);
    kinds.readable.insert(kinds.readable.end(), kinds.tika.begin(), kinds.tika.end());
  }
  if (ebook_converter) {
    append_kinds(kinds.ebooks, kEbooks);
    kinds.readable.insert(kinds.readable.end(), kinds.ebooks.begin(), kinds.ebooks.end());
  }
  append_kinds(kinds.known, kPictures);
  kinds.known.emplace_back("pdf");
  append_kinds(kinds.known, kOffice);
  append_kinds(kinds.known, kPostScript);
  append_kinds(kinds.known, kTika);
  append_kinds(kinds.known, kEbooks);
  return kinds;
}

Status apply_tool_marks(SearchStore& store, const std::vector<std::string>& readable,
                        const std::vector<std::string>& known) {
  const std::string current = join_kinds(readable);
  const std::string known_now = join_kinds(known);
  auto connection = lock_store(store);
  const auto tools2 = store_meta_get(*connection, "tools.2");
  // A store without "tools.2" falls back to "tools", and its known kinds then count as empty, so
  // the comparison below fails as long as `known` is not empty and the marks are brought up to
  // date.
  const std::string previous = tools2 ? *tools2 : store_meta_get(*connection, "tools").value_or("");
  const std::string stored_known = tools2 ? store_meta_get(*connection, "tools.known").value_or("") : std::string();
  if (previous == current && stored_known == known_now) return {};
  // Without a record of the kinds ever readable, those of the previous run stand in for it.
  const std::string had_text = store_meta_get(*connection, "tools.had").value_or(previous);
  const std::vector<std::string> before = split_kinds(previous);
  const std::vector<std::string> had = split_kinds(had_text);
  const std::vector<std::string> now = split_kinds(current);

  // Kinds from before and from now are both gone through, so a kind that was lost is tried again
  // as well as one that was gained. A kind in both lists comes up twice; the second update finds
  // no has_text = 0 left to change.
  std::vector<std::string> names = before;
  names.insert(names.end(), now.begin(), now.end());
  for (const std::string& name : names) {
    const std::string pattern = "%." + name;
    // With "pdf" before and "pdf,ps" now, ps is new and all .ps files are queued, even those that
    // have text, while only the .pdf files without text are. If ps goes and later returns, it is
    // in the "had" list, so just its files without text are queued.
    const bool first_time = has_kind(now, name) && !has_kind(before, name) && !has_kind(had, name);
    auto update = connection->cached(
        first_time ? "UPDATE files SET has_text = NULL, embedded = NULL WHERE lower(path) LIKE ?1"
                   : "UPDATE files SET has_text = NULL WHERE has_text = 0 AND lower(path) LIKE ?1");
    if (!update) return update.error();
    if (Status done = update->bind_text(1, pattern).run(); !done) return done;
  }
  // Kinds are added to this list and not taken out, which is how a returning tool is told from a
  // new one.
  std::vector<std::string> had_after = had;
  for (const std::string& name : now)
    if (!name.empty() && !has_kind(had_after, name)) had_after.push_back(name);
  // The marks are written after the rows are queued. An error in an update above leaves the old
  // marks in place, so the next call finds the difference again and repeats the work.
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"tools", current},
                                   {"tools.2", current},
                                   {"tools.known", known_now},
                                   {"tools.had", join_kinds(had_after)}})
    if (Status done = store_meta_set(*connection, key, value); !done) return done;
  return {};
}

}  // namespace quendral
