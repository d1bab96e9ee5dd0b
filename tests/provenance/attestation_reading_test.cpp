// Attestation files as F3 reads them: JSON lines with broken lines, files
// that hold no attestation, envelopes in either base64 alphabet, and the
// claims of a Sigstore certificate made here with openssl.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/base64.h"
#include "core/i18n/render.h"
#include "core/provenance/lenient_base64.h"
#include "core/provenance/read_attestations.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/support/signing_certificate.h"

namespace quendral::provenance {
namespace {

using quendral::testing::ScratchDir;

// The text holds no newline, so a test can use it as one whole line of a JSON Lines file and add
// the "\n" itself.
const std::string kStatement =
    R"({"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"ab"}}],)"
    R"("predicateType":"https://slsa.dev/verification_summary/v1","predicate":{"verificationResult":"PASSED"}})";

// Starts from the standard alphabet and rewrites it: the padding goes, '+' becomes '-' and '/'
// becomes '_'. The bytes fb ff encode as "+/8=" and come out as "-_8".
std::string url_safe_unpadded(std::string_view bytes) {
  std::string text = standard_base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

// The payload is pasted in without JSON escaping. That works because no symbol of either base64
// alphabet, nor '=', needs a backslash inside a JSON string.
std::string envelope(const std::string& payload_base64) {
  return R"({"payloadType":"application/vnd.in-toto+json","payload":")" + payload_base64 +
         R"(","signatures":[{"keyid":"","sig":"AAAA"}]})";
}

Attestation read_ok(std::string_view text) {
  auto read = read_attestation_text(text);
  // The helper returns a value, so it can't use a fatal assertion, which needs a void function. It
  // records the failure and hands back an empty Attestation; callers therefore assert the number
  // of entries or issues before they index into them.
  if (auto* error = std::get_if<ProvenanceReadError>(&read)) {
    ADD_FAILURE() << render(provenance_error_message(*error));
    return {};
  }
  return std::get<Attestation>(read);
}

TEST(LenientBase64, ReadsBothAlphabetsWithOrWithoutPaddingAndRefusesStrayBits) {
  struct Case {
    std::string_view text;
    // nullopt means the text must be refused. In a three-symbol group the last symbol has two
    // spare low bits: 'k' is 36 (100100) and leaves them zero, while 'l' is 37 (100101) and
    // doesn't. A lone "a" carries six bits, too few for a byte.
    std::optional<std::string> bytes;
  } cases[] = {
      {"+/8=", std::string("\xfb\xff")},
      {"-_8", std::string("\xfb\xff")},  // URL-safe, no padding
      {"  aGk=\n", std::string("hi")},
      {"aGk", std::string("hi")},
      {"aGl=", std::nullopt},  // the last symbol carries bits that are not zero
      {"aGk==", std::nullopt},
      {"a", std::nullopt},
      {"+_8=", std::nullopt},  // alphabets mixed
  };
  for (const Case& c : cases) EXPECT_EQ(decode_lenient_base64(c.text), c.bytes) << c.text;
}

TEST(AttestationReading, JsonLinesKeepTheirGoodStatementsAndNameTheBrokenLine) {
  const std::string text = kStatement + "\n\n{not json\n" + envelope(url_safe_unpadded(kStatement)) + "\n";
  const Attestation a = read_ok(text);
  ASSERT_EQ(a.entries.size(), 2u);
  EXPECT_EQ(a.entries[0].line, 1u);
  EXPECT_EQ(a.entries[1].line, 4u);  // the blank line counts
  EXPECT_TRUE(std::holds_alternative<DsseEnvelope>(a.entries[1].wrapper));
  ASSERT_EQ(a.entries[1].signatures.size(), 1u);
  EXPECT_FALSE(a.entries[1].signatures[0].key_id);  // an empty key id is none
  // The length counts decoded bytes: "AAAA" is four symbols of six bits, 24 bits or 3 bytes.
  EXPECT_EQ(a.entries[1].signatures[0].signature_length, 3u);
  ASSERT_EQ(a.issues.size(), 1u);
  EXPECT_EQ(a.issues[0].line, 3u);
  EXPECT_EQ(a.issues[0].kind, AttestationIssueKind::NotJson);
  EXPECT_TRUE(render(a.issues[0].text).starts_with("Not JSON: ")) << render(a.issues[0].text);
  EXPECT_NE(render(a.issues[0].text).find("at line 1 column"), std::string::npos) << render(a.issues[0].text);
}

