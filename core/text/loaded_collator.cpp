/*
 * Wraps an ICU collator whose functions are looked up at run time and kept in one table for the
 * whole process. open() fills that table if need be, creates the collator and sets its strength;
 * sort keys, comparisons and clones then go through the same table. Each object owns one ICU
 * collator and closes it when destroyed.
 */
#include "core/text/loaded_collator.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <climits>
#include <string>

#include "core/text/icu_libraries.h"
#include "core/text/icu_utf16.h"

namespace quendral {
namespace {

struct CollationFunctions {
  decltype(&uloc_forLanguageTag) locale_of_tag = nullptr;
  decltype(&ucol_open) open = nullptr;
  decltype(&ucol_close) close = nullptr;
  decltype(&ucol_clone) clone = nullptr;
  decltype(&ucol_setStrength) set_strength = nullptr;
  decltype(&ucol_getSortKey) sort_key = nullptr;
  decltype(&ucol_strcollUTF8) compare_utf8 = nullptr;
};

template <class F>
bool find(IcuLibrary library, const char* name, F& out) {
  out = icu_function<F>(library, name);
  return out != nullptr;
}

// The collation functions, loaded on the first call; nullptr when the
// libraries cannot be loaded. They stay loaded for the rest of the process.
const CollationFunctions* collation_functions() {
  // The initializer runs once, even when threads race, and its result is kept, failure included.
  // The table is itself static, so the returned pointer stays valid. One missing function makes
  // the whole table unavailable, so callers need not check single members.
  static const CollationFunctions* const loaded = []() -> const CollationFunctions* {
    static CollationFunctions f;
    const bool all = find(IcuLibrary::common, "uloc_forLanguageTag", f.locale_of_tag) &&
                     find(IcuLibrary::collation, "ucol_open", f.open) &&
                     find(IcuLibrary::collation, "ucol_close", f.close) &&
                     find(IcuLibrary::collation, "ucol_clone", f.clone) &&
                     find(IcuLibrary::collation, "ucol_setStrength", f.set_strength) &&
                     find(IcuLibrary::collation, "ucol_getSortKey", f.sort_key) &&
                     find(IcuLibrary::collation, "ucol_strcollUTF8", f.compare_utf8);
    return all ? &f : nullptr;
  }();
  return loaded;
}

UCollator* as_collator(void* c) { return static_cast<UCollator*>(c); }

int32_t length_of(std::string_view text) {
  // ICU takes 32-bit lengths, so a longer text is compared by its first INT32_MAX bytes.
  return static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
}

}  // namespace

std::unique_ptr<LoadedCollator> LoadedCollator::open(std::string_view language) {
  const CollationFunctions* f = collation_functions();
  if (f == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  const std::string tag(language);
  f->locale_of_tag(tag.c_str(), locale, sizeof locale, nullptr, &status);
  UCollator* c = nullptr;
  // A locale name that exactly fills the buffer has no closing zero, which ICU reports as a
  // warning that still passes U_SUCCESS. It is ruled out here because ucol_open reads up to that
  // zero.
  if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    c = f->open(locale, &status);
    if (U_FAILURE(status) && c != nullptr) {
      f->close(c);
      c = nullptr;
    }
  }
  if (c == nullptr) {
    // ICU functions do nothing when handed a failed status, so the error of the first attempt must
    // be cleared before the second.
    status = U_ZERO_ERROR;
    c = f->open("", &status);  // the root collation
    if (U_FAILURE(status)) {
      if (c != nullptr) f->close(c);
      return nullptr;
    }
  }
  if (c == nullptr) return nullptr;
  // Accents count, letter case does not: ties between names that differ in
  // case alone are left to the caller.
  f->set_strength(c, UCOL_SECONDARY);
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<LoadedCollator>(new LoadedCollator(c));
}

// The table cannot be null here: an object exists only after open() has found it, and it is never
// unloaded.
LoadedCollator::~LoadedCollator() { collation_functions()->close(as_collator(collator_)); }

std::unique_ptr<LoadedCollator> LoadedCollator::clone() const {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = collation_functions()->clone(as_collator(collator_), &status);
  if (U_FAILURE(status) || c == nullptr) return nullptr;
  return std::unique_ptr<LoadedCollator>(new LoadedCollator(c));
}

std::size_t LoadedCollator::append_sort_key(std::string_view text, std::string& out) const {
  const std::u16string units = icu_utf16_from_utf8(text).value_or(std::u16string());
  const auto count = static_cast<int32_t>(units.size());

  const CollationFunctions* f = collation_functions();
  const std::size_t at = out.size();
  // A first guess: 10 bytes of text get 64 bytes of room, 100 bytes get 400.
  std::size_t room = std::max<std::size_t>(64, text.size() * 4);
  out.resize(at + room);
  int32_t n = f->sort_key(as_collator(collator_), units.data(), count, reinterpret_cast<uint8_t*>(out.data() + at),
                          static_cast<int32_t>(room));
  // ICU returns the length the whole key needs even when it did not fit. The buffer is then grown
  // to exactly that length and the key written again from its start.
  if (n > static_cast<int32_t>(room)) {
    out.resize(at + static_cast<std::size_t>(n));
    n = f->sort_key(as_collator(collator_), units.data(), count, reinterpret_cast<uint8_t*>(out.data() + at), n);
  }
  // The key ends in a zero byte, which adds nothing to the order.
  const std::size_t length = n > 0 ? static_cast<std::size_t>(n - 1) : 0;
  // Cuts the unused room and the zero byte: n = 12 keeps 11 bytes. With n = 0, ICU's sign of
  // failure, `out` is back to what it held before.
  out.resize(at + length);
  return length;
}

int LoadedCollator::compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      collation_functions()->compare_utf8(as_collator(collator_), a.data(), length_of(a), b.data(), length_of(b), &status);
  if (U_FAILURE(status)) {
    // When ICU fails, the order of the bytes stands in, reduced to the same three values.
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
  }
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace quendral
