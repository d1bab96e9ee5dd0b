#pragma once
// The outputs of a build checked against the files here: each subject is
// looked for next to the attestation file or in the other panel's folder,
// never outside them, and its SHA-256 (else SHA-512) compared with the
// digest the statement names. A match says nothing about the signature.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/message.h"
#include "core/base/stop.h"
#include "core/provenance/attestation.h"

namespace quendral::provenance {

// Files larger than this wait for the user's Enter.
inline constexpr std::uint64_t kAutomaticCheckLimit = 268'435'456;

struct SubjectCheckState {
  enum class Kind : std::uint8_t { Matches, Differs, Missing, Large, Algorithms, Image, NoDigest, Unreadable };
  Kind kind = Kind::Missing;
  std::filesystem::path file;
  std::string algorithm;  // Matches, Differs
  std::string expected, actual;  // Differs
  std::uint64_t size = 0;  // Large
  std::vector<std::string> algorithms;  // Algorithms
  Message reason;  // Unreadable
};

SubjectCheckState check_provenance(const std::filesystem::path& attestation,
                                   const std::optional<std::filesystem::path>& other_folder,
                                   const ResourceDescriptor& subject, bool skip_large, const StopFlag& stop);

// How many files the checks have read whole since the process started.
std::uint64_t subject_files_hashed();

}  // namespace quendral::provenance
