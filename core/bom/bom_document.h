#pragma once
// A CycloneDX bill of materials as read: a flat list of items (the root
// application first, then every component and cryptographic asset in
// depth-first order), the relations between them and the problems found
// while reading. Everything after the ingest only reads it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/message.h"

namespace quendral::bom {

enum class ItemKind : std::uint8_t { Application, Group, Component, Algorithm, Certificate, Protocol, Material };

// Algorithms, certificates, protocols and other material are the assets.
inline bool is_asset_kind(ItemKind kind) { return kind >= ItemKind::Algorithm; }

enum class RelationKind : std::uint8_t {
  DependsOn,
  Provides,
  Contains,
  SignatureAlgorithmRef,
  SubjectPublicKeyRef,
  AlgorithmRef,
  CryptoRef,
};

struct AlgorithmDetails {
  std::optional<std::uint64_t> classical_security_level;
  std::optional<std::uint64_t> nist_quantum_security_level;
  std::vector<std::string> crypto_functions;
  std::optional<std::string> oid;
  std::optional<std::string> algorithm_family;
  std::optional<std::string> primitive;
  std::optional<std::string> parameter_set_identifier;
  std::optional<std::string> curve;
  std::optional<std::string> mode;
  std::optional<std::string> padding;
  bool operator==(const AlgorithmDetails&) const = default;
};

struct CertificateDetails {
  std::optional<std::string> subject_name;
  std::optional<std::string> issuer_name;
  std::optional<std::string> not_valid_before;
  std::optional<std::string> not_valid_after;
  std::optional<std::string> certificate_format;
  bool operator==(const CertificateDetails&) const = default;
};

struct MaterialDetails {
  std::optional<std::uint64_t> size;
  std::optional<std::string> material_type;
  std::optional<std::string> state;
  bool operator==(const MaterialDetails&) const = default;
};

struct ProtocolDetails {
  std::vector<std::optional<std::string>> cipher_suites;
  std::optional<std::string> protocol_type;
  std::optional<std::string> version;
  bool operator==(const ProtocolDetails&) const = default;
};

using CryptoDetails = std::variant<std::monostate, AlgorithmDetails, CertificateDetails, MaterialDetails, ProtocolDetails>;

struct Occurrence {
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> offset;
  std::string location;
  std::optional<std::string> additional_context;
  bool operator==(const Occurrence&) const = default;
};

enum class GroupKind : std::uint8_t { Directory, File, Kind };

// The objects of a bill as written (core/bom/raw_objects.h), kept for the
// members the ingest does not read.
class RawObjects;

// Where an item's object as written is found: its place among the objects
// of `source`. Only looked up when someone asks (raw_value).
struct RawObject {
  std::shared_ptr<const RawObjects> source;
  std::uint32_t position = 0;
};

struct BomItem {
  CryptoDetails crypto;
  std::string bom_ref;
  std::string name;
  std::vector<Occurrence> occurrences;
  std::optional<std::string> declared_bom_ref;
  std::optional<std::string> version;
  std::optional<std::string> purl;
  std::optional<std::string> component_type;
  // Set only for the group nodes the tree makes.
  std::optional<GroupKind> group_kind;
  std::optional<std::string> group_path;
  // The item's object as written, without its nested components; none for
  // a made-up root and the tree's groups.
  RawObject raw;
  ItemKind kind = ItemKind::Component;
};

struct BomRelation {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  RelationKind kind = RelationKind::DependsOn;
  bool operator==(const BomRelation&) const = default;
};

// A problem found in the bill; reading goes on.
struct BomIssue {
  Message text;
  bool operator==(const BomIssue&) const = default;
};

struct BomDocument {
  std::string spec_version;
  std::optional<std::string> serial_number;
  std::optional<std::string> timestamp;
  std::optional<std::string> file_name;
  std::map<std::string, std::string> properties;
  bool from_xml = false;
  std::vector<BomItem> items;
  std::vector<BomRelation> relations;
  std::vector<BomIssue> issues;
};

}  // namespace quendral::bom