TEST(AttestationReading, FilesWithoutAnAttestationFailAsAWhole) {
  struct Case {
    std::string text;
    // Compared as a prefix, since the JSON case goes on with the parser's own detail after the
    // colon. With two broken lines, the message names the first.
    std::string words;
  } cases[] = {
      {"[{}]", "This file holds no in-toto attestation."},
      {"{\"a\":1}\n{\"b\":2}\n", "This file holds no in-toto attestation."},
      {"{x\n{y\n", "This file isn't valid JSON (line 1): "},
      // A bundle with a plain signature and no envelope is no attestation.
      {R"({"mediaType":"application/vnd.dev.sigstore.bundle.v0.3+json","messageSignature":{}})",
       "This file holds no in-toto attestation."},
  };
  for (const Case& c : cases) {
    // Calls the reader directly because here an error is the wanted result, which read_ok would
    // report as a failure.
    auto read = read_attestation_text(c.text);
    ASSERT_TRUE(std::holds_alternative<ProvenanceReadError>(read)) << c.text;
    EXPECT_TRUE(render(provenance_error_message(std::get<ProvenanceReadError>(read))).starts_with(c.words))
        << render(provenance_error_message(std::get<ProvenanceReadError>(read)));
  }
}

TEST(AttestationReading, ALineNestedTooDeeplyIsABrokenLineNotACrash) {
  // The brackets balance, so the text is well-formed JSON and only its depth, 200 arrays inside
  // one object, can get it refused.
  const std::string deep = "{\"_type\":" + std::string(200, '[') + std::string(200, ']') + "}";
  // The good statement in front keeps the read from failing as a whole, so the deep line shows up
  // as an issue.
  const Attestation a = read_ok(kStatement + "\n" + deep + "\n");
  ASSERT_EQ(a.entries.size(), 1u);
  ASSERT_EQ(a.issues.size(), 1u);
  EXPECT_EQ(a.issues[0].line, 2u);
  EXPECT_NE(render(a.issues[0].text).find("nested too deeply"), std::string::npos) << render(a.issues[0].text);
  // The same inside an envelope's payload.
  const Attestation b = read_ok(kStatement + "\n" + envelope(standard_base64(deep)) + "\n");
  ASSERT_EQ(b.issues.size(), 1u);
  EXPECT_TRUE(render(b.issues[0].text).starts_with("The payload is not JSON: nested too deeply"))
      << render(b.issues[0].text);
}

TEST(AttestationReading, EnvelopesOfAnotherTypeOrWithBadBase64AreIssues) {
  const std::string charset = R"({"payloadType":"application/vnd.in-toto+json; charset=utf-8","payload":""})";
  // The payload type is the accepted one here, so reading gets as far as the base64, which fails
  // on the stray bits of 'l'.
  const std::string bad = R"({"payloadType":"application/vnd.in-toto+json","payload":"aGl="})";
  const Attestation a = read_ok(kStatement + "\n" + charset + "\n" + bad + "\n");
  // Issues come in the order of their lines, so index 0 is the charset line and index 1 the bad
  // base64.
  ASSERT_EQ(a.issues.size(), 2u);
  EXPECT_EQ(render(a.issues[0].text),
            "The payload is \"application/vnd.in-toto+json; charset=utf-8\", not an in-toto statement");
  EXPECT_EQ(render(a.issues[1].text), "The payload is not valid base64");
}

