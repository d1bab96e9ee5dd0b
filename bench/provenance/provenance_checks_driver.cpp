// What F3 on an attestation does up to the last ✓: the file recognised and
// read, then every subject checked in order as the view's check job does
// it, as a command of its own for bench/provenance_checks.sh. Fails unless
// every subject matches the file here.
//
//   quendral_provenance_checks_driver ATTESTATION

#include <cstdio>

#include "core/base/stop.h"
#include "core/provenance/read_attestations.h"
#include "core/provenance/subject_check.h"

int main(int argc, char** argv) {
  using namespace quendral::provenance;
  if (argc != 2 || !is_attestation_file(argv[1])) {
    std::fputs("usage: quendral_provenance_checks_driver ATTESTATION\n", stderr);
    return 2;
  }
  auto read = read_attestations(argv[1]);
  if (!std::holds_alternative<Attestation>(read)) {
    std::fputs("the attestation cannot be read\n", stderr);
    return 1;
  }
  const quendral::StopFlag stop;
  std::size_t matched = 0;
  for (const AttestedStatement& entry : std::get<Attestation>(read).entries)
    for (const ResourceDescriptor& subject : entry.statement.subjects) {
      if (check_provenance(argv[1], std::nullopt, subject, true, stop).kind != SubjectCheckState::Kind::Matches) {
        std::fputs("a subject does not match its file\n", stderr);
        return 1;
      }
      ++matched;
    }
  std::printf("%zu outputs match\n", matched);
  return 0;
}
