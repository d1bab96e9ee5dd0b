/*
 * Turns a CycloneDX bill into a BomDocument of items, relations and issues. BillEvents is fed JSON
 * events, either by the parser from text (ingest_bom_text) or by tell from a value tree
 * (ingest_bom). While events arrive, a stack of frames says where in the bill the reader stands,
 * and the role and current member of the top frame decide where each value goes; items_ and
 * staged_ grow together under one index. finish comes once, after the last event: it settles each
 * item's kind, name and details first, and only then turns references into relations.
 */
#include "core/bom/ingest_bom.h"

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/ascii_case.h"
#include "core/bom/bom_json.h"
#include "core/bom/raw_objects.h"

namespace quendral::bom {
namespace {

using nlohmann::json;

// The members the ingest reads, in any object.
enum class Key : std::uint8_t {
  Other,
  BomFormat,
  SpecVersion,
  SerialNumber,
  Metadata,
  Components,
  Dependencies,
  Properties,
  Component,
  Timestamp,
  Name,
  Value,
  BomRef,
  Version,
  Purl,
  Type,
  CryptoProperties,
  Evidence,
  AssetType,
  Oid,
  AlgorithmProperties,
  CertificateProperties,
  MaterialProperties,
  ProtocolProperties,
  ClassicalSecurityLevel,
  NistQuantumSecurityLevel,
  CryptoFunctions,
  AlgorithmFamily,
  Primitive,
  ParameterSetIdentifier,
  EllipticCurve,
  Curve,
  Mode,
  Padding,
  SubjectName,
  IssuerName,
  NotValidBefore,
  NotValidAfter,
  CertificateFormat,
  SignatureAlgorithmRef,
  SubjectPublicKeyRef,
  Size,
  State,
  AlgorithmRef,
  SecuredBy,
  CipherSuites,
  Algorithms,
  CryptoRefArray,
  Occurrences,
  Location,
  Line,
  Offset,
  AdditionalContext,
  Ref,
  DependsOn,
  Provides,
};

struct KeyName {
  std::string_view name;
  Key key;
};

// The JSON spelling of each member. One spelling maps to one key whatever object it stands in; the
// frame's role decides what it means there.
constexpr KeyName kKeyNames[] = {
    {"bomFormat", Key::BomFormat},
    {"specVersion", Key::SpecVersion},
    {"serialNumber", Key::SerialNumber},
    {"metadata", Key::Metadata},
    {"components", Key::Components},
    {"dependencies", Key::Dependencies},
    {"properties", Key::Properties},
    {"component", Key::Component},
    {"timestamp", Key::Timestamp},
    {"name", Key::Name},
    {"value", Key::Value},
    {"bom-ref", Key::BomRef},
    {"version", Key::Version},
    {"purl", Key::Purl},
    {"type", Key::Type},
    {"cryptoProperties", Key::CryptoProperties},
    {"evidence", Key::Evidence},
    {"assetType", Key::AssetType},
    {"oid", Key::Oid},
    {"algorithmProperties", Key::AlgorithmProperties},
    {"certificateProperties", Key::CertificateProperties},
    {"relatedCryptoMaterialProperties", Key::MaterialProperties},
    {"protocolProperties", Key::ProtocolProperties},
    {"classicalSecurityLevel", Key::ClassicalSecurityLevel},
    {"nistQuantumSecurityLevel", Key::NistQuantumSecurityLevel},
    {"cryptoFunctions", Key::CryptoFunctions},
    {"algorithmFamily", Key::AlgorithmFamily},
    {"primitive", Key::Primitive},
    {"parameterSetIdentifier", Key::ParameterSetIdentifier},
    {"ellipticCurve", Key::EllipticCurve},
    {"curve", Key::Curve},
    {"mode", Key::Mode},
    {"padding", Key::Padding},
    {"subjectName", Key::SubjectName},
    {"issuerName", Key::IssuerName},
    {"notValidBefore", Key::NotValidBefore},
    {"notValidAfter", Key::NotValidAfter},
    {"certificateFormat", Key::CertificateFormat},
    {"signatureAlgorithmRef", Key::SignatureAlgorithmRef},
    {"subjectPublicKeyRef", Key::SubjectPublicKeyRef},
    {"size", Key::Size},
    {"state", Key::State},
    {"algorithmRef", Key::AlgorithmRef},
    {"securedBy", Key::SecuredBy},
    {"cipherSuites", Key::CipherSuites},
    {"algorithms", Key::Algorithms},
    {"cryptoRefArray", Key::CryptoRefArray},
    {"occurrences", Key::Occurrences},
    {"location", Key::Location},
    {"line", Key::Line},
    {"offset", Key::Offset},
    {"additionalContext", Key::AdditionalContext},
    {"ref", Key::Ref},
    {"dependsOn", Key::DependsOn},
    {"provides", Key::Provides},
};
// Holds only while Provides is the last enumerator, since each key's value is its bit position in
// Frame::seen. Provides is 55 now, so a new key belongs before it.
static_assert(static_cast<int>(Key::Provides) < 64, "keys are told apart in one 64-bit mask");

// Member names by their length: a lookup compares a handful of names.
class KeyTable {
 public:
  KeyTable() {
    // The name's length is the index, so names must be shorter than 32 characters. The longest
    // now, relatedCryptoMaterialProperties, has 31 and fills the last slot.
    for (const KeyName& k : kKeyNames) by_size_[k.name.size()].push_back(k);
  }
  Key find(std::string_view name) const {
    if (name.size() >= by_size_.size()) return Key::Other;
    for (const KeyName& k : by_size_[name.size()])
      if (k.name == name) return k.key;
    return Key::Other;
  }

