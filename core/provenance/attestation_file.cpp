/*
 * Connects attestations to the document reader in bom: recognition hands it the suffixes and two
 * attestation tests, and reading turns its failure into a ProvenanceReadError before any text is
 * parsed.
 */
#include "core/bom/document_file.h"
#include "core/provenance/read_attestations.h"

namespace quendral::provenance {
namespace {

constexpr std::string_view kAttestationSuffixes[] = {".json", ".jsonl", ".ndjson"};

}  // namespace

bool is_attestation_file(const std::filesystem::path& path) {
  return bom::recognise_document(path, kAttestationSuffixes, is_attestation_name, looks_like_attestation);
}

std::variant<Attestation, ProvenanceReadError> read_attestations(const std::filesystem::path& path) {
  auto read = bom::read_document_file(path);
  // Only a file that is too large reports its size; every other failure becomes Io and carries the
  // reader's own error.
  if (auto* error = std::get_if<bom::DocumentReadError>(&read)) {
    if (error->kind == bom::DocumentReadError::Kind::TooLarge) {
      ProvenanceReadError e = read_error(ProvenanceReadError::Kind::TooLarge);
      e.size = error->size;
      return e;
    }
    ProvenanceReadError e = read_error(ProvenanceReadError::Kind::Io);
    e.io = error->io;
    return e;
  }
  return read_attestation_text(std::get<std::string>(read));
}

}  // namespace quendral::provenance
