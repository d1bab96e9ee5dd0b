#pragma once
// ICU's shared libraries, opened the first time a text needs them rather
// than with the program: an ordinary start never calls them, and having the
// loader map them costs the start more resident memory than anything they do.

namespace quendral {

enum class IcuLibrary {
  common,     // libicuuc: conversions, case mapping, normal forms, properties
  collation,  // libicui18n: collators
};

// The address of ICU's function `name`, as the headers spell it without the
// version ("u_strToUpper"). The library is opened on the first call (once, also
// when threads race) and stays open; nullptr when it or the function is missing.
void* icu_symbol(IcuLibrary library, const char* name);

// The same, typed as the function pointer type F
// (e.g. icu_function<decltype(&u_strToUpper)>(IcuLibrary::common, "u_strToUpper")).
template <class F>
F icu_function(IcuLibrary library, const char* name) {
  return reinterpret_cast<F>(icu_symbol(library, name));
}

}  // namespace quendral