 private:
  std::array<std::vector<KeyName>, 32> by_size_;
};

// Built on first use; the language makes that initialisation safe between threads.
const KeyTable& key_table() {
  static const KeyTable table;
  return table;
}

// A reference as written: a text, or any other value as JSON text.
struct Target {
  std::string text;
  bool is_string = false;
};

// What few items have: an OID, references to other items, and details of
// a second kind beside those the item holds.
struct StagedRare {
  std::optional<std::string> oid;
  std::vector<CryptoDetails> other_details;
  std::optional<Target> signature_algorithm, subject_public_key, material_algorithm, secured_by_algorithm;
  std::vector<Target> suite_algorithms, crypto_refs;
};

// Marks an item that is not nested in another component, so that no Contains relation is made for
// it.
constexpr std::uint32_t kNoParent = UINT32_MAX;

// None means no assetType text was read, Other one that is not among the three named. finish
// treats both as material.
enum class AssetType : std::uint8_t { None, Algorithm, Certificate, Protocol, Other };

// What an item's record cannot hold until its object has been read whole
// (its kind decides which details count). The details themselves go
// straight into the item; the component type is kept as written, empty
// text too, until then.
struct StagedItem {
  std::unique_ptr<StagedRare> rare;
  std::uint32_t parent = kNoParent;
  AssetType asset_type = AssetType::None;
  bool crypto = false;  // cryptoProperties is an object
  bool elliptic_curve = false;  // the curve came from ellipticCurve
};

struct StagedDependency {
  std::optional<Target> ref;
  std::vector<Target> depends_on, provides;
};

// What the container on top of the stack is. Skip covers a whole subtree nobody reads, Capture a
// value kept as JSON for a reference; the others give a meaning to their members or elements.
enum class Role : std::uint8_t {
  Skip,
  Capture,
  Top,
  Metadata,
  Properties,
  Property,
  RootComponent,
  Components,
  Component,
  Crypto,
  AlgorithmProperties,
  CryptoFunctions,
  CertificateProperties,
  MaterialProperties,
  SecuredBy,
  ProtocolProperties,
  CipherSuites,
  CipherSuite,
  SuiteAlgorithms,
  CryptoRefs,
  Evidence,
  Occurrences,
  Occurrence,
  Dependencies,
  Dependency,
  DependsOn,
  Provides,
};

// One open object or array. key is the member whose value comes next, item the index of the
// component it belongs to, inherited from the enclosing frame, and seen one bit for each known
// member met so far.
struct Frame {
  Role role = Role::Skip;
  Key key = Key::Other;
  std::uint32_t item = 0;
  std::uint64_t seen = 0;
};

// Where the value at hand goes.
struct Dest {
  enum class Kind : std::uint8_t { None, Text, String, Count, Strings, Target, Targets, Format, Name, AssetType, Curve, EllipticCurve };
  Kind kind = Kind::None;
  void* at = nullptr;
};

// Mixes all three fields, so that relations between the same two items but of different kinds
// mostly land apart.
struct RelationHash {
  std::size_t operator()(const BomRelation& r) const {
    return (static_cast<std::size_t>(r.from) * 0x9E3779B97F4A7C15ULL) ^ (static_cast<std::size_t>(r.to) << 3) ^
           static_cast<std::size_t>(r.kind);
  }
};

// A reference noted before it is resolved. target points into staged_ or dependencies_, which must
// stay unchanged until finish has gone through the list.
struct PendingRef {
  std::uint32_t from;
  const char* field;
  const Target* target;
  RelationKind kind;
};

// Takes a bill in as a stream of JSON events (the interface of nlohmann's
// SAX reader) and keeps only what the ingest reads, with no value tree in
// between. Items are numbered as they open, so the numbering is depth-first
// whatever the order of the members; everything that depends on an item's
// whole object, or on all items, is done once the stream has ended.
//
// A member the ingest reads that appears twice in one object, or nesting
// past the limit, stops the stream: the caller then reads the bill through
// a value tree, which settles both as the parser does (the last of a
// repeated member counts; too deep a bill is refused).
class BillEvents {
 public:
  using string_t = std::string;
  using number_integer_t = std::int64_t;
  using number_unsigned_t = std::uint64_t;
  using number_float_t = double;
  using binary_t = json::binary_t;

  // `expected_items`: room made up front, so that the list of items does not
  // move while it fills.
  BillEvents(bool limit_depth, std::size_t expected_items) : limit_depth_(limit_depth) {
    items_.reserve(expected_items);
    staged_.reserve(expected_items);
    // Slot 0 is set aside for the root, so the first listed component gets index 1 even if the
    // metadata comes later or not at all.
    items_.emplace_back();
    staged_.emplace_back();
  }

  // These go through scalar, which stores no plain member: a text or count given as null, a
  // boolean, a fraction or a negative number stays unset.
  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool v) { return scalar(json(v)); }
  bool number_integer(std::int64_t v) { return scalar(json(v)); }
  bool number_float(double v, const std::string&) { return scalar(json(v)); }
  bool binary(binary_t&) { return scalar(json(nullptr)); }

