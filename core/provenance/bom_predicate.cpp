/*
 * Turns the JSON text kept in a CycloneDX predicate into an indented file in the cache and returns
 * its path. The predicate's type is checked first, so another kind of statement neither creates
 * the folder nor uses up the first-write flag.
 */
#include "core/provenance/bom_predicate.h"

#include <atomic>

#include "core/base/utf8.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"
#include "core/provenance/json_text.h"
#include "core/text/letter_class.h"

namespace quendral::provenance {
namespace {

// The exchange below gives true to exactly one caller, even when threads race, so later writes
// keep the files already made.
std::atomic<bool> first_write{true};

// "my app/1.0" becomes "my_app_1.0.cdx.json": separators turn into "_", so the name cannot lead
// into another folder. A byte that does not decode counts as length 1, which keeps the loop
// moving.
std::string safe_file_name(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Sequence seq = decode_utf8_at(name, at);
    const std::size_t length = seq.length == 0 ? 1 : seq.length;
    const char32_t c = seq.code_point;
    const bool keep = seq.length != 0 && (is_alphabetic(c) || is_numeric(c) || c == '-' || c == '_' || c == '.');
    if (keep) out.append(name.substr(at, length));
    else out.push_back('_');
    at += length;
  }
  return out + ".cdx.json";
}

}  // namespace

std::variant<std::filesystem::path, NotCycloneDx, Error> provenance_bom_predicate(const AttestedStatement& entry,
                                                                                  std::string_view name) {
  const auto* bom = std::get_if<CycloneDxPredicate>(&entry.statement.predicate);
  if (bom == nullptr) return NotCycloneDx{};
  Result<std::filesystem::path> folder = process_cache_dir("provenance", first_write.exchange(false));
  if (!folder) return folder.error();
  const std::filesystem::path file = *folder / safe_file_name(name);
  if (Status written = write_file_atomically(file, pretty_json(json_of_text(bom->json)), true); !written)
    return written.error();
  return file;
}

}  // namespace quendral::provenance
