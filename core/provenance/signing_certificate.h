#pragma once
// What a Sigstore signing certificate claims: its first e-mail or URI
// name, its issuer, its validity and the Fulcio claims of its extensions.
// The certificate is read, never verified. libcrypto is opened on first use.

#include <string>
#include <string_view>
#include <variant>

#include "core/provenance/attestation.h"

namespace quendral::provenance {

// The certificate, or the parser's words when the DER bytes are no
// certificate (or libcrypto cannot be loaded).
std::variant<SigningCertificate, std::string> read_signing_certificate(std::string_view der);

}  // namespace quendral::provenance
