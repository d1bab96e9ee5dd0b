/*
 * Turns the text of an attestation file into statements with their signatures, log entries and
 * certificate. The text is parsed as one JSON value first and, when that fails, line by line;
 * read_attestation_value sorts a value into bundle, envelope or bare statement, a bundle being the
 * envelope inside it plus its verification material. The readers share one issue list: an unusable
 * value adds to it and returns nothing, while a bad certificate adds to it and keeps the entry.
 * Issues reach the caller only if at least one entry was read; otherwise a single file-level error
 * stands for them.
 */
#include "core/provenance/read_attestations.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/bom/document_file.h"
#include "core/provenance/json_text.h"
#include "core/provenance/lenient_base64.h"
#include "core/provenance/read_statement.h"
#include "core/provenance/signing_certificate.h"
#include "core/text/white_space.h"

namespace quendral::provenance {
namespace {

using json = nlohmann::json;
using Issues = std::vector<AttestationIssue>;
using Line = std::optional<std::uint64_t>;

constexpr std::string_view kInTotoPayloadType = "application/vnd.in-toto+json";
constexpr std::string_view kBundleMediaType = "application/vnd.dev.sigstore.bundle";

void add_issue(Issues& issues, Line line, AttestationIssueKind kind, Message text) {
  issues.push_back(AttestationIssue{line, std::move(text), kind});
}

// Accepts a number or its decimal text, since the protobuf JSON mapping writes 64-bit integers as
// strings. An unsigned number above INT64_MAX is refused, as the conversion would turn it
// negative.
std::optional<std::int64_t> json_i64_field(const json& value, std::string_view name) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(name);
  if (it == value.end()) return std::nullopt;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return it->get<std::int64_t>();
  }
  if (it->is_string()) return json_i64_text(it->get_ref<const std::string&>());
  return std::nullopt;
}