  // Counts accept only this event, so they cannot be negative. A reference given as the number 42
  // is kept as "42", marked as no string.
  bool number_unsigned(std::uint64_t v) {
    if (capturing()) return capture(json(v));
    const Dest d = dest_here();
    if (d.kind == Dest::Kind::Count) *static_cast<std::optional<std::uint64_t>*>(d.at) = v;
    else if (d.kind == Dest::Kind::Target || d.kind == Dest::Kind::Targets) deliver(d, {std::to_string(v), false});
    else if (in_suites()) suites_entry_without_name();
    return true;
  }

  // Texts are copied, not taken: the reader keeps its buffer for the next.
  bool string(std::string& v) {
    if (capturing()) return capture(json(v));
    const Dest d = dest_here();
    switch (d.kind) {
      // Empty text counts as absent here, while the String kind below keeps it.
      case Dest::Kind::Text:
        if (!v.empty()) *static_cast<std::optional<std::string>*>(d.at) = v;
        break;
      case Dest::Kind::String: *static_cast<std::optional<std::string>*>(d.at) = v; break;
      case Dest::Kind::Name:
        // An empty name leaves the field empty, and finish_item then fills it from the reference.
        if (!v.empty()) *static_cast<std::string*>(d.at) = v;
        break;
      case Dest::Kind::Strings: static_cast<std::vector<std::string>*>(d.at)->push_back(v); break;
      case Dest::Kind::Target:
      case Dest::Kind::Targets: deliver(d, {v, true}); break;
      // Exact match, case included; finish refuses the bill unless this was met.
      case Dest::Kind::Format: format_ok_ = v == "CycloneDX"; break;
      case Dest::Kind::AssetType: {
        AssetType& type = staged_[stack_.back().item].asset_type;
        type = v == "algorithm" ? AssetType::Algorithm : v == "certificate" ? AssetType::Certificate
               : v == "protocol" ? AssetType::Protocol : AssetType::Other;
        break;
      }
      // ellipticCurve wins over curve in either order: it overwrites an earlier curve, and its
      // flag makes a later one be ignored.
      case Dest::Kind::EllipticCurve:
        if (!v.empty()) {
          *static_cast<std::optional<std::string>*>(d.at) = v;
          staged_[stack_.back().item].elliptic_curve = true;
        }
        break;
      case Dest::Kind::Curve:
        if (!v.empty() && !staged_[stack_.back().item].elliptic_curve) *static_cast<std::optional<std::string>*>(d.at) = v;
        break;
      default:
        if (in_suites()) suites_entry_without_name();
    }
    return true;
  }

