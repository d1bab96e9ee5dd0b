/*
 * Turns the DER bytes of one X.509 certificate into a SigningCertificate, or into a text saying
 * why that failed. The reader parses the certificate once, fills identity, issuer and validity
 * through small helpers, then walks the extensions and maps the Fulcio ones to claims. Every
 * libcrypto call goes through the CryptoLibrary table passed to each helper. Helpers that can fail
 * without ruining the result drain or ignore the failure, so a certificate that parses still
 * yields a result with gaps.
 */
#include "core/provenance/signing_certificate.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <optional>

#include "core/base/utf8.h"
#include "core/platform/loaded_crypto.h"

namespace quendral::provenance {
namespace {

// The closing dot matters: what follows the prefix must be the last arc alone, which is then
// parsed as a number.
constexpr std::string_view kFulcioPrefix = "1.3.6.1.4.1.57264.1.";

// The kind of a Fulcio extension arc, and whether its value is DER.
std::optional<std::pair<CertificateClaimKind, bool>> claim_of_arc(std::uint32_t arc) {
  using K = CertificateClaimKind;
  switch (arc) {
    case 1: return std::pair{K::Issuer, false};
    case 2: return std::pair{K::BuildTrigger, false};
    case 3: return std::pair{K::SourceRepositoryDigest, false};
    case 4: return std::pair{K::WorkflowName, false};
    case 5: return std::pair{K::WorkflowRepository, false};
    case 6: return std::pair{K::SourceRepositoryRef, false};
    default: break;
  }
  // Arcs 8 to 22 index the table by arc - 8, so its 15 entries must stay in arc order: arc 12
  // takes kDer[4], SourceRepositoryUri. Arc 7 and anything above 22 yield no claim.
  if (arc < 8 || arc > 22) return std::nullopt;
  constexpr K kDer[] = {K::Issuer,
                        K::BuildSignerUri,
                        K::BuildSignerDigest,
                        K::RunnerEnvironment,
                        K::SourceRepositoryUri,
                        K::SourceRepositoryDigest,
                        K::SourceRepositoryRef,
                        K::SourceRepositoryIdentifier,
                        K::SourceRepositoryOwnerUri,
                        K::SourceRepositoryOwnerIdentifier,
                        K::BuildConfigUri,
                        K::BuildConfigDigest,
                        K::BuildTrigger,
                        K::RunInvocationUri,
                        K::SourceRepositoryVisibility};
  return std::pair{kDer[arc - 8], true};
}

// An empty or missing string gives empty text. The bytes are not required to be UTF-8, hence the
// repair before they go into a std::string meant for display.
std::string text_of(const CryptoLibrary& lib, const ASN1_STRING* s) {
  const unsigned char* data = lib.ASN1_STRING_get0_data(s);
  const int length = lib.ASN1_STRING_length(s);
  if (data == nullptr || length <= 0) return {};
  return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
}

// Reports the oldest queued error, which is the first thing the parser stumbled on, then empties
// the queue so that a later failure does not report this one's leftovers.
std::string parser_error(const CryptoLibrary& lib) {
  const unsigned long code = lib.ERR_get_error();
  if (code == 0) return "not a DER certificate";
  char buffer[256];
  lib.ERR_error_string_n(code, buffer, sizeof buffer);
  while (lib.ERR_get_error() != 0) {
  }
  return buffer;
}

// timegm reads the broken-down time as UTC, whatever the local zone. A missing or unconvertible
// time becomes 0, which callers cannot tell from the epoch itself.
std::int64_t unix_seconds(const CryptoLibrary& lib, const ASN1_TIME* time) {
  std::tm tm{};
  if (time == nullptr || lib.ASN1_TIME_to_tm(time, &tm) != 1) return 0;
  return static_cast<std::int64_t>(timegm(&tm));
}

// Joins the name's entries in certificate order, as in "O=Example, CN=ca". One unreadable entry
// discards what was gathered and returns the marker text, so a partial issuer is not shown as a
// whole one.
std::string issuer_text(const CryptoLibrary& lib, const X509_NAME* name) {
  if (name == nullptr) return "<X509Error: Invalid X.509 name>";
  std::string out;
  const int count = lib.X509_NAME_entry_count(name);
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* entry = lib.X509_NAME_get_entry(name, i);
    if (entry == nullptr) return "<X509Error: Invalid X.509 name>";
    const ASN1_OBJECT* object = lib.X509_NAME_ENTRY_get_object(entry);
    std::string label;
    const int nid = lib.OBJ_obj2nid(object);
    if (const char* sn = nid != NID_undef ? lib.OBJ_nid2sn(nid) : nullptr) {
      label = sn;
    } else {
      char dotted[128];
      // An attribute libcrypto has no short name for is labelled by its dotted number; the final 1
      // asks for digits instead of a name.
      const int n = lib.OBJ_obj2txt(dotted, sizeof dotted, object, 1);
      if (n <= 0) return "<X509Error: Invalid X.509 name>";
      label = dotted;
    }
    unsigned char* utf8 = nullptr;
    const int length = lib.ASN1_STRING_to_UTF8(&utf8, lib.X509_NAME_ENTRY_get_data(entry));
    if (length < 0) return "<X509Error: Invalid X.509 name>";
    if (!out.empty()) out += ", ";
    out += label + "=" + to_valid_utf8(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
    // ASN1_STRING_to_UTF8 allocated this buffer, so libcrypto's own free must release it.
    // CRYPTO_free is the function behind the OPENSSL_free macro, which is why it takes a file and
    // a line.
    lib.CRYPTO_free(utf8, __FILE__, __LINE__);
  }
  return out;
}

// Takes the first e-mail or URI in the order of the subject alternative names and passes over
// other kinds, such as DNS names. The decoded list belongs to this function, so the loop leaves by
// break, not return, to reach the free below.
std::string first_identity(const CryptoLibrary& lib, X509* cert) {
  auto* names = static_cast<GENERAL_NAMES*>(lib.X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return {};
  std::string out;
  const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(names);
  const int count = lib.OPENSSL_sk_num(stack);
  for (int i = 0; i < count; ++i) {
    const auto* name = static_cast<const GENERAL_NAME*>(lib.OPENSSL_sk_value(stack, i));
    if (name == nullptr) continue;
    if (name->type == GEN_EMAIL) {
      out = text_of(lib, name->d.rfc822Name);
      break;
    }
    if (name->type == GEN_URI) {
      out = text_of(lib, name->d.uniformResourceIdentifier);
      break;
    }
  }
  lib.GENERAL_NAMES_free(names);
  return out;
}

// Unwraps a DER UTF8String. The parse moves only the local pointer, so when it fails the untouched
// extension bytes can still be returned as text, after the errors it queued are cleared.
std::string der_utf8_or_raw(const CryptoLibrary& lib, const ASN1_OCTET_STRING* raw) {
  const unsigned char* p = lib.ASN1_STRING_get0_data(raw);
  const int length = lib.ASN1_STRING_length(raw);
  if (ASN1_UTF8STRING* s = lib.d2i_ASN1_UTF8STRING(nullptr, &p, length)) {
    std::string text = text_of(lib, s);
    lib.ASN1_UTF8STRING_free(s);
    return text;
  }
  while (lib.ERR_get_error() != 0) {
  }
  return text_of(lib, raw);
}

}  // namespace

std::variant<SigningCertificate, std::string> read_signing_certificate(std::string_view der) {
  Result<const CryptoLibrary*> loaded = crypto_library();
  if (!loaded) return std::string("libcrypto could not be loaded");
  const CryptoLibrary& lib = **loaded;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* raw_cert = lib.d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (raw_cert == nullptr) return parser_error(lib);
  // From here the certificate is freed on every way out; the extension pointers fetched below
  // belong to it and must not outlive it.
  std::unique_ptr<X509, void (*)(X509*)> cert(raw_cert, lib.X509_free);

  SigningCertificate out;
  out.identity = first_identity(lib, cert.get());
  out.issuer = issuer_text(lib, lib.X509_get_issuer_name(cert.get()));
  out.not_before = unix_seconds(lib, lib.X509_get0_notBefore(cert.get()));
  out.not_after = unix_seconds(lib, lib.X509_get0_notAfter(cert.get()));

  // Runs parallel to out.claims by index: entry i says whether claim i came from a DER value. Both
  // grow together, and the sort has to wait until the loop is done because it would break the
  // pairing.
  std::vector<bool> from_der;
  const int count = lib.X509_get_ext_count(cert.get());
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* ext = lib.X509_get_ext(cert.get(), i);
    char dotted[128];
    const int n = lib.OBJ_obj2txt(dotted, sizeof dotted, lib.X509_EXTENSION_get_object(ext), 1);
    // OBJ_obj2txt returns the full length even when it had to cut the text, so 128 or more means a
    // truncated identifier.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof dotted) continue;
    const std::string_view oid(dotted, static_cast<std::size_t>(n));
    if (!oid.starts_with(kFulcioPrefix)) continue;
    const std::string_view rest = oid.substr(kFulcioPrefix.size());
    std::uint32_t arc = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), arc);
    // The whole remainder must be one number: "8" passes, "8.1" stops at the dot and is skipped,
    // and a number too big for 32 bits fails in from_chars.
    if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) continue;
    auto kind = claim_of_arc(arc);
    if (!kind) continue;
    const ASN1_OCTET_STRING* value = lib.X509_EXTENSION_get_data(ext);
    std::string text = kind->second ? der_utf8_or_raw(lib, value) : text_of(lib, value);
    auto same = std::find_if(out.claims.begin(), out.claims.end(),
                             [&](const CertificateClaim& c) { return c.kind == kind->first; });
    if (same == out.claims.end()) {
      out.claims.push_back({kind->first, std::move(text)});
      from_der.push_back(kind->second);
      continue;
    }
    // A DER value replaces a raw one of the same kind, once.
    const std::size_t at = static_cast<std::size_t>(same - out.claims.begin());
    // Arcs 1 and 8 both mean Issuer. If 1 comes first, 8 overwrites its value; if 8 comes first, 1
    // is dropped. Between two values of the same form the first one stays.
    if (kind->second && !from_der[at]) {
      same->value = std::move(text);
      from_der[at] = true;
    }
  }
  // Orders the claims by their place in the enum, so the result does not depend on the order of
  // the extensions.
  std::stable_sort(out.claims.begin(), out.claims.end(),
                   [](const CertificateClaim& a, const CertificateClaim& b) { return a.kind < b.kind; });
  return out;
}

}  // namespace quendral::provenance