// An element that is no object still yields an entry, so the count matches the array;
// signature_length is set only when the text decodes.
std::vector<DsseSignature> read_dsse_signatures(const json& array) {
  std::vector<DsseSignature> out;
  for (const json& element : array) {
    DsseSignature s;
    if (element.is_object()) {
      if (auto key = text_member(element, "keyid"); key && !key->empty()) s.key_id = std::move(key);
      if (auto sig = text_member(element, "sig"))
        if (auto bytes = decode_lenient_base64(*sig)) s.signature_length = bytes->size();
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<TlogEntry> read_tlog_entries(const json& array) {
  std::vector<TlogEntry> out;
  for (const json& element : array) {
    TlogEntry e;
    if (auto index = json_i64_field(element, "logIndex"); index && *index >= 0) e.log_index = index;
    e.integrated_time = json_i64_field(element, "integratedTime");
    e.kind = text_at(element, "/kindVersion/kind");
    // operator[] on a const object requires the key to exist, so contains has to be tested before
    // it.
    e.has_inclusion_proof = element.is_object() && element.contains("inclusionProof") && element["inclusionProof"].is_object();
    e.has_inclusion_promise =
        element.is_object() && element.contains("inclusionPromise") && element["inclusionPromise"].is_object();
    out.push_back(std::move(e));
  }
  return out;
}

// The checks run from the outside in: payload type, then base64, then JSON. The first failure adds
// one issue and gives up the envelope. A value that is no object has no payloadType text, so it
// stops at the first check.
std::optional<AttestedStatement> read_dsse_envelope(const json& value, Line line, Issues& issues) {
  const std::optional<std::string> type = text_member(value, "payloadType");
  if (!type || *type != kInTotoPayloadType) {
    add_issue(issues, line, AttestationIssueKind::NotInToto,
              Message("provenance.issue.not_in_toto", {{"type", quoted_text(type)}}));
    return std::nullopt;
  }
  std::optional<std::string> payload;
  if (auto text = text_member(value, "payload")) payload = decode_lenient_base64(*text);
  if (!payload) {
    add_issue(issues, line, AttestationIssueKind::BadBase64, Message("provenance.issue.bad_base64"));
    return std::nullopt;
  }
  auto parsed = parse_json_text(*payload);
  if (auto* fault = std::get_if<JsonFault>(&parsed)) {
    add_issue(issues, line, AttestationIssueKind::NotJson,
              Message("provenance.issue.payload_not_json", {{"detail", fault->text}}));
    return std::nullopt;
  }
  AttestedStatement entry;
  entry.line = line;
  if (auto it = value.find("signatures"); it != value.end() && it->is_array()) entry.signatures = read_dsse_signatures(*it);
  entry.statement = read_statement(std::get<json>(parsed), line, issues);
  // read_attestation_value replaces this wrapper when the envelope came from a bundle.
  entry.wrapper = DsseEnvelope{};
  return entry;
}

void read_bundle_material(const json& material, AttestedStatement& entry, Line line, Issues& issues) {
  const json* raw = &value_at(material, "/certificate/rawBytes");
  // Presence, not content, picks the place: the chain's first certificate is read only when
  // /certificate/rawBytes is absent, so a null there keeps the chain from being tried. A value
  // that is not text gives no certificate and no issue.
  if (!material.is_object() || !material.contains(json::json_pointer("/certificate/rawBytes")))
    raw = &value_at(material, "/x509CertificateChain/certificates/0/rawBytes");
  if (raw->is_string()) {
    auto bytes = decode_lenient_base64(raw->get_ref<const std::string&>());
    auto bad = [&](std::string detail) {
      add_issue(issues, line, AttestationIssueKind::BadCertificate,
                Message("provenance.issue.bad_certificate", {{"detail", std::move(detail)}}));
    };
    if (!bytes) {
      bad("not base64");
    } else {
      auto cert = read_signing_certificate(*bytes);
      if (auto* words = std::get_if<std::string>(&cert)) bad(*words);
      else entry.certificate = std::move(std::get<SigningCertificate>(cert));
    }
  }
  entry.public_key_hint = text_at(material, "/publicKey/hint");
  if (material.is_object())
    if (auto it = material.find("tlogEntries"); it != material.end() && it->is_array())
      entry.tlog_entries = read_tlog_entries(*it);
}

// The order of the tests decides. A bundle's mediaType wins whatever other members there are; then
// payloadType marks an envelope, and _type a bare statement. The media type is matched as a prefix
// because a version can follow it, as in "application/vnd.dev.sigstore.bundle.v0.3+json".
std::optional<AttestedStatement> read_attestation_value(const json& value, Line line, Issues& issues) {
  auto not_attestation = [&] {
    add_issue(issues, line, AttestationIssueKind::NotAttestation, Message("provenance.issue.not_attestation"));
    return std::nullopt;
  };
  if (!value.is_object() || value.empty()) return not_attestation();
  if (auto media = text_member(value, "mediaType"); media && media->starts_with(kBundleMediaType)) {
    auto envelope = value.find("dsseEnvelope");
    if (envelope == value.end()) {
      add_issue(issues, line, AttestationIssueKind::NotAttestation, Message("provenance.issue.plain_bundle"));
      return std::nullopt;
    }
    std::optional<AttestedStatement> entry = read_dsse_envelope(*envelope, line, issues);
    if (!entry) return std::nullopt;
    entry->wrapper = SigstoreBundle{*media};
    if (auto material = value.find("verificationMaterial"); material != value.end())
      read_bundle_material(*material, *entry, line, issues);
    return entry;
  }
  if (value.contains("payloadType")) return read_dsse_envelope(value, line, issues);
  if (value.contains("_type")) {
    AttestedStatement entry;
    entry.line = line;
    entry.statement = read_statement(value, line, issues);
    return entry;
  }
  return not_attestation();
}

}  // namespace

ProvenanceReadError read_error(ProvenanceReadError::Kind kind) {
  ProvenanceReadError e;
  e.kind = kind;
  return e;
}

// from_chars takes no leading plus, so the sign is removed and only a minus put back. Keeping the
// minus in the text lets "-9223372036854775808" parse, whose digits alone would overflow. A sign
// without digits, or a value out of range, gives none.
std::optional<std::int64_t> json_i64_text(std::string_view digits) {
  std::string_view body = digits;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  for (char c : body)
    if (c < '0' || c > '9') return std::nullopt;
  std::string text = (negative ? "-" : "") + std::string(body);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The test is case-sensitive, so the name has to come in lower case. "a.provenance.json" and
// "provenance.json" match, "my-provenance.json" does not.
bool is_attestation_name(std::string_view name) {
  for (std::string_view end : {".intoto.jsonl", ".intoto.json", ".sigstore.json", ".sigstore", ".dsse.json",
                               ".provenance.json", ".build.slsa"})
    if (name.ends_with(end)) return true;
  return name == "provenance.json";
}

// A substring search without parsing: key and value may stand anywhere within the first
// kSniffBytes, in no set relation, so a match is a hint and does not prove that the file will
// read.
bool looks_like_attestation(std::string_view bytes) {
  const std::string_view window = bytes.substr(0, bom::kSniffBytes);
  auto has = [&](std::string_view what) { return window.find(what) != std::string_view::npos; };
  if (has("\"payloadType\"") && has(kInTotoPayloadType)) return true;
  if (has("\"_type\"") && has(kStatementTypePrefix)) return true;
  return has(kBundleMediaType);
}

std::variant<Attestation, ProvenanceReadError> read_attestation_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Attestation out;
  auto whole = parse_json_text(text);
  if (auto* value = std::get_if<json>(&whole)) {
    if (auto entry = read_attestation_value(*value, std::nullopt, out.issues)) {
      out.entries.push_back(std::move(*entry));
      return out;
    }
    // The issues gathered in out are dropped here; the caller sees the kind alone.
    return read_error(ProvenanceReadError::Kind::NotAttestation);
  }
  bool any_unparsed = false;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Blank lines are counted too, so number is the line in the file.
    ++number;
    const std::string_view piece = trim_white_space(text.substr(start, end - start));
    start = end + 1;
    if (!piece.empty()) {
      auto parsed = parse_json_text(piece);
      if (auto* fault = std::get_if<JsonFault>(&parsed)) {
        any_unparsed = true;
        add_issue(out.issues, number, AttestationIssueKind::NotJson,
                  Message("provenance.issue.line_not_json", {{"detail", fault->text}}));
      } else if (auto entry = read_attestation_value(std::get<json>(parsed), number, out.issues)) {
        out.entries.push_back(std::move(*entry));
      }
    }
    if (end == text.size()) break;
  }
  if (!out.entries.empty()) return out;
  // The file is called invalid JSON only if some line failed to parse and no issue is of another
  // kind. any_unparsed is needed because an envelope whose payload is not JSON also reports
  // NotJson: a file of such lines alone ends as NotAttestation, as does one of blank lines.
  bool only_json_faults = any_unparsed;
  for (const AttestationIssue& issue : out.issues)
    if (issue.kind != AttestationIssueKind::NotJson) only_json_faults = false;
  if (!only_json_faults) return read_error(ProvenanceReadError::Kind::NotAttestation);
  // The JSON case returned above, so whole holds a fault; its text and line describe the file, not
  // the last line tried.
  const JsonFault& fault = std::get<JsonFault>(whole);
  ProvenanceReadError e = read_error(ProvenanceReadError::Kind::InvalidJson);
  e.message = fault.text;
  e.line = fault.line;
  return e;
}

Message provenance_error_message(const ProvenanceReadError& error) {
  switch (error.kind) {
    case ProvenanceReadError::Kind::NotAttestation: return Message("err.provenance.not_attestation");
    case ProvenanceReadError::Kind::TooLarge: return Message("err.provenance.too_large");
    case ProvenanceReadError::Kind::InvalidJson:
      return Message("err.bom.invalid_json", {{"line", std::to_string(error.line)}, {"message", error.message}});
    case ProvenanceReadError::Kind::Io: break;
  }
  // An Io failure without a system error attached falls through to the general message.
  if (error.io) return Message("err.provenance.io", {error_arg("error", *error.io)});
  return Message("err.provenance.not_attestation");
}

}  // namespace quendral::provenance
