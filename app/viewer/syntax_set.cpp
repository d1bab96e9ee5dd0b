/*
 * Finds the syntax module's shared library at run time and wraps its functions. The first use
 * calls module(), which opens the library once and keeps the outcome, success or failure, for the
 * life of the process. The lookups turn the module's numbers into Syntax values, whose id then
 * starts a ParseState. Each valid ParseState owns one handle, made by the module's start or copy
 * and given back through free.
 */
#include "app/viewer/syntax_set.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>

#include "modules/syntax/syntax_module.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// decltype takes only the types from the module's header, so the program need not link to the
// functions. open_module hands out a Module only with every pointer set.
struct Module {
  decltype(&quendral_syntax_for_file_name) for_file_name = nullptr;
  decltype(&quendral_syntax_for_whole_name) for_whole_name = nullptr;
  decltype(&quendral_syntax_for_content) for_content = nullptr;
  decltype(&quendral_syntax_name) name = nullptr;
  decltype(&quendral_syntax_start) start = nullptr;
  decltype(&quendral_syntax_copy) copy = nullptr;
  decltype(&quendral_syntax_free) free = nullptr;
  decltype(&quendral_syntax_highlight) highlight = nullptr;
};

std::atomic<bool> opened{false};

// The module lies in the lib folder beside the program's folder:
// ../lib/quendral/ when installed, ../lib/ in the build tree.
std::optional<Module> open_module() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const fs::path lib = program.parent_path().parent_path() / "lib";
  for (const fs::path& file : {lib / "quendral" / "libquendral_syntax.so", lib / "libquendral_syntax.so"}) {
    if (!fs::exists(file, ec)) continue;
    // RTLD_NOW makes an unresolved function fail here rather than at a later call; RTLD_LOCAL
    // keeps the module's symbols out of the lookups of libraries loaded afterwards.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    auto symbol = [&](const char* name) { return dlsym(library, name); };
    auto version = reinterpret_cast<decltype(&quendral_syntax_api_version)>(symbol("quendral_syntax_api_version"));
    // Checked before the other symbols are fetched: the casts below cannot verify a signature, so
    // a matching version has to vouch for them.
    if (!version || version() != QUENDRAL_SYNTAX_API_VERSION) {
      dlclose(library);
      continue;
    }
    Module m;
    m.for_file_name = reinterpret_cast<decltype(m.for_file_name)>(symbol("quendral_syntax_for_file_name"));
    m.for_whole_name = reinterpret_cast<decltype(m.for_whole_name)>(symbol("quendral_syntax_for_whole_name"));
    m.for_content = reinterpret_cast<decltype(m.for_content)>(symbol("quendral_syntax_for_content"));
    m.name = reinterpret_cast<decltype(m.name)>(symbol("quendral_syntax_name"));
    m.start = reinterpret_cast<decltype(m.start)>(symbol("quendral_syntax_start"));
    m.copy = reinterpret_cast<decltype(m.copy)>(symbol("quendral_syntax_copy"));
    m.free = reinterpret_cast<decltype(m.free)>(symbol("quendral_syntax_free"));
    m.highlight = reinterpret_cast<decltype(m.highlight)>(symbol("quendral_syntax_highlight"));
    if (!m.for_file_name || !m.for_whole_name || !m.for_content || !m.name || !m.start || !m.copy || !m.free || !m.highlight) {
      dlclose(library);
      continue;
    }
    opened = true;
    return m;  // stays open for the life of the process
  }
  return std::nullopt;
}

const Module* module() {
  // A local static is initialised once even when several threads arrive together; the others wait
  // for it.
  static const std::optional<Module> loaded = open_module();
  return loaded ? &*loaded : nullptr;
}

std::optional<Syntax> syntax_numbered(const Module& m, int id) {
  // Numbers of 0 or below mean that nothing matched.
  if (id <= 0) return std::nullopt;
  return Syntax{id, m.name(id)};
}

}  // namespace

// Serves only as a pointer type, cast to and from quendral_syntax_state, which keeps the module's
// types out of the header.
struct ParseState::Handle {};

std::optional<Syntax> syntax_for_file_name(std::string_view name) {
  const Module* m = module();
  if (!m || name.empty()) return std::nullopt;
  return syntax_numbered(*m, m->for_file_name(name.data(), name.size()));
}

std::optional<Syntax> syntax_for_whole_name(std::string_view name) {
  const Module* m = module();
  if (!m || name.empty()) return std::nullopt;
  return syntax_numbered(*m, m->for_whole_name(name.data(), name.size()));
}

std::optional<Syntax> syntax_for_content(std::string_view sample) {
  const Module* m = module();
  if (!m) return std::nullopt;
  // Unlike an empty name, an empty sample is passed on to the module.
  return syntax_numbered(*m, m->for_content(sample.data(), sample.size()));
}

ParseState::ParseState(const Syntax& syntax) {
  // Without the module the handle stays null, and valid() is then false.
  if (const Module* m = module()) handle_ = reinterpret_cast<Handle*>(m->start(syntax.id));
}

// A handle that is not null came from the loaded module, so module() cannot be null here; the
// destructor and highlight rely on the same.
ParseState::ParseState(const ParseState& other) {
  if (other.handle_)
    handle_ = reinterpret_cast<Handle*>(module()->copy(reinterpret_cast<const quendral_syntax_state*>(other.handle_)));
}

ParseState& ParseState::operator=(const ParseState& other) {
  if (this != &other) {
    // The copy is made before anything changes; after the swap it holds the old handle, which its
    // destructor frees.
    ParseState copy(other);
    std::swap(handle_, copy.handle_);
  }
  return *this;
}

ParseState::~ParseState() {
  if (handle_) module()->free(reinterpret_cast<quendral_syntax_state*>(handle_));
}

void ParseState::highlight(std::string_view line,
                           const std::function<void(std::size_t, std::size_t, const char*)>& span) {
  if (!handle_) return;
  // A lambda without captures converts to the plain function pointer the module takes, so `span`
  // travels as the context pointer and is cast back inside.
  auto relay = [](void* context, size_t start, size_t length, const char* scope) {
    (*static_cast<const std::function<void(std::size_t, std::size_t, const char*)>*>(context))(start, length, scope);
  };
  module()->highlight(reinterpret_cast<quendral_syntax_state*>(handle_), line.data(), line.size(), relay,
                      const_cast<void*>(static_cast<const void*>(&span)));
}

// Reads the flag instead of calling module(), which would itself open the library.
bool syntax_module_opened() { return opened; }

}  // namespace quendral
