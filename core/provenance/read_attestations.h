#pragma once
// Which files are attestations, and the reading of one: a whole JSON value
// first, else JSON lines; each value a bare in-toto statement, a DSSE
// envelope or a Sigstore bundle. Problems in a readable file become issues;
// only a file with no attestation at all fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/error.h"
#include "core/provenance/attestation.h"

namespace quendral::provenance {

struct ProvenanceReadError {
  enum class Kind : std::uint8_t { NotAttestation, InvalidJson, TooLarge, Io };
  Kind kind = Kind::NotAttestation;
  std::string message;     // InvalidJson: the fault text
  std::uint64_t line = 0;  // InvalidJson
  std::uint64_t size = 0;  // TooLarge
  std::optional<Error> io; // Io: what the system said
};

bool is_attestation_name(std::string_view lower_name);
bool looks_like_attestation(std::string_view bytes);
// The recogniser F3 asks: the name test, else the content test on the first
// 8 KiB of a ".json", ".jsonl" or ".ndjson" file.
bool is_attestation_file(const std::filesystem::path& path);

std::variant<Attestation, ProvenanceReadError> read_attestations(const std::filesystem::path& path);
// The same over a text in memory (what the file held).
std::variant<Attestation, ProvenanceReadError> read_attestation_text(std::string_view text);

// A JSON integer, or a text of decimal digits with one optional sign, within
// the signed 64-bit range.
std::optional<std::int64_t> json_i64_text(std::string_view digits);

// A failure of that kind with nothing more to say.
ProvenanceReadError read_error(ProvenanceReadError::Kind kind);

// The words of a file-level failure.
Message provenance_error_message(const ProvenanceReadError& error);

}  // namespace quendral::provenance
