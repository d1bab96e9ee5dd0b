#pragma once
// The [search] table: what the background search covers and how.

#include <cstdint>
#include <string>
#include <vector>

namespace quendral {

// One field per key of [search], in the order the keys are written out.
// Texts are kept exactly as written; their users compare them with the words
// they know and treat anything else as the default behaviour.
struct SearchConfig {
  std::vector<std::string> name_roots;
  std::vector<std::string> name_exclude{"/proc", "/dev", "/tmp/.X11-unix"};
  std::uint64_t max_results = 10000;
  bool watch = true;
  bool text = true;
  std::vector<std::string> text_roots;
  std::vector<std::string> text_exclude{"node_modules", "target", "build", "dist", "out",
                                        "obj",          "vendor", "__pycache__", "Trash"};
  std::vector<std::string> names_only;
  bool meaning = false;
  std::string meaning_engine = "builtin";
  std::string meaning_url;
  std::string meaning_model;
  std::string meaning_key_env;
  std::string meaning_device = "auto";
  std::string ask_model;
  std::string ask_code_model;
  bool ask_think = false;
  std::uint64_t ask_context = 8192;
  std::uint64_t text_max_size = 20971520;  // 20 MiB
  bool archives = true;
  bool archives_everywhere = false;
  bool history = true;
  std::string cloud = "local-only";
  std::vector<std::string> cloud_read;
  bool tika = false;
  bool whisper = false;
  std::string whisper_model;
  std::string long_files = "sample";
  std::vector<std::string> long_files_everything;
  std::vector<std::string> long_files_sample;

  bool operator==(const SearchConfig&) const = default;
};

SearchConfig default_search_config();

}  // namespace quendral