TEST(AttestationRecognition, NamesAndFirstBytes) {
  for (std::string_view name : {"release.intoto.jsonl", "provenance.json", "app.provenance.json", "x.sigstore"})
    EXPECT_TRUE(is_attestation_name(name)) << name;
  // The ending alone isn't enough: "provenance.json" must be the whole name or follow a dot, as in
  // "app.provenance.json", not a hyphen.
  EXPECT_FALSE(is_attestation_name("my-provenance.json"));
  EXPECT_TRUE(looks_like_attestation(kStatement));
  // Behind 9000 spaces the statement begins too far into the text to be recognised.
  EXPECT_FALSE(looks_like_attestation(std::string(9000, ' ') + kStatement));
  ScratchDir dir;
  // The content "x" is no attestation, so the name has to decide, and its capitals must not
  // matter.
  quendral::testing::write_file(dir / "Release.INTOTO.JSONL", "x");
  EXPECT_TRUE(is_attestation_file(dir / "Release.INTOTO.JSONL"));
}

std::string bundle(const std::string& der, const std::string& payload) {
  return quendral::testing::sigstore_bundle(der, payload);
}

TEST(SigningCertificate, TheDerIssuerClaimWinsOverTheRawOne) {
  ScratchDir dir;
  // Arcs 1 to 6 hold their text as raw bytes, arcs 8 to 22 as a DER UTF8String.
  auto der = quendral::testing::make_signing_certificate(dir.path(), {"1.3.6.1.4.1.57264.1.1=DER:" + quendral::testing::hex_text("https://raw.example"),
                                    "1.3.6.1.4.1.57264.1.8=ASN1:UTF8String:https://token.actions.githubusercontent.com",
                                    "1.3.6.1.4.1.57264.1.6=DER:" + quendral::testing::hex_text("refs/tags/v1"),
                                    "1.3.6.1.4.1.57264.1.7=ASN1:UTF8String:ignored"});
  // Without a certificate there is nothing to check, so the test is skipped, not failed.
  if (!der) GTEST_SKIP() << "openssl cannot make the certificate";
  const Attestation a = read_ok(bundle(*der, kStatement));
  ASSERT_EQ(a.entries.size(), 1u);
  ASSERT_TRUE(a.entries[0].certificate) << (a.issues.empty() ? "" : render(a.issues[0].text));
  const SigningCertificate& cert = *a.entries[0].certificate;
  // This test doesn't pass in the identity, the issuer name or the log values below; they come
  // from the support helpers and must stay in step with them.
  EXPECT_EQ(cert.identity, "https://github.com/owner/repo/.github/workflows/rel.yml@refs/tags/v1");
  EXPECT_EQ(cert.issuer, "O=sigstore.dev, CN=sigstore-intermediate");
  const std::vector<CertificateClaim> want = {
      {CertificateClaimKind::Issuer, "https://token.actions.githubusercontent.com"},
      {CertificateClaimKind::SourceRepositoryRef, "refs/tags/v1"}};
  // Comparing whole vectors also pins the order and rules out extras: arc 1 adds no second Issuer,
  // and the "ignored" text of arc 7 must not appear.
  EXPECT_EQ(cert.claims, want);
  EXPECT_LT(cert.not_before, cert.not_after);
  ASSERT_EQ(a.entries[0].tlog_entries.size(), 1u);
  EXPECT_EQ(a.entries[0].tlog_entries[0].log_index, 42);
  EXPECT_EQ(a.entries[0].tlog_entries[0].integrated_time, 1'700'000'000);
  EXPECT_TRUE(std::holds_alternative<SigstoreBundle>(a.entries[0].wrapper));
}

TEST(SigningCertificate, AnUnreadableCertificateKeepsTheStatement) {
  const Attestation a = read_ok(bundle("not a certificate", kStatement));
  // A bad certificate costs only the certificate: the statement stays as an entry, and the problem
  // is reported beside it as an issue.
  ASSERT_EQ(a.entries.size(), 1u);
  EXPECT_FALSE(a.entries[0].certificate);
  ASSERT_EQ(a.issues.size(), 1u);
  EXPECT_EQ(a.issues[0].kind, AttestationIssueKind::BadCertificate);
  EXPECT_TRUE(render(a.issues[0].text).starts_with("The certificate could not be read: ")) << render(a.issues[0].text);
}

}  // namespace
}  // namespace quendral::provenance
