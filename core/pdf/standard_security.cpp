/*
 * Opens an encrypted document with the empty user password and decrypts its objects in place.
 * Opening settles the methods for streams and strings, derives the file key from the encryption
 * dictionary (and, up to revision 4, the trailer's ID), and hands out a handler only when the key
 * or the password hash agrees with the U entry. After that the handler is constant, and each
 * object's data is decrypted with the file key or with a key mixed from it and the object's id.
 */
#include "core/pdf/standard_security.h"

#include <algorithm>

#include "core/extract/document_crypto.h"
#include "core/extract/rc4.h"

namespace quendral::pdf {
namespace {

// The empty password is padded with these bytes up to 32, so here they stand for the whole
// password.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string_view padding() { return std::string_view(reinterpret_cast<const char*>(kPadding), 32); }

// An entry of the wrong type counts as a missing one and gives `fallback`.
std::int64_t int_of(const PdfDict& dict, std::string_view key, std::int64_t fallback) {
  const PdfObject* v = dict.get(key);
  const std::int64_t* i = v != nullptr ? v->as_int() : nullptr;
  return i != nullptr ? *i : fallback;
}

// A missing entry comes back as an empty string, which the length checks in open then turn down.
std::string string_of(const PdfDict& dict, std::string_view key) {
  const PdfObject* v = dict.get(key);
  const std::string* s = v != nullptr ? v->as_string() : nullptr;
  return s != nullptr ? *s : std::string();
}

std::string md5(std::string_view data) { return crypto_digest(DigestKind::Md5, data).value_or(std::string()); }

// The hash of revision 6 (or the plain SHA-256 of revision 5) of the empty
// password with `salt`.
std::optional<std::string> password_hash(int revision, std::string_view salt) {
  std::optional<std::string> k = crypto_digest(DigestKind::Sha256, salt);
  if (!k || revision == 5) return k;
  for (int round = 0;; ++round) {
    std::string k1;
    // k is 32, 48 or 64 bytes long, so 64 copies make 2048, 3072 or 4096 bytes: whole AES blocks,
    // with no padding needed.
    for (int i = 0; i < 64; ++i) k1 += *k;  // password and user data are empty
    std::optional<std::string> e = aes_cbc(true, std::string_view(*k).substr(0, 16), std::string_view(*k).substr(16, 16), k1);
    if (!e) return std::nullopt;
    unsigned sum = 0;
    // The first 16 bytes are meant as one big number modulo 3; since 256 leaves 1 when divided by
    // 3, the sum of the bytes has the same remainder.
    for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>((*e)[i]);
    const DigestKind next = sum % 3 == 0 ? DigestKind::Sha256 : sum % 3 == 1 ? DigestKind::Sha384 : DigestKind::Sha512;
    k = crypto_digest(next, *e);
    if (!k) return std::nullopt;
    // At least 64 rounds are run. After the 64th the last byte must be at most 32, and the bound
    // grows by one each round, so the loop ends at the latest when it reaches 255.
    if (round >= 63 && static_cast<unsigned char>(e->back()) <= round + 1 - 32) break;
  }
  return k->substr(0, 32);
}

}  // namespace

std::optional<StandardSecurity> StandardSecurity::open(const PdfDict& encrypt, const PdfDict& trailer) {
  const PdfObject* filter = encrypt.get("Filter");
  if (filter == nullptr || !filter->is_name("Standard") || !crypto_available()) return std::nullopt;
  const std::int64_t v = int_of(encrypt, "V", 0);
  const std::int64_t r = int_of(encrypt, "R", 0);
  StandardSecurity handler;
  if (const PdfObject* em = encrypt.get("EncryptMetadata"); em != nullptr && em->as_bool() != nullptr)
    handler.encrypt_metadata_ = *em->as_bool();

  // The methods: RC4 for V 1 and 2; crypt filters for V 4 and 5.
  auto method_of = [&](std::string_view which) -> std::optional<Method> {
    const PdfObject* name_entry = encrypt.get(which);
    const std::string* name = name_entry != nullptr ? name_entry->as_name() : nullptr;
    if (name == nullptr || *name == "Identity") return Method::None;
    const PdfObject* cf = encrypt.get("CF");
    const PdfDict* filters = cf != nullptr ? cf->as_dict() : nullptr;
    const PdfObject* entry = filters != nullptr ? filters->get(*name) : nullptr;
    const PdfDict* crypt = entry != nullptr ? entry->as_dict() : nullptr;
    // A filter name without a dictionary in CF makes open fail, while a missing name or "Identity"
    // means the data is not encrypted.
    if (crypt == nullptr) return std::nullopt;
    const PdfObject* cfm = crypt->get("CFM");
    if (cfm == nullptr || cfm->is_name("None")) return Method::None;
    if (cfm->is_name("V2")) return Method::Rc4;
    if (cfm->is_name("AESV2")) return Method::Aes128;
    if (cfm->is_name("AESV3")) return Method::Aes256;
    return std::nullopt;
  };
  if (v == 1 || v == 2) {
    handler.streams_ = handler.strings_ = Method::Rc4;
  } else if (v == 4 || v == 5) {
    std::optional<Method> streams = method_of("StmF");
    std::optional<Method> strings = method_of("StrF");
    if (!streams || !strings) return std::nullopt;
    handler.streams_ = *streams;
    handler.strings_ = *strings;
  } else {
    return std::nullopt;
  }

  const std::string o = string_of(encrypt, "O");
  const std::string u = string_of(encrypt, "U");
  if (r >= 2 && r <= 4) {
    if (o.size() < 32 || u.size() < 32) return std::nullopt;
    std::string id0;
    if (const PdfObject* id = trailer.get("ID"); id != nullptr && id->as_array() != nullptr && !id->as_array()->empty()) {
      if (const std::string* first = id->as_array()->front().as_string()) id0 = *first;
    }
    // The key length is in bytes: 5 for revision 2, otherwise Length / 8 held within 5 and 16, as
    // an MD5 digest has no more to give. Length 128 gives 16, a missing one 5; V 4 takes 16
    // whatever Length says.
    std::size_t n = 5;
    if (r >= 3) n = static_cast<std::size_t>(std::clamp<std::int64_t>(int_of(encrypt, "Length", 40) / 8, 5, 16));
    if (v == 4) n = 16;
    const std::uint32_t p = static_cast<std::uint32_t>(int_of(encrypt, "P", 0));
    std::string input(padding());
    input.append(o, 0, 32);
    // P goes in as four bytes, lowest first; it is often negative, and -4 becomes FC FF FF FF.
    for (int i = 0; i < 4; ++i) input += static_cast<char>((p >> (8 * i)) & 0xFF);
    input += id0;
    if (r >= 4 && !handler.encrypt_metadata_) input.append(4, '\xFF');
    std::string h = md5(input);
    if (h.size() != 16) return std::nullopt;
    if (r >= 3)
      for (int i = 0; i < 50; ++i) h = md5(std::string_view(h).substr(0, n));
    handler.key_ = h.substr(0, n);
    // The empty user password must open the file.
    if (r == 2) {
      if (rc4(handler.key_, padding()) != std::string_view(u).substr(0, 32)) return std::nullopt;
    } else {
      // From revision 3 on, U starts with the MD5 of padding and ID, encrypted 20 times with RC4:
      // once with the key itself, then with every key byte XORed with 1 to 19 in turn. Only its
      // first 16 bytes are compared, as the rest carries no meaning.
      std::string x = rc4(handler.key_, md5(std::string(padding()) + id0));
      for (int i = 1; i <= 19; ++i) {
        std::string k = handler.key_;
        for (char& c : k) c = static_cast<char>(c ^ i);
        x = rc4(k, x);
      }
      if (x.substr(0, 16) != std::string_view(u).substr(0, 16)) return std::nullopt;
    }
    return handler;
  }
  if (r == 5 || r == 6) {
    const std::string ue = string_of(encrypt, "UE");
    if (u.size() < 48 || ue.size() < 32) return std::nullopt;
    // U holds a 32-byte hash, then the salt that checks the password (bytes 32 to 39) and the salt
    // for the key (40 to 47); mixing up the two salts would break the check or the key.
    std::optional<std::string> check = password_hash(static_cast<int>(r), std::string_view(u).substr(32, 8));
    if (!check || *check != std::string_view(u).substr(0, 32)) return std::nullopt;
    std::optional<std::string> intermediate = password_hash(static_cast<int>(r), std::string_view(u).substr(40, 8));
    if (!intermediate) return std::nullopt;
    // The second hash is not the file key itself but the AES key that unwraps it from UE.
    std::optional<std::string> key = aes_cbc(false, *intermediate, std::string(16, '\0'), std::string_view(ue).substr(0, 32));
    if (!key) return std::nullopt;
    handler.key_ = *key;
    return handler;
  }
  return std::nullopt;
}

std::string StandardSecurity::decrypt(ObjectId id, std::string_view data, Method method) const {
  if (method == Method::None) return std::string(data);
  std::string key = key_;
  if (method != Method::Aes256) {
    std::string input = key_;
    // The object's number adds its low three bytes and the generation its low two, lowest first:
    // object 300, generation 0, adds 2C 01 00 00 00. The result is cut to five bytes more than the
    // file key, at most 16, so a 5-byte key gives 10. AES-256 uses the file key as it is.
    input += static_cast<char>(id.number & 0xFF);
    input += static_cast<char>((id.number >> 8) & 0xFF);
    input += static_cast<char>((id.number >> 16) & 0xFF);
    input += static_cast<char>(id.generation & 0xFF);
    input += static_cast<char>((id.generation >> 8) & 0xFF);
    if (method == Method::Aes128) input += "sAlT";
    key = md5(input).substr(0, std::min<std::size_t>(key_.size() + 5, 16));
  }
  if (method == Method::Rc4) return rc4(key, data);
  // AES: a 16-byte IV, then whole blocks; PKCS#7 padding is taken off.
  if (data.size() < 32) return std::string();
  // An incomplete last block is dropped: of 50 bytes, 16 are the IV, 32 are decrypted and 2 are
  // left out.
  const std::size_t body = (data.size() - 16) / 16 * 16;
  std::optional<std::string> plain = aes_cbc(false, key, data.substr(0, 16), data.substr(16, body));
  if (!plain) return std::string();
  const auto pad = static_cast<unsigned char>(plain->back());
  // Only the last byte is looked at; when it is no valid padding length, the text is kept whole.
  if (pad >= 1 && pad <= 16 && pad <= plain->size()) plain->resize(plain->size() - pad);
  return *plain;
}

void StandardSecurity::decrypt_strings(ObjectId id, PdfObject& object) const {
  if (auto* s = std::get_if<PdfString>(&object.value)) {
    s->bytes = decrypt(id, s->bytes, strings_);
  } else if (PdfArray* array = object.as_array()) {
    // Nested strings are decrypted under the id of the object that holds them, since they have
    // none of their own.
    for (PdfObject& item : *array) decrypt_strings(id, item);
  } else if (PdfDict* dict = object.dict_of()) {
    for (auto& entry : dict->entries()) decrypt_strings(id, entry.second);
  }
}

// Must run just once per object: RC4 is its own inverse, so a second run would scramble the data
// again.
void StandardSecurity::decrypt_object(ObjectId id, PdfObject& object) const {
  decrypt_strings(id, object);
  PdfStream* stream = object.as_stream();
  if (stream == nullptr) return;
  const PdfObject* type = stream->dict.get("Type");
  // Cross-reference streams are never encrypted, so their data must be left as it is.
  if (type != nullptr && type->is_name("XRef")) return;
  if (!encrypt_metadata_ && type != nullptr && type->is_name("Metadata")) return;
  stream->set_data(decrypt(id, stream->data(), streams_));
}

}  // namespace quendral::pdf
