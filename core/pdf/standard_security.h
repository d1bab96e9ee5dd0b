#pragma once
// The standard security handler of PDF encryption, opened with the empty
// user password (the common case of files that anyone may read but not
// change): revisions 2 to 4 (RC4, AES-128 with crypt filters) and 5 and 6
// (AES-256). Digests and AES come from libcrypto, opened on first use.

#include <optional>
#include <string>

#include "core/pdf/pdf_object.h"

namespace quendral::pdf {

class StandardSecurity {
 public:
  // The handler for the encryption dictionary `encrypt` of a document whose
  // trailer is `trailer` (for its ID); none when the Filter is not
  // Standard, the revision is unknown, or the user password is not empty.
  static std::optional<StandardSecurity> open(const PdfDict& encrypt, const PdfDict& trailer);

  // Decrypts the strings and the stream content of object `id` in place.
  void decrypt_object(ObjectId id, PdfObject& object) const;

 private:
  enum class Method { None, Rc4, Aes128, Aes256 };
  std::string decrypt(ObjectId id, std::string_view data, Method method) const;
  void decrypt_strings(ObjectId id, PdfObject& object) const;

  std::string key_;
  Method streams_ = Method::None;
  Method strings_ = Method::None;
  bool encrypt_metadata_ = true;
};

}  // namespace quendral::pdf