  bool start_object(std::size_t) { return enter_level(true); }
  bool start_array(std::size_t) { return enter_level(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Notes which member the next value belongs to. Returning false makes the parser stop.
  bool key(std::string& name) {
    Frame& f = stack_.back();
    if (f.role == Role::Capture) {
      capture_key_ = name;
      return true;
    }
    // Inside a skipped subtree names are not looked up, so repeated members there do not stop the
    // stream.
    if (f.role == Role::Skip) return true;
    f.key = key_table().find(name);
    // Unknown members share the one key Other and must leave before the check below, or the second
    // unknown member of an object would look like a repeat.
    if (f.key == Key::Other) return true;
    const std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(f.key);
    // The check holds for every known name, even one that has no meaning in this kind of object.
    if (f.seen & bit) return false;
    f.seen |= bit;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::variant<BomDocument, BomError> finish(std::shared_ptr<const RawObjects> source, bool from_xml,
                                             std::optional<std::string> file_name);

 private:
  // While a reference is being captured, each value goes to the captured JSON and must not reach
  // dest_here.
  bool capturing() const { return !stack_.empty() && stack_.back().role == Role::Capture; }
  bool in_suites() const { return !stack_.empty() && stack_.back().role == Role::CipherSuites; }

  StagedRare& rare_of(const Frame& f) {
    auto& rare = staged_[f.item].rare;
    if (!rare) rare = std::make_unique<StagedRare>();
    return *rare;
  }
  // The details of one kind read so far (hold has made room for them).
  template <typename Details>
  Details& details_of(const Frame& f) {
    // Looks in the item first, then among the details set aside, and makes an empty entry if there
    // is none. The result may refer into a vector that grows, so it is fetched again for each
    // value.
    if (auto* held = std::get_if<Details>(&items_[f.item].crypto)) return *held;
    for (CryptoDetails& other : rare_of(f).other_details)
      if (auto* held = std::get_if<Details>(&other)) return *held;
    return std::get<Details>(rare_of(f).other_details.emplace_back(Details{}));
  }

  // Here a reference that is null or true is kept as its JSON text, and a bomFormat that is no
  // text fails the bill.
  bool scalar(json v) {
    if (capturing()) return capture(std::move(v));
    const Dest d = dest_here();
    if (d.kind == Dest::Kind::Target || d.kind == Dest::Kind::Targets) deliver(d, {v.dump(), false});
    else if (d.kind == Dest::Kind::Format) format_ok_ = false;
    else if (in_suites()) suites_entry_without_name();
    return true;
  }

  // A cipher suite that is no object still counts, without a name.
  void suites_entry_without_name() { details_of<ProtocolDetails>(stack_.back()).cipher_suites.emplace_back(); }

  // A single reference is set, a list gets one more entry; d must be one of the two kinds.
  void deliver(const Dest& d, Target t) {
    if (d.kind == Dest::Kind::Target) *static_cast<std::optional<Target>*>(d.at) = std::move(t);
    else static_cast<std::vector<Target>*>(d.at)->push_back(std::move(t));
  }

  static Dest text(std::optional<std::string>& at) { return {Dest::Kind::Text, &at}; }
  static Dest count(std::optional<std::uint64_t>& at) { return {Dest::Kind::Count, &at}; }
  static Dest target(std::optional<Target>& at) { return {Dest::Kind::Target, &at}; }
  static Dest targets(std::vector<Target>& at) { return {Dest::Kind::Targets, &at}; }

  Dest item_member(const Frame& f) {
    BomItem& item = items_[f.item];
    switch (f.key) {
      case Key::Name: return {Dest::Kind::Name, &item.name};
      case Key::BomRef: return text(item.declared_bom_ref);
      case Key::Version: return text(item.version);
      case Key::Purl: return text(item.purl);
      case Key::Type: return {Dest::Kind::String, &item.component_type};
      default: return {};
    }
  }

  // Where a scalar at the current place is stored; kind None means it is dropped. Asking may
  // already create the item's rare part or its details, which stay empty if the value turns out to
  // have the wrong type.
  Dest dest_here() {
    if (stack_.empty()) return {};
    const Frame& f = stack_.back();
    switch (f.role) {
      case Role::Top:
        if (f.key == Key::BomFormat) return {Dest::Kind::Format, nullptr};
        if (f.key == Key::SpecVersion) return text(spec_version_);
        if (f.key == Key::SerialNumber) return text(serial_number_);
        return {};
      case Role::Metadata: return f.key == Key::Timestamp ? text(timestamp_) : Dest{};
      case Role::Property:
        if (f.key == Key::Name) return {Dest::Kind::String, &property_name_};
        if (f.key == Key::Value) return {Dest::Kind::String, &property_value_};
        return {};
      case Role::RootComponent:
      case Role::Component: return item_member(f);
      case Role::Crypto:
        if (f.key == Key::AssetType) return {Dest::Kind::AssetType, nullptr};
        if (f.key == Key::Oid) return text(rare_of(f).oid);
        return {};
      // Both curve members lead to the same field; the kinds differ so that string() can rank
      // them.
      case Role::AlgorithmProperties: {
        AlgorithmDetails& a = details_of<AlgorithmDetails>(f);
        switch (f.key) {
          case Key::ClassicalSecurityLevel: return count(a.classical_security_level);
          case Key::NistQuantumSecurityLevel: return count(a.nist_quantum_security_level);
          case Key::AlgorithmFamily: return text(a.algorithm_family);
          case Key::Primitive: return text(a.primitive);
          case Key::ParameterSetIdentifier: return text(a.parameter_set_identifier);
          case Key::EllipticCurve: return {Dest::Kind::EllipticCurve, &a.curve};
          case Key::Curve: return {Dest::Kind::Curve, &a.curve};
          case Key::Mode: return text(a.mode);
          case Key::Padding: return text(a.padding);
          default: return {};
        }
      }
      case Role::CryptoFunctions: return {Dest::Kind::Strings, &details_of<AlgorithmDetails>(f).crypto_functions};
      case Role::CertificateProperties: {
        CertificateDetails& d = details_of<CertificateDetails>(f);
        switch (f.key) {
          case Key::SubjectName: return text(d.subject_name);
          case Key::IssuerName: return text(d.issuer_name);
          case Key::NotValidBefore: return text(d.not_valid_before);
          case Key::NotValidAfter: return text(d.not_valid_after);
          case Key::CertificateFormat: return text(d.certificate_format);
          case Key::SignatureAlgorithmRef: return target(rare_of(f).signature_algorithm);
          case Key::SubjectPublicKeyRef: return target(rare_of(f).subject_public_key);
          default: return {};
        }
      }
      case Role::MaterialProperties: {
        MaterialDetails& m = details_of<MaterialDetails>(f);
        if (f.key == Key::Size) return count(m.size);
        if (f.key == Key::Type) return text(m.material_type);
        if (f.key == Key::State) return text(m.state);
        if (f.key == Key::AlgorithmRef) return target(rare_of(f).material_algorithm);
        return {};
      }
      case Role::SecuredBy: return f.key == Key::AlgorithmRef ? target(rare_of(f).secured_by_algorithm) : Dest{};
      case Role::ProtocolProperties: {
        ProtocolDetails& p = details_of<ProtocolDetails>(f);
        if (f.key == Key::Type) return text(p.protocol_type);
        if (f.key == Key::Version) return text(p.version);
        return {};
      }
      case Role::CipherSuite: return f.key == Key::Name ? text(suite_name_) : Dest{};
      case Role::SuiteAlgorithms: return targets(rare_of(f).suite_algorithms);
      case Role::CryptoRefs: return targets(rare_of(f).crypto_refs);
      case Role::Occurrence:
        switch (f.key) {
          case Key::Location: return text(occurrence_location_);
          case Key::Line: return count(occurrence_.line);
          case Key::Offset: return count(occurrence_.offset);
          case Key::AdditionalContext: return text(occurrence_.additional_context);
          default: return {};
        }
      // back() is the entry being read, since a Dependency frame is opened only together with a
      // new entry.
      case Role::Dependency: return f.key == Key::Ref ? target(dependencies_.back().ref) : Dest{};
      case Role::DependsOn: return targets(dependencies_.back().depends_on);
      case Role::Provides: return targets(dependencies_.back().provides);
      default: return {};
    }
  }

  // The role of an object or array opening at the value at hand.
  Role container_here(bool object) {
    if (stack_.empty()) return object ? Role::Top : Role::Skip;
    const Frame& f = stack_.back();
    // A container of the wrong sort, such as an object where an array is due, is skipped whole.
    auto when = [object](bool want_object, Role role) { return object == want_object ? role : Role::Skip; };
    switch (f.role) {
      case Role::Top:
        if (f.key == Key::Metadata) return when(true, Role::Metadata);
        if (f.key == Key::Components) return when(false, Role::Components);
        if (f.key == Key::Dependencies) return when(false, Role::Dependencies);
        break;
      case Role::Metadata:
        if (f.key == Key::Properties) return when(false, Role::Properties);
        if (f.key == Key::Component) return when(true, Role::RootComponent);
        break;
      case Role::Properties: return when(true, Role::Property);
      case Role::Components: return when(true, Role::Component);
      // The root's evidence is read, but neither its cryptoProperties nor components nested in it.
      case Role::RootComponent: return f.key == Key::Evidence ? when(true, Role::Evidence) : Role::Skip;
      case Role::Component:
        if (f.key == Key::CryptoProperties) return when(true, Role::Crypto);
        if (f.key == Key::Evidence) return when(true, Role::Evidence);
        // Components within a component get the same role again, so nesting may go on and
        // enter_level can find the parent.
        if (f.key == Key::Components) return when(false, Role::Components);
        break;
      case Role::Crypto:
        if (f.key == Key::AlgorithmProperties) return when(true, Role::AlgorithmProperties);
        if (f.key == Key::CertificateProperties) return when(true, Role::CertificateProperties);
        if (f.key == Key::MaterialProperties) return when(true, Role::MaterialProperties);
        if (f.key == Key::ProtocolProperties) return when(true, Role::ProtocolProperties);
        break;
      case Role::AlgorithmProperties: return f.key == Key::CryptoFunctions ? when(false, Role::CryptoFunctions) : Role::Skip;
      case Role::MaterialProperties: return f.key == Key::SecuredBy ? when(true, Role::SecuredBy) : Role::Skip;
      case Role::ProtocolProperties:
        if (f.key == Key::CipherSuites) return when(false, Role::CipherSuites);
        if (f.key == Key::CryptoRefArray) return when(false, Role::CryptoRefs);
        break;
      case Role::CipherSuites: return when(true, Role::CipherSuite);
      case Role::CipherSuite: return f.key == Key::Algorithms ? when(false, Role::SuiteAlgorithms) : Role::Skip;
      case Role::Evidence: return f.key == Key::Occurrences ? when(false, Role::Occurrences) : Role::Skip;
      case Role::Occurrences: return when(true, Role::Occurrence);
      case Role::Dependencies: return when(true, Role::Dependency);
      case Role::Dependency:
        if (f.key == Key::DependsOn) return when(false, Role::DependsOn);
        if (f.key == Key::Provides) return when(false, Role::Provides);
        break;
      default: break;
    }
    return Role::Skip;
  }

  // An item's details mostly are of one kind, read into the item itself;
  // another kind waits beside it until the item's kind is known.
  template <typename Details>
  void hold(const Frame& f) {
    // The first kind met takes the place in the item, a second kind goes to other_details through
    // details_of. take_details sorts them out once the kind is known.
    CryptoDetails& crypto = items_[f.item].crypto;
    if (std::holds_alternative<std::monostate>(crypto)) crypto.emplace<Details>();
    else details_of<Details>(f);
  }

  // Pushes exactly one frame for each object or array, skipped ones too, so that close() always
  // takes off the matching one.
  bool enter_level(bool object) {
    // Counts all open containers, skipped and captured ones included. A value tree has no limit
    // here: ingest_bom passes false.
    if (limit_depth_ && stack_.size() >= kMaxNestingDepth) return false;
    if (capturing()) return open_capture(object);
    const Dest d = dest_here();
    // A reference written as an object or array. Its destination is kept until the capture ends;
    // no item or dependency is added meanwhile, so the pointer stays good.
    if (d.kind == Dest::Kind::Target || d.kind == Dest::Kind::Targets) {
      capture_dest_ = d;
      return open_capture(object);
    }
    if (d.kind == Dest::Kind::Format) format_ok_ = false;
    Role role = container_here(object);
    // An array inside cipherSuites is skipped, yet counts as one suite without a name.
    if (role == Role::Skip && in_suites()) suites_entry_without_name();
    // The new frame belongs to the same item as the one around it, unless a case below changes
    // that.
    Frame frame{role, Key::Other, stack_.empty() ? 0 : stack_.back().item, 0};
    switch (role) {
      case Role::RootComponent:
        has_root_component_ = true;
        frame.item = 0;
        break;
      case Role::Component: {
        // The Components frame carries the index of the component around it; that is the parent. A
        // list at the top of the bill has no component there and gives kNoParent.
        const std::uint32_t parent = stack_.back().role == Role::Components && stack_.size() >= 2 &&
                                             stack_[stack_.size() - 2].role == Role::Component
                                         ? stack_.back().item
                                         : kNoParent;
        frame.item = static_cast<std::uint32_t>(items_.size());
        // Both lists must grow together, as one index serves both. The number is given on opening,
        // so a parent comes before its children.
        items_.emplace_back();
        staged_.emplace_back().parent = parent;
        break;
      }
      case Role::Crypto: staged_[frame.item].crypto = true; break;
      case Role::AlgorithmProperties: hold<AlgorithmDetails>(frame); break;
      case Role::CertificateProperties: hold<CertificateDetails>(frame); break;
      case Role::MaterialProperties: hold<MaterialDetails>(frame); break;
      case Role::ProtocolProperties: hold<ProtocolDetails>(frame); break;
      case Role::Dependency: dependencies_.emplace_back(); break;
      default: break;
    }
    stack_.push_back(frame);
    return true;
  }

  bool close() {
    // Copied, because the pop below ends the life of the frame it came from.
    const Frame f = stack_.back();
    stack_.pop_back();
    switch (f.role) {
      case Role::Capture:
        capture_stack_.pop_back();
        // Only the outermost captured container delivers; inner ones are already part of
        // capture_root_.
        if (capture_stack_.empty()) deliver(capture_dest_, {capture_root_.dump(), false});
        break;
      case Role::Property:
        // A property needs both a name and a value, and a later one of the same name replaces the
        // earlier. The resets keep half a property from completing the next.
        if (property_name_ && property_value_) properties_[std::move(*property_name_)] = std::move(*property_value_);
        property_name_.reset();
        property_value_.reset();
        break;
      case Role::Occurrence:
        // An occurrence without a location is dropped, even when it has a line. The members are
        // cleared in either case, so nothing leaks into the next one.
        if (occurrence_location_) {
          occurrence_.location = std::move(*occurrence_location_);
          items_[f.item].occurrences.push_back(std::move(occurrence_));
        }
        occurrence_ = {};
        occurrence_location_.reset();
        break;
      case Role::CipherSuite:
        // A suite without a name is added as well, so the number of suites stays that of the bill.
        details_of<ProtocolDetails>(f).cipher_suites.push_back(std::move(suite_name_));
        suite_name_.reset();
        break;
      default: break;
    }
    return true;
  }

  // A value kept whole, as a reference that is no text: only its JSON text
  // is ever shown.
  bool open_capture(bool object) {
    json fresh = object ? json::object() : json::array();
    json* slot;
    // The stack holds pointers into capture_root_. A container is added to its parent only while
    // that parent is on top, so no open container is moved by a growing array.
    if (capture_stack_.empty()) {
      capture_root_ = std::move(fresh);
      slot = &capture_root_;
    } else if (json& parent = *capture_stack_.back(); parent.is_array()) {
      parent.push_back(std::move(fresh));
      slot = &parent.back();
    } else {
      // A repeated member of a captured object is overwritten by the last, and the default json
      // type sorts members: {"b":1,"a":2} is shown as {"a":2,"b":1}.
      slot = &(parent[capture_key_] = std::move(fresh));
    }
    capture_stack_.push_back(slot);
    stack_.push_back({Role::Capture, Key::Other, stack_.back().item, 0});
    return true;
  }

  bool capture(json v) {
    // Scalars inside a captured value. The capture stack is not empty here, as open_capture pushes
    // to both stacks at once.
    json& parent = *capture_stack_.back();
    if (parent.is_array()) parent.push_back(std::move(v));
    else parent[capture_key_] = std::move(v);
    return true;
  }

  void issue(BomDocument& doc, std::string key, std::vector<MessageArg> args) {
    doc.issues.push_back({Message(std::move(key), std::move(args))});
  }

  void finish_item(std::uint32_t index, ItemKind kind);

  const bool limit_depth_;
  std::vector<Frame> stack_;
  std::vector<BomItem> items_;  // [0]: metadata.component, when there is one
  std::vector<StagedItem> staged_;
  std::vector<StagedDependency> dependencies_;
  std::map<std::string, std::string> properties_;
  std::optional<std::string> spec_version_, serial_number_, timestamp_;
  std::optional<std::string> property_name_, property_value_;
  Occurrence occurrence_;
  std::optional<std::string> occurrence_location_;
  std::optional<std::string> suite_name_;
  json capture_root_;
  std::vector<json*> capture_stack_;
  std::string capture_key_;
  Dest capture_dest_;
  bool format_ok_ = false;
  bool has_root_component_ = false;
};

// The item's details of its own kind: held by the item, waiting beside
// those of another kind, or none given.
template <typename Details>
void take_details(BomItem& item, StagedRare* rare) {
  // If the item holds another kind, that is replaced by empty details, then by the ones set aside
  // if there are any. An algorithm whose certificateProperties came first thus still gets its own.
  if (std::holds_alternative<Details>(item.crypto)) return;
  item.crypto = Details{};
  if (rare)
    for (CryptoDetails& other : rare->other_details)
      if (std::holds_alternative<Details>(other)) item.crypto = std::move(other);
}

void BillEvents::finish_item(std::uint32_t index, ItemKind kind) {
  BomItem& item = items_[index];
  StagedItem& s = staged_[index];
  // Without a declared reference the index makes the name unique: item 7 becomes "#anon-7".
  // declared_bom_ref stays unset, so these made-up names are not entered in the lookup of
  // references.
  item.bom_ref = item.declared_bom_ref ? *item.declared_bom_ref : index == 0 ? "#root" : "#anon-" + std::to_string(index);
  if (!item.name.empty()) {
  } else if (item.declared_bom_ref) {
    item.name = *item.declared_bom_ref;
  } else {
    item.name = "(unnamed)";
  }
  // Only applications and plain components keep a type, "library" when none or an empty one was
  // given.
  if (kind == ItemKind::Application || kind == ItemKind::Component) {
    if (!item.component_type || item.component_type->empty()) item.component_type = "library";
  } else {
    item.component_type.reset();
  }
  item.kind = kind;
  switch (kind) {
    case ItemKind::Algorithm: {
      take_details<AlgorithmDetails>(item, s.rare.get());
      auto& d = std::get<AlgorithmDetails>(item.crypto);
      // The OID is kept for algorithms alone. Moving it leaves the references in the same rare
      // part untouched, and finish still needs those.
      if (s.rare) d.oid = std::move(s.rare->oid);
      // Keeps what follows the last slash: "nist/P-256" becomes "P-256".
      if (d.curve)
        if (const std::size_t slash = d.curve->rfind('/'); slash != std::string::npos) d.curve = d.curve->substr(slash + 1);
      break;
    }
    case ItemKind::Certificate: take_details<CertificateDetails>(item, s.rare.get()); break;
    case ItemKind::Material: take_details<MaterialDetails>(item, s.rare.get()); break;
    case ItemKind::Protocol: take_details<ProtocolDetails>(item, s.rare.get()); break;
    default: item.crypto = std::monostate{};
  }
}

std::variant<BomDocument, BomError> BillEvents::finish(std::shared_ptr<const RawObjects> source, bool from_xml,
                                                       std::optional<std::string> file_name) {
  // False also when bomFormat was missing, as the flag starts out false.
  if (!format_ok_) return BomError{};
  BomDocument doc;
  doc.spec_version = spec_version_.value_or("unknown");
  // Another version is noted as an issue, and the bill is read all the same.
  if (doc.spec_version != "1.6" && doc.spec_version != "1.7")
    issue(doc, "bom.issue.spec_version", {{"version", doc.spec_version}});
  doc.properties = std::move(properties_);

  // Every item in its final shape first: the references below point into
  // the list, which no longer grows.
  const auto count = static_cast<std::uint32_t>(items_.size());
  std::vector<bool> crypto_asset(count, false);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The bill has no metadata.component: slot 0 becomes an application named after the properties
    // or the file. It gets no raw object, and the loop over references below leaves it out.
    if (i == 0 && !has_root_component_) {
      BomItem& root = items_[0];
      root.bom_ref = "#root";
      root.name = root_name(doc.properties, file_name);
      root.kind = ItemKind::Application;
      continue;
    }
    ItemKind kind = ItemKind::Application;
    if (i != 0) {
      kind = ItemKind::Component;
      // Read before finish_item, which clears the component type of crypto items.
      crypto_asset[i] = items_[i].component_type == "cryptographic-asset";
      if (crypto_asset[i]) {
        // Material is the fallback for a cryptographic asset: no cryptoProperties object, no
        // assetType, or one that is none of the three below.
        kind = ItemKind::Material;
        if (staged_[i].crypto) {
          const AssetType asset = staged_[i].asset_type;
          if (asset == AssetType::Algorithm) kind = ItemKind::Algorithm;
          else if (asset == AssetType::Certificate) kind = ItemKind::Certificate;
          else if (asset == AssetType::Protocol) kind = ItemKind::Protocol;
        }
      }
    }
    finish_item(i, kind);
    // The index doubles as the item's place in the source, so the numbering in enter_level and
    // that of RawObjects must agree.
    items_[i].raw = {source, i};
  }
  // From here on the items live in doc and items_ must not be used.
  doc.items = std::move(items_);

  // Then, item by item in their order, what the ingest notes of each.
  std::unordered_map<std::string_view, std::uint32_t> refs;
  refs.reserve(count);
  std::vector<PendingRef> pending;
  for (std::uint32_t i = has_root_component_ ? 0 : 1; i < count; ++i) {
    const BomItem& item = doc.items[i];
    if (item.declared_bom_ref) {
      // The first item with a reference keeps it; later ones are noted, and references lead to the
      // first.
      if (!refs.try_emplace(*item.declared_bom_ref, i).second)
        issue(doc, "bom.issue.duplicate_ref", {{"ref", *item.declared_bom_ref}});
    } else if (i != 0 && crypto_asset[i]) {
      issue(doc, "bom.issue.no_bom_ref", {{"name", item.name}});
    }
    if (i == 0) continue;
    // Nesting gives its relation at once, with no lookup. Contains does not occur among the
    // pending kinds, so it cannot clash with the duplicate check below.
    if (staged_[i].parent != kNoParent) doc.relations.push_back({staged_[i].parent, i, RelationKind::Contains});
    const StagedRare* c = staged_[i].rare.get();
    if (!c) continue;
    // The pointer goes to the Target inside the optional, which staged_ keeps alive until the end
    // of finish.
    auto add = [&](const std::optional<Target>& t, const char* field, RelationKind kind) {
      if (t) pending.push_back({i, field, &*t, kind});
    };
    add(c->signature_algorithm, "signatureAlgorithmRef", RelationKind::SignatureAlgorithmRef);
    add(c->subject_public_key, "subjectPublicKeyRef", RelationKind::SubjectPublicKeyRef);
    add(c->material_algorithm, "algorithmRef", RelationKind::AlgorithmRef);
    add(c->secured_by_algorithm, "securedBy.algorithmRef", RelationKind::CryptoRef);
    for (const Target& t : c->suite_algorithms) pending.push_back({i, "cipherSuites.algorithms", &t, RelationKind::AlgorithmRef});
    for (const Target& t : c->crypto_refs) pending.push_back({i, "cryptoRefArray", &t, RelationKind::CryptoRef});
  }

  for (const StagedDependency& entry : dependencies_) {
    // The entry's own ref must be a text that some item declares. Otherwise the whole entry is
    // dropped with one issue, whatever it lists.
    auto found = entry.ref && entry.ref->is_string ? refs.find(entry.ref->text) : refs.end();
    if (found == refs.end()) {
      issue(doc, "bom.issue.not_a_component", {{"name", entry.ref ? entry.ref->text : "undefined"}});
      continue;
    }
    for (const Target& t : entry.depends_on) pending.push_back({found->second, "dependsOn", &t, RelationKind::DependsOn});
    for (const Target& t : entry.provides) pending.push_back({found->second, "provides", &t, RelationKind::Provides});
  }

  // Resolved only now, when refs is complete, so a reference may point to an item that comes later
  // in the bill.
  std::unordered_set<BomRelation, RelationHash> seen;
  for (const PendingRef& p : pending) {
    auto it = p.target->is_string ? refs.find(p.target->text) : refs.end();
    // An unknown target, or one that is no text, becomes an issue naming the item, the field and
    // the target as written.
    if (it == refs.end()) {
      issue(doc, "bom.issue.dangling_ref",
            {{"name", doc.items[p.from].name}, {"field", p.field}, {"target", p.target->text}});
      continue;
    }
    // A reference of an item to itself is left out without an issue.
    if (it->second == p.from) continue;
    BomRelation relation{p.from, it->second, p.kind};
    // The same pair may be listed twice, but is kept once for each kind; the order of first
    // mention remains.
    if (seen.insert(relation).second) doc.relations.push_back(relation);
  }

  doc.serial_number = std::move(serial_number_);
  doc.timestamp = std::move(timestamp_);
  // Moved only here, since root_name above still reads it.
  doc.file_name = std::move(file_name);
  doc.from_xml = from_xml;
  return doc;
}

// A value tree told to the ingest as the reader would have told its text.
void tell(const json& value, BillEvents& events) {
  switch (value.type()) {
    case json::value_t::object:
      events.start_object(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) {
        // key and string take a non-const reference, hence the copies.
        std::string key = it.key();
        events.key(key);
        tell(*it, events);
      }
      events.end_object();
      return;
    case json::value_t::array:
      events.start_array(value.size());
      for (const json& element : value) tell(element, events);
      events.end_array();
      return;
    case json::value_t::string: {
      std::string text = value.get_ref<const std::string&>();
      events.string(text);
      return;
    }
    case json::value_t::boolean: events.boolean(value.get<bool>()); return;
    case json::value_t::number_integer: events.number_integer(value.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: events.number_unsigned(value.get<std::uint64_t>()); return;
    case json::value_t::number_float: events.number_float(value.get<double>(), {}); return;
    default: events.null(); return;
  }
}

}  // namespace

// Picks a name for a bill without a root component: the last part of gitUrl, else the file name
// without its ending, else "CBOM".
std::string root_name(const std::map<std::string, std::string>& properties, const std::optional<std::string>& file_name) {
  if (auto git = properties.find("gitUrl"); git != properties.end()) {
    std::string_view url = git->second;
    // "team/app.git" gives "app". A value with nothing left after the cuts falls through to the
    // file name.
    if (url.ends_with(".git")) url.remove_suffix(4);
    while (url.ends_with('/')) url.remove_suffix(1);
    if (!url.empty()) {
      const std::size_t slash = url.rfind('/');
      return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
    }
  }
  if (file_name) {
    const std::string lower = ascii_lower(*file_name);
    // The longer endings must come first: "shop.cdx.json" gives "shop", where ".json" tried
    // earlier would leave "shop.cdx". Case is ignored for the test, but the name keeps its own.
    for (std::string_view ending : {".cdx.json", ".cdx.xml", ".json", ".xml"})
      if (lower.ends_with(ending)) return file_name->substr(0, file_name->size() - ending.size());
    return *file_name;
  }
  return "CBOM";
}

// Consumes the tree. It moves into a RawObjects that the items share, so the raw form stays
// available as long as one of them holds it.
std::variant<BomDocument, BomError> ingest_bom(json&& value, bool from_xml, std::optional<std::string> file_name) {
  auto source = std::make_shared<const RawObjects>(std::make_unique<json>(std::move(value)));
  BillEvents events(false, 1);
  // The source must be filled before this and moved only after it, as tell reads the tree it owns.
  tell(source->value(), events);
  return events.finish(std::move(source), from_xml, std::move(file_name));
}

// Reads the text without building a tree. No value means the stream was stopped, by broken JSON, a
// repeated member or too deep nesting; a BomError inside the result means the JSON was read but is
// no CycloneDX bill.
std::optional<std::variant<BomDocument, BomError>> ingest_bom_text(std::shared_ptr<const RawObjects> source,
                                                                   const std::optional<std::string>& file_name) {
  const std::string_view text = source->text();
  // Most items take more than this many bytes of text; the list of items is
  // sized once from the text, and only grows past that for bills of tiny items.
  constexpr std::size_t kBytesPerItem = 128;
  // 12,800 bytes of text give room for 101 items, and the added one leaves room for the root slot
  // even in a tiny text.
  BillEvents events(true, text.size() / kBytesPerItem + 1);
  // False both when the text is not JSON and when an event returned false. The half-filled events
  // are then thrown away, and finish must not be called on them.
  if (!json::sax_parse(text.data(), text.data() + text.size(), &events)) return std::nullopt;
  return events.finish(std::move(source), false, file_name);
}

}  // namespace quendral::bom
