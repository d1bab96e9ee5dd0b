#pragma once
// Test helpers: a signing certificate made by the openssl program with the
// extensions a test names, and a Sigstore bundle that carries it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/base64.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

// Upper-case hexadecimal digits of the bytes, as openssl's "DER:" takes them.
inline std::string hex_text(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The DER bytes of a certificate for the workflow identity below, issued
// by "O=sigstore.dev, CN=sigstore-intermediate", with `extensions` added
// as openssl's -addext reads them; none when openssl cannot make it.
inline std::optional<std::string> make_signing_certificate(const std::filesystem::path& dir,
                                                           const std::vector<std::string>& extensions) {
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout '" +
                        (dir / "key.pem").string() + "' -out '" + (dir / "cert.der").string() +
                        "' -outform DER -subj '/O=sigstore.dev/CN=sigstore-intermediate'"
                        " -addext 'subjectAltName=URI:https://github.com/owner/repo/.github/workflows/rel.yml@refs/tags/v1'";
  for (const std::string& e : extensions) command += " -addext '" + e + "'";
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return read_file(dir / "cert.der");
}

// A bundle whose envelope carries `statement`, signed with `der`, logged once.
inline std::string sigstore_bundle(const std::string& der, const std::string& statement) {
  return R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","dsseEnvelope":{"payloadType":)"
         R"("application/vnd.in-toto+json","payload":")" +
         standard_base64(statement) + R"(","signatures":[{"sig":"AAAA"}]},"verificationMaterial":{"certificate":{)"
         R"("rawBytes":")" + standard_base64(der) +
         R"("},"tlogEntries":[{"logIndex":"42","integratedTime":"+1700000000"}]}})";
}

}  // namespace quendral::testing
