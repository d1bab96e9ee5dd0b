#include "core/bom/ingest_bom.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/ascii_case.h"

namespace quendral::bom {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> count_of(const json& object, const char* key) {
  const json* value = member(object, key);
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

const json* object_of(const json& object, const char* key) {
  const json* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

const json* array_of(const json& object, const char* key) {
  const json* value = member(object, key);
  return value && value->is_array() ? value : nullptr;
}

// The same lookups on a document the ingest takes apart.
json* object_of(json& object, const char* key) { return const_cast<json*>(object_of(std::as_const(object), key)); }
json* array_of(json& object, const char* key) { return const_cast<json*>(array_of(std::as_const(object), key)); }

// How many items the components of a bill make, nested ones included.
std::size_t count_components(const json& array) {
  std::size_t count = 0;
  for (const json& element : array) {
    if (!element.is_object()) continue;
    ++count;
    if (const json* nested = array_of(element, "components")) count += count_components(*nested);
  }
  return count;
}

struct PendingRef {
  std::uint32_t from;
  const char* field;
  const json* target;
  RelationKind kind;
};

struct RelationHash {
  std::size_t operator()(const BomRelation& r) const {
    return (static_cast<std::size_t>(r.from) * 0x9E3779B97F4A7C15ULL) ^ (static_cast<std::size_t>(r.to) << 3) ^
           static_cast<std::size_t>(r.kind);
  }
};

class Ingest {
 public:
  explicit Ingest(BomDocument& doc) : doc_(doc) {}

  void issue(std::string key, std::vector<MessageArg> args) { doc_.issues.push_back({Message(std::move(key), std::move(args))}); }

  AlgorithmDetails algorithm_details(const json* crypto) {
    AlgorithmDetails d;
    if (!crypto) return d;
    d.oid = text_of(*crypto, "oid");
    const json* props = object_of(*crypto, "algorithmProperties");
    if (!props) return d;
    d.classical_security_level = count_of(*props, "classicalSecurityLevel");
    d.nist_quantum_security_level = count_of(*props, "nistQuantumSecurityLevel");
    if (const json* functions = array_of(*props, "cryptoFunctions"))
      for (const json& f : *functions)
        if (f.is_string()) d.crypto_functions.push_back(f.get<std::string>());
    d.algorithm_family = text_of(*props, "algorithmFamily");
    d.primitive = text_of(*props, "primitive");
    d.parameter_set_identifier = text_of(*props, "parameterSetIdentifier");
    std::optional<std::string> curve = text_of(*props, "ellipticCurve");
    if (!curve) curve = text_of(*props, "curve");
    if (curve) {
      const std::size_t slash = curve->rfind('/');
      d.curve = slash == std::string::npos ? *curve : curve->substr(slash + 1);
    }
    d.mode = text_of(*props, "mode");
    d.padding = text_of(*props, "padding");
    return d;
  }

  CryptoDetails details(ItemKind kind, const json* crypto) {
    switch (kind) {
      case ItemKind::Algorithm: return algorithm_details(crypto);
      case ItemKind::Certificate: {
        CertificateDetails d;
        if (const json* p = crypto ? object_of(*crypto, "certificateProperties") : nullptr) {
          d.subject_name = text_of(*p, "subjectName");
          d.issuer_name = text_of(*p, "issuerName");
          d.not_valid_before = text_of(*p, "notValidBefore");
          d.not_valid_after = text_of(*p, "notValidAfter");
          d.certificate_format = text_of(*p, "certificateFormat");
        }
        return d;
      }
      case ItemKind::Material: {
        MaterialDetails d;
        if (const json* p = crypto ? object_of(*crypto, "relatedCryptoMaterialProperties") : nullptr) {
          d.size = count_of(*p, "size");
          d.material_type = text_of(*p, "type");
          d.state = text_of(*p, "state");
        }
        return d;
      }
      case ItemKind::Protocol: {
        ProtocolDetails d;
        if (const json* p = crypto ? object_of(*crypto, "protocolProperties") : nullptr) {
          if (const json* suites = array_of(*p, "cipherSuites"))
            for (const json& suite : *suites) d.cipher_suites.push_back(text_of(suite, "name"));
          d.protocol_type = text_of(*p, "type");
          d.version = text_of(*p, "version");
        }
        return d;
      }
      default: return std::monostate{};
    }
  }

  BomItem read_item(const json& object, ItemKind kind, std::string key, const json* crypto) {
    BomItem item;
    item.declared_bom_ref = text_of(object, "bom-ref");
    item.bom_ref = item.declared_bom_ref ? *item.declared_bom_ref : std::move(key);
    item.crypto = details(kind, crypto);
    if (auto name = text_of(object, "name"))
      item.name = std::move(*name);
    else if (item.declared_bom_ref)
      item.name = *item.declared_bom_ref;
    else
      item.name = "(unnamed)";
    item.version = text_of(object, "version");
    item.purl = text_of(object, "purl");
    if (kind == ItemKind::Application || kind == ItemKind::Component)
      item.component_type = text_of(object, "type").value_or("library");
    if (const json* evidence = object_of(object, "evidence"))
      if (const json* occurrences = array_of(*evidence, "occurrences"))
        for (const json& o : *occurrences) {
          auto location = text_of(o, "location");
          if (!location) continue;
          item.occurrences.push_back({count_of(o, "line"), count_of(o, "offset"), std::move(*location),
                                      text_of(o, "additionalContext")});
        }
    item.kind = kind;
    return item;
  }

  // The item's object as written, without its nested components, moved out
  // of the document whole once everything else has been read from it, its
  // nested items included. Pointers kept for the references stay good: they
  // point two levels or more below the object, into maps that move whole.
  void keep_raw(json& object, std::uint32_t index) {
    object.erase("components");
    doc_.items[index].raw = std::make_shared<const json>(std::move(object));
  }

  void register_bom_ref(std::uint32_t index, bool crypto_asset) {
    if (const auto& ref = doc_.items[index].declared_bom_ref) {
      auto [it, fresh] = refs_.try_emplace(*ref, index);
      if (!fresh) issue("bom.issue.duplicate_ref", {{"ref", *ref}});
      return;
    }
    if (index != 0 && crypto_asset) issue("bom.issue.no_bom_ref", {{"name", doc_.items[index].name}});
  }

  void collect_refs(const json* crypto, std::uint32_t index) {
    if (!crypto) return;
    auto add = [&](const json* owner, const char* key, const char* field, RelationKind kind) {
      if (!owner) return;
      if (const json* target = member(*owner, key)) pending_.push_back({index, field, target, kind});
    };
    const json* cert = object_of(*crypto, "certificateProperties");
    add(cert, "signatureAlgorithmRef", "signatureAlgorithmRef", RelationKind::SignatureAlgorithmRef);
    add(cert, "subjectPublicKeyRef", "subjectPublicKeyRef", RelationKind::SubjectPublicKeyRef);
    const json* material = object_of(*crypto, "relatedCryptoMaterialProperties");
    add(material, "algorithmRef", "algorithmRef", RelationKind::AlgorithmRef);
    add(material ? object_of(*material, "securedBy") : nullptr, "algorithmRef", "securedBy.algorithmRef",
        RelationKind::CryptoRef);
    if (const json* protocol = object_of(*crypto, "protocolProperties")) {
      if (const json* suites = array_of(*protocol, "cipherSuites"))
        for (const json& suite : *suites)
          if (const json* algorithms = suite.is_object() ? array_of(suite, "algorithms") : nullptr)
            for (const json& a : *algorithms) pending_.push_back({index, "cipherSuites.algorithms", &a, RelationKind::AlgorithmRef});
      if (const json* refs = array_of(*protocol, "cryptoRefArray"))
        for (const json& r : *refs) pending_.push_back({index, "cryptoRefArray", &r, RelationKind::CryptoRef});
    }
  }

  // Nesting is bounded by the readers, which refuse documents deeper than
  // their limit, so the recursion here stays shallow.
  void read_components(json& array, std::optional<std::uint32_t> parent) {
    for (json& element : array) {
      if (!element.is_object()) continue;
      ItemKind kind = ItemKind::Component;
      const json* type = member(element, "type");
      const bool crypto_asset = type && type->is_string() && *type == "cryptographic-asset";
      const json* crypto = object_of(element, "cryptoProperties");
      if (crypto_asset) {
        kind = ItemKind::Material;
        if (crypto) {
          const json* asset = member(*crypto, "assetType");
          if (asset && asset->is_string()) {
            if (*asset == "algorithm") kind = ItemKind::Algorithm;
            else if (*asset == "certificate") kind = ItemKind::Certificate;
            else if (*asset == "protocol") kind = ItemKind::Protocol;
          }
        }
      }
      const auto index = static_cast<std::uint32_t>(doc_.items.size());
      doc_.items.push_back(read_item(element, kind, "#anon-" + std::to_string(index), crypto));
      register_bom_ref(index, crypto_asset);
      if (parent) doc_.relations.push_back({*parent, index, RelationKind::Contains});
      collect_refs(crypto, index);
      if (json* nested = array_of(element, "components")) read_components(*nested, index);
      keep_raw(element, index);
    }
  }

  void read_dependencies(const json& top) {
    const json* dependencies = array_of(top, "dependencies");
    if (!dependencies) return;
    for (const json& entry : *dependencies) {
      if (!entry.is_object()) continue;
      const json* ref = member(entry, "ref");
      auto found = ref && ref->is_string() ? refs_.find(ref->get<std::string>()) : refs_.end();
      if (found == refs_.end()) {
        std::string name = !ref ? "undefined" : ref->is_string() ? ref->get<std::string>() : ref->dump();
        issue("bom.issue.not_a_component", {{"name", std::move(name)}});
        continue;
      }
      if (const json* on = array_of(entry, "dependsOn"))
        for (const json& t : *on) pending_.push_back({found->second, "dependsOn", &t, RelationKind::DependsOn});
      if (const json* provides = array_of(entry, "provides"))
        for (const json& t : *provides) pending_.push_back({found->second, "provides", &t, RelationKind::Provides});
    }
  }

  void resolve() {
    std::unordered_set<BomRelation, RelationHash> seen;
    for (const PendingRef& p : pending_) {
      auto it = p.target->is_string() ? refs_.find(p.target->get<std::string>()) : refs_.end();
      if (it == refs_.end()) {
        std::string target = p.target->is_string() ? p.target->get<std::string>() : p.target->dump();
        issue("bom.issue.dangling_ref", {{"name", doc_.items[p.from].name}, {"field", p.field}, {"target", std::move(target)}});
        continue;
      }
      if (it->second == p.from) continue;
      BomRelation relation{p.from, it->second, p.kind};
      if (seen.insert(relation).second) doc_.relations.push_back(relation);
    }
  }

 private:
  BomDocument& doc_;
  std::unordered_map<std::string, std::uint32_t> refs_;
  std::vector<PendingRef> pending_;
};

}  // namespace

std::string root_name(const std::map<std::string, std::string>& properties, const std::optional<std::string>& file_name) {
  if (auto git = properties.find("gitUrl"); git != properties.end()) {
    std::string_view url = git->second;
    if (url.ends_with(".git")) url.remove_suffix(4);
    while (url.ends_with('/')) url.remove_suffix(1);
    if (!url.empty()) {
      const std::size_t slash = url.rfind('/');
      return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
    }
  }
  if (file_name) {
    const std::string lower = ascii_lower(*file_name);
    for (std::string_view ending : {".cdx.json", ".cdx.xml", ".json", ".xml"})
      if (lower.ends_with(ending)) return file_name->substr(0, file_name->size() - ending.size());
    return *file_name;
  }
  return "CBOM";
}

std::variant<BomDocument, BomError> ingest_bom(json&& value, bool from_xml, std::optional<std::string> file_name) {
  const json* format = member(value, "bomFormat");
  if (!format || !format->is_string() || *format != "CycloneDX") return BomError{};
  BomDocument doc;
  Ingest ingest(doc);
  doc.spec_version = text_of(value, "specVersion").value_or("unknown");
  if (doc.spec_version != "1.6" && doc.spec_version != "1.7")
    ingest.issue("bom.issue.spec_version", {{"version", doc.spec_version}});
  json* metadata = object_of(value, "metadata");
  if (metadata)
    if (const json* properties = array_of(*metadata, "properties"))
      for (const json& p : *properties) {
        const json* name = member(p, "name");
        const json* text = member(p, "value");
        if (name && text && name->is_string() && text->is_string())
          doc.properties[name->get<std::string>()] = text->get<std::string>();
      }
  if (json* component = metadata ? object_of(*metadata, "component") : nullptr) {
    doc.items.push_back(
        ingest.read_item(*component, ItemKind::Application, "#root", object_of(*component, "cryptoProperties")));
    ingest.register_bom_ref(0, false);
    ingest.keep_raw(*component, 0);
  } else {
    BomItem root;
    root.bom_ref = "#root";
    root.name = root_name(doc.properties, file_name);
    root.kind = ItemKind::Application;
    doc.items.push_back(std::move(root));
  }
  if (json* components = array_of(value, "components")) {
    doc.items.reserve(1 + count_components(*components));
    ingest.read_components(*components, std::nullopt);
  }
  ingest.read_dependencies(value);
  ingest.resolve();
  doc.serial_number = text_of(value, "serialNumber");
  if (metadata) doc.timestamp = text_of(*metadata, "timestamp");
  doc.file_name = std::move(file_name);
  doc.from_xml = from_xml;
  return doc;
}

}  // namespace quendral::bom
