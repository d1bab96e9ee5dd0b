/*
 * Decides which catalog algorithms an asset of a bill stands for, and with what sizes.
 * identify_asset first sets aside primitives and names that are not rated, then gathers at most
 * one signal each from the OID, the family and the name. The signals vote by shared ids, and each
 * id of the winning side gets its key bits, security bits or parameter set from the name, the
 * asset's fields or the OID. name_candidates reads the names and calls itself on both halves of an
 * "X with Y" name. Patterns and the OID table are built once, on first use, and only read after
 * that.
 */
#include "core/bom/identify_asset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/bom/policy_catalog.h"
#include "core/platform/loaded_pcre2.h"

namespace quendral::bom {
namespace {

// One compiled pattern, shared read-only; each match has its own data.
// Without the library nothing matches, and names are identified by the
// catalog's aliases alone.
class Pattern {
 public:
  // The text must end in a zero byte, as its length is not passed. When the library cannot be had,
  // code_ stays null and match finds nothing.
  explicit Pattern(const char* text) {
    Result<const Pcre2Library*> lib = pcre2_library();
    if (!lib) return;
    lib_ = *lib;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = lib_->pcre2_compile_8(reinterpret_cast<PCRE2_SPTR>(text), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset,
                                  nullptr);
    // The patterns are constants of this program, so one that does not compile is a mistake in the
    // code, not in a bill, and stops the process.
    if (!code_) {
      std::fprintf(stderr, "internal error: pattern %s does not compile\n", text);
      std::abort();
    }
  }
  // There is no destructor: the compiled code lives until the process ends, because patterns()
  // does not delete its one object.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The groups of a match (0 is the whole), empty when it does not match;
  // a group that took no part is empty text.
  std::vector<std::string> match(std::string_view subject) const {
    std::vector<std::string> groups;
    if (!code_) return groups;
    pcre2_match_data* data = lib_->pcre2_match_data_create_from_pattern_8(code_, nullptr);
    const int rc = lib_->pcre2_match_8(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               0, data, nullptr);
    // A positive rc is one more than the highest group that took part. A trailing group that took
    // no part is therefore missing from the result, not empty, so callers may index just the
    // groups a match must set. Errors, such as a subject that is not valid UTF-8, count as no
    // match.
    if (rc > 0) {
      const PCRE2_SIZE* ovector = lib_->pcre2_get_ovector_pointer_8(data);
      for (int i = 0; i < rc; ++i)
        groups.emplace_back(ovector[2 * i] == PCRE2_UNSET ? std::string_view()
                                                          : subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    }
    lib_->pcre2_match_data_free_8(data);
    return groups;
  }
  bool matches(std::string_view subject) const { return !match(subject).empty(); }

 private:
  const Pcre2Library* lib_ = nullptr;
  pcre2_code* code_ = nullptr;
};

struct Patterns {
  // Matched against alias_key(name), so it is written without separators and has no (?i). Both
  // ends are anchored: a longer name that merely contains "pss" is not caught.
  Pattern not_rated{"^(mgf1?|oaep|pss|pkcs1|pkcs5|pkcs7|nopadding|hkdf.*|pbkdf2.*|.*kdf|tlsprf.*|.*drbg|sha1prng|nativeprng|securerandom)$"};
  // "SHA1withRSAEncryption" gives "SHA1" and "RSA": the second group is lazy, which leaves a
  // closing "Encryption" to the third.
  Pattern with{"(?i)^(.+?)with(.+?)(encryption)?$"};
  // Tried on a single token, before the alias lookup, so that the digits of "P256" or "secp384r1"
  // are not taken for a size.
  Pattern curve{"(?i)^(secp\\d+[rk]1|prime\\d+v1|brainpoolp\\d+r1|p\\d{3}|curve(25519|448))$"};
  Pattern letters_digits{"(?i)^([a-z]+)(\\d+)$"};
};

// call_once lets several threads ask first; the object is not deleted, so the reference stays good
// for the life of the process.
const Patterns& patterns() {
  static const Patterns* made = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { made = new Patterns(); });
  return *made;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits at runs of "-", "_", "/" and white space, dropping empty pieces.
std::vector<std::string_view> tokens_of(std::string_view name) {
  // The pieces are views into the name and must not outlive it.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  auto separator = [](char c) { return c == '-' || c == '_' || c == '/' || c == ' ' || (c >= '\t' && c <= '\r'); };
  // Runs one step past the end so that the last piece is closed like the others: "AES-128/CBC"
  // gives "AES", "128" and "CBC".
  for (std::size_t i = 0; i <= name.size(); ++i)
    if (i == name.size() || separator(name[i])) {
      if (i > start) out.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Nothing for empty text, for any character that is no digit, and for a number that does not fit
// in 64 bits.
std::optional<std::uint64_t> digits_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n cannot wrap: at 1844674407370955161 a next digit 5 still
    // fits, a 6 does not.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// The last run of digits anywhere in the text.
std::optional<std::string> last_digits(std::string_view text) {
  // Skips what follows the digits: "aes128cbc" gives "128", where trailing_digits gives nothing.
  std::size_t end = text.size();
  while (end > 0 && !is_digit(text[end - 1])) --end;
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && is_digit(text[start - 1])) --start;
  return std::string(text.substr(start, end - start));
}

// The run of digits the text ends with.
std::optional<std::string> trailing_digits(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && is_digit(text[start - 1])) --start;
  if (start == text.size()) return std::nullopt;
  return std::string(text.substr(start));
}

// Ids keep the order in which they were first met. A repeated id is not added again, but can still
// bring a parameter.
void add_candidate(NameCandidates& c, std::string_view id, std::optional<std::string> param) {
  const std::string key(id);
  bool present = false;
  for (const std::string& have : c.ids) present = present || have == key;
  if (!present) c.ids.push_back(key);
  // try_emplace keeps the first parameter found for an id; later ones are dropped.
  if (param) c.params.try_emplace(key, std::move(*param));
}

bool shares_id(const Signal& a, const Signal& b) {
  for (const std::string& x : a.ids)
    for (const std::string& y : b.ids)
      if (x == y) return true;
  return false;
}

bool one_of(const std::optional<std::string>& text, const std::vector<std::string_view>& allowed) {
  if (!text) return false;
  for (std::string_view a : allowed)
    if (*text == a) return true;
  return false;
}

// The first option, in argument order, whose text is in the allowed list. Absent or unusable
// options are passed over, so callers list their sources by precedence.
template <class... Options>
std::optional<std::string> first_of(const std::vector<std::string_view>& allowed, const Options&... options) {
  std::optional<std::string> found;
  auto take = [&](const std::optional<std::string>& candidate) {
    if (!found && one_of(candidate, allowed)) found = candidate;
  };
  (take(options), ...);
  return found;
}

std::optional<std::string> param_for(const NameCandidates& c, const std::string& id) {
  auto it = c.params.find(id);
  return it == c.params.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace

std::string_view signal_source_name(SignalSource source) {
  switch (source) {
    case SignalSource::Oid: return "oid";
    case SignalSource::Family: return "family";
    case SignalSource::Name: return "name";
  }
  return "name";
}

// OIDs that identify_asset looks up here after algorithm_for_oid has no entry for them. One OID
// may stand for several ids, as a signature names its digest and its key algorithm.
const std::unordered_map<std::string, WellKnownOid>& well_known_oids() {
  static const std::unordered_map<std::string, WellKnownOid>* table = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* t = new std::unordered_map<std::string, WellKnownOid>();
    using P = std::pair<std::string, std::string>;
    auto row = [&](const char* oid, std::vector<std::string> ids, std::optional<P> digest = std::nullopt,
                   std::optional<std::string> curve = std::nullopt) {
      (*t)[oid] = WellKnownOid{std::nullopt, std::move(ids), std::move(digest), std::move(curve)};
    };
    row("1.2.840.113549.1.1.4", {"md5", "rsa"});
    row("1.2.840.113549.1.1.5", {"sha1", "rsa"});
    row("1.2.840.113549.1.1.7", {"rsa"});
    row("1.2.840.113549.1.1.10", {"rsa"});
    // The digest pair becomes the parameter of that id: this OID gives "sha2" the parameter "256".
    // The md5 and sha1 rows have none, as identify_asset reads no parameter for those ids.
    row("1.2.840.113549.1.1.11", {"sha2", "rsa"}, P{"sha2", "256"});
    row("1.2.840.113549.1.1.12", {"sha2", "rsa"}, P{"sha2", "384"});
    row("1.2.840.113549.1.1.13", {"sha2", "rsa"}, P{"sha2", "512"});
    row("1.2.840.113549.1.1.14", {"sha2", "rsa"}, P{"sha2", "224"});
    row("1.2.840.10045.4.1", {"sha1", "ecc"});
    row("1.2.840.10045.4.3.1", {"sha2", "ecc"}, P{"sha2", "224"});
    row("1.2.840.10045.4.3.2", {"sha2", "ecc"}, P{"sha2", "256"});
    row("1.2.840.10045.4.3.3", {"sha2", "ecc"}, P{"sha2", "384"});
    row("1.2.840.10045.4.3.4", {"sha2", "ecc"}, P{"sha2", "512"});
    row("1.2.840.10040.4.3", {"sha1", "dsa"});
    row("1.3.132.0.33", {"ecc"}, std::nullopt, "secp224r1");
    row("1.2.840.10045.3.1.7", {"ecc"}, std::nullopt, "secp256r1");
    row("1.3.132.0.10", {"ecc"}, std::nullopt, "secp256k1");
    row("1.3.132.0.34", {"ecc"}, std::nullopt, "secp384r1");
    row("1.3.132.0.35", {"ecc"}, std::nullopt, "secp521r1");
    row("1.3.132.1.12", {"ecc"});
    // Three blocks of nine consecutive last numbers, one for each key size: 1 to 9 mean 128 bits,
    // 21 to 29 mean 192, 41 to 49 mean 256.
    for (auto [first, bits] : {std::pair{1, 128u}, std::pair{21, 192u}, std::pair{41, 256u}})
      for (int n = first; n < first + 9; ++n)
        (*t)["2.16.840.1.101.3.4.1." + std::to_string(n)] = WellKnownOid{bits, {"aes"}, std::nullopt, std::nullopt};
    table = t;
  });
  return *table;
}

// Keys are in the form alias_key gives, so several spellings of a curve meet in one entry. An
// unlisted curve gives nothing, not a guess from its digits.
std::optional<std::uint64_t> curve_security_bits(std::string_view curve) {
  static const std::unordered_map<std::string_view, std::uint64_t> kBits = {
      {"p192", 96},          {"secp192r1", 96},  {"prime192v1", 96},     {"p224", 112},       {"secp224r1", 112},
      {"p256", 128},         {"secp256r1", 128}, {"secp256k1", 128},     {"prime256v1", 128}, {"x25519", 128},
      {"ed25519", 128},      {"curve25519", 128}, {"brainpoolp256r1", 128}, {"p384", 192},    {"secp384r1", 192},
      {"brainpoolp384r1", 192}, {"x448", 224},   {"ed448", 224},         {"curve448", 224},   {"p521", 256},
      {"secp521r1", 256},    {"brainpoolp512r1", 256},
  };
  auto it = kBits.find(alias_key(curve));
  if (it == kBits.end()) return std::nullopt;
  return it->second;
}

// Reads a name in three tries: the whole name as an alias, then the "with" form, then token by
// token. The first two return early.
NameCandidates name_candidates(std::string_view name) {
  NameCandidates c;
  if (auto id = algorithm_for_alias(name)) {
    // The alias may end in letters, hence the last digits anywhere in the name. Numbers and curve
    // stay empty on this path.
    add_candidate(c, *id, last_digits(name));
    return c;
  }
  if (std::vector<std::string> with = patterns().with.match(name); !with.empty()) {
    // Both halves are shorter than the name, so the recursion ends. Ids and numbers keep the order
    // of the halves, and the first curve found stays.
    for (const std::string& part : {with[1], with[2]}) {
      NameCandidates sub = name_candidates(part);
      for (const std::string& id : sub.ids) add_candidate(c, id, param_for(sub, id));
      c.numbers.insert(c.numbers.end(), sub.numbers.begin(), sub.numbers.end());
      if (!c.curve) c.curve = sub.curve;
    }
    return c;
  }
  const std::vector<std::string_view> tokens = tokens_of(name);
  std::optional<std::string> last_window_id;
  for (std::size_t i = 0; i < tokens.size();) {
    const std::string_view token = tokens[i];
    // A bare number belongs to no algorithm yet. It waits in numbers, where identify_asset looks
    // for a size that suits the id.
    if (std::all_of(token.begin(), token.end(), is_digit)) {
      if (auto n = digits_number(token)) c.numbers.push_back(*n);
      ++i;
      continue;
    }
    if (patterns().curve.matches(token)) {
      c.curve = std::string(token);
      ++i;
      continue;
    }
    std::size_t taken = 0;
    // Longest window first, so an alias spread over three tokens wins over a shorter one at its
    // start. Tokens inside a matched window are used up: a number among them can become the
    // parameter but does not enter numbers.
    for (std::size_t n = std::min<std::size_t>(3, tokens.size() - i); n >= 1 && !taken; --n) {
      std::string joined;
      for (std::size_t k = 0; k < n; ++k) joined += tokens[i + k];
      if (auto id = algorithm_for_alias(joined)) {
        add_candidate(c, *id, trailing_digits(joined));
        last_window_id = std::string(*id);
        taken = n;
      } else if (n == 1) {
        // Last resort for a single token that is no alias as a whole: "AES128" is split into "AES"
        // and "128", and the letters are looked up alone.
        std::vector<std::string> parts = patterns().letters_digits.match(token);
        if (!parts.empty())
          if (auto id = algorithm_for_alias(parts[1])) {
            add_candidate(c, *id, parts[2]);
            last_window_id = std::string(*id);
          }
      }
    }
    i += taken ? taken : 1;
  }
  // For these two families a bare number is the parameter set. With no parameter yet, the first
  // one, say 768, moves out of numbers into params.
  if (last_window_id && (*last_window_id == "ml-kem" || *last_window_id == "ml-dsa") &&
      !c.params.contains(*last_window_id) && !c.numbers.empty()) {
    c.params[*last_window_id] = std::to_string(c.numbers.front());
    c.numbers.erase(c.numbers.begin());
  }
  return c;
}

// Signals are pushed in the order OID, family, name, and each has at least one id. Every signal
// thus shares an id with itself, and no group below is empty.
AssetIdentity identify_asset(std::string_view name, const AlgorithmDetails& asset) {
  if (one_of(asset.primitive, {"combiner", "drbg", "kdf", "xof"})) return NotRated{asset.primitive};
  if (patterns().not_rated.matches(alias_key(name))) return NotRated{};
  const NameCandidates names = name_candidates(name);

  std::vector<Signal> signals;
  std::map<std::string, std::string> oid_params;
  std::optional<std::uint64_t> oid_key_bits;
  std::optional<std::string> oid_curve;
  // The catalog is asked first; the table of well-known OIDs only fills in for what the catalog
  // lacks.
  if (asset.oid) {
    if (auto entry = algorithm_for_oid(*asset.oid)) {
      signals.push_back({{std::string(entry->id)}, false, SignalSource::Oid});
      if (entry->param_set) oid_params[std::string(entry->id)] = std::string(*entry->param_set);
    } else if (auto row = well_known_oids().find(*asset.oid); row != well_known_oids().end()) {
      signals.push_back({row->second.ids, false, SignalSource::Oid});
      if (row->second.digest) oid_params[row->second.digest->first] = row->second.digest->second;
      oid_key_bits = row->second.key_bits;
      oid_curve = row->second.curve;
    }
  }
  if (asset.algorithm_family)
    if (auto id = catalog_index().by_alias.find(alias_key(*asset.algorithm_family)); id != catalog_index().by_alias.end())
      signals.push_back({{id->second}, false, SignalSource::Family});
  // A name without candidates casts no vote, which also keeps an empty id list out of the groups.
  if (!names.ids.empty()) signals.push_back({names.ids, false, SignalSource::Name});
  if (signals.empty()) return Unidentified{};

  auto group_of = [&](std::size_t i) {
    std::vector<std::size_t> group;
    for (std::size_t j = 0; j < signals.size(); ++j)
      if (shares_id(signals[i], signals[j])) group.push_back(j);
    return group;
  };
  std::size_t best = 0;
  std::vector<std::size_t> winning = group_of(0);
  for (std::size_t i = 1; i < signals.size(); ++i) {
    std::vector<std::size_t> group = group_of(i);
    // A larger group wins; among equals the name does. OID "rsa" against name "ecc" is one against
    // one, and "ecc" is taken.
    if (group.size() > winning.size() || (group.size() == winning.size() && signals[i].source == SignalSource::Name)) {
      best = i;
      winning = std::move(group);
    }
  }
  // Without the name behind it, a group needs more than half of the signals: OID "rsa" against
  // family "ecc" alone is 2 > 2, so the asset stays unidentified and the signals are handed back.
  if (!(2 * winning.size() > signals.size() || signals[best].source == SignalSource::Name))
    return Unidentified{std::move(signals)};
  // The agreeing signal with the most ids speaks for the group, the name on a tie. If the OID says
  // "sha2" and "rsa" and the family just "rsa", both algorithms are reported.
  std::size_t representative = winning.front();
  bool oid_agrees = false;
  for (std::size_t j : winning) {
    signals[j].agrees = true;
    oid_agrees = oid_agrees || signals[j].source == SignalSource::Oid;
    if (j == representative) continue;
    const std::size_t have = signals[representative].ids.size(), size = signals[j].ids.size();
    if (size > have || (size == have && signals[j].source == SignalSource::Name)) representative = j;
  }
  // An outvoted OID describes some other algorithm, so its sizes and curve must not reach the
  // winners.
  if (!oid_agrees) {
    oid_params.clear();
    oid_key_bits.reset();
    oid_curve.reset();
  }
  const std::optional<std::uint64_t> set_number =
      asset.parameter_set_identifier ? digits_number(*asset.parameter_set_identifier) : std::nullopt;
  const std::vector<std::string>& ids = signals[representative].ids;
  // With two or more ids it is unclear which one the asset's parameter set belongs to; the RSA and
  // SHA branches then ignore it.
  const bool single = ids.size() == 1;
  auto oid_param = [&](const std::string& id) {
    auto it = oid_params.find(id);
    return it == oid_params.end() ? std::nullopt : std::optional(it->second);
  };
  auto as_text = [](std::optional<std::uint64_t> n) { return n ? std::optional(std::to_string(*n)) : std::nullopt; };

  Identified result;
  for (const std::string& id : ids) {
    IdentifiedAlgorithm a;
    a.id = id;
    const std::optional<std::string> name_param = param_for(names, id);
    if (id == "rsa" || id == "dsa" || id == "ffdh") {
      // Smaller numbers are more likely digest sizes: of 256 and 3072, the 3072 is taken.
      for (std::uint64_t n : names.numbers)
        if (n >= 512) {
          a.key_bits = n;
          break;
        }
      if (!a.key_bits && single && set_number && *set_number >= 512) a.key_bits = set_number;
    } else if (id == "aes") {
      auto usable = [](std::optional<std::uint64_t> n) { return n && (*n == 128 || *n == 192 || *n == 256); };
      // Sources in order of precedence: the name's parameter, the first fitting number in the
      // name, the asset's parameter set, its classical level, the OID. A value other than 128, 192
      // or 256 is skipped and the next source tried.
      std::vector<std::optional<std::uint64_t>> options{name_param ? digits_number(*name_param) : std::nullopt};
      for (std::uint64_t n : names.numbers)
        if (usable(n)) {
          options.push_back(n);
          break;
        }
      options.insert(options.end(), {set_number, asset.classical_security_level, oid_key_bits});
      for (const auto& o : options)
        if (usable(o)) {
          a.key_bits = o;
          break;
        }
    } else if (id == "ecc") {
      // The first curve given decides, even when its strength is unknown; the other sources are
      // not tried then.
      std::optional<std::string> curve = asset.curve ? asset.curve : names.curve ? names.curve : oid_curve;
      if (curve) a.security_bits = curve_security_bits(*curve);
    } else if (id == "sha2" || id == "sha3") {
      a.param_set = first_of({"224", "256", "384", "512"}, name_param, oid_param(id),
                             single ? asset.parameter_set_identifier : std::nullopt);
    } else if (id == "hmac") {
      // In a name like HMAC-SHA1 the 1 is a digest's name, not a size; that digest has 160 bits.
      std::optional<std::string> p = name_param && *name_param == "1" ? std::optional<std::string>("160") : name_param;
      a.param_set = first_of({"160", "224", "256", "384", "512"}, p, oid_param(id), asset.parameter_set_identifier);
    } else if (id == "ml-kem" || id == "ml-dsa") {
      const std::vector<std::string_view> allowed = id == "ml-kem" ? std::vector<std::string_view>{"512", "768", "1024"}
                                                                   : std::vector<std::string_view>{"44", "65", "87"};
      // Candidates are compared as text with the sets of this one family, so a stray 256 in the
      // name is passed over.
      std::vector<std::optional<std::string>> options{name_param};
      for (std::uint64_t n : names.numbers) options.push_back(as_text(n));
      options.push_back(oid_param(id));
      options.push_back(asset.parameter_set_identifier);
      for (const auto& o : options)
        if (one_of(o, allowed)) {
          a.param_set = o;
          break;
        }
    }
    result.algorithms.push_back(std::move(a));
  }
  // Moved only after the loop, because ids refers into signals.
  result.signals = std::move(signals);
  return result;
}

}  // namespace quendral::bom
