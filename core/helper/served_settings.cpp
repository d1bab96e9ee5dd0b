/*
 * Boils the settings a helper depends on down to a short digest, so that two processes can compare
 * them without exchanging them. walk_config drives a visitor that keeps the open tables on a stack
 * and appends the wanted keys to one string, which is then hashed. The file's path gets a mark of
 * its own, and the settings marks count only when the path marks agree.
 */
#include "core/helper/served_settings.h"

#include <span>
#include <string_view>
#include <vector>

#include "core/blake3/blake3.h"
#include "core/checksums/digest.h"
#include "core/config/config.h"
#include "core/config/config_walk.h"

namespace quendral::helper {
namespace {

// Writes the keys the helper reads, each as its name and its value with
// every text preceded by its length, so that no two settings write alike.
class HelperKeys final : public ConfigVisitor {
 public:
  std::string written;

  void text(std::string_view key, std::string_view value) override {
    if (!wanted(key)) return;
    name(key, 't');
    piece(value);
  }
  // The values are written in their order, so the same texts in another order give another mark.
  void texts(std::string_view key, const std::vector<std::string>& values) override {
    if (!wanted(key)) return;
    name(key, 'l');
    written += std::to_string(values.size());
    for (const std::string& value : values) piece(value);
  }
  void flag(std::string_view key, bool value) override {
    if (!wanted(key)) return;
    name(key, 'f');
    written += value ? '1' : '0';
  }
  void count(std::string_view key, std::uint64_t value) override {
    if (!wanted(key)) return;
    name(key, 'n');
    written += std::to_string(value);
  }
  void real(std::string_view key, float value) override {
    if (!wanted(key)) return;
    name(key, 'r');
    written += std::to_string(value);
  }
  void option(std::string_view, const EngineOptionValue&) override {}
  // An unset key still leaves its name, with '-', so it differs from the same key set to an empty
  // text, which ends in "t0:".
  void absent(std::string_view key) override {
    if (wanted(key)) name(key, '-');
  }
  void begin_table(std::string_view key) override { tables_.emplace_back(key); }
  void end_table() override {
    if (!tables_.empty()) tables_.pop_back();
  }
  void begin_table_array(std::string_view key, std::size_t) override { tables_.emplace_back(key); }
  void begin_element() override {}
  void end_element() override {}
  void end_table_array() override { end_table(); }

 private:
  std::vector<std::string> tables_;

  bool wanted(std::string_view key) const {
    // Only keys directly in a top-level table pass: outside any table the depth is 0, in a table
    // within [search] it is 2. The test also makes tables_[0] valid below and in name(), which
    // must not be called without it.
    if (tables_.size() != 1) return false;
    if (tables_[0] == "search") return !key.starts_with("ask_");
    return tables_[0] == "preview" && key == "ebooks";
  }
  void name(std::string_view key, char kind) {
    written += '\n';
    written += tables_[0];
    written += '.';
    written += key;
    written += kind;
  }
  // The length keeps neighbours apart: "a", "bc" becomes 1:a2:bc and "ab", "c" becomes 2:ab1:c,
  // where both would otherwise be abc.
  void piece(std::string_view value) {
    written += std::to_string(value.size());
    written += ':';
    written += value;
  }
};

// Half of the BLAKE3 digest of `text`, in hex.
std::string short_mark(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const Blake3Digest digest = blake3_hash(std::span(bytes, text.size()));
  return to_hex(std::span(digest).first(16));
}

}  // namespace

std::string helper_settings_mark(const SearchConfig& search, bool ebooks) {
  // Only [search] and [preview] ebooks are written, so the rest of the
  // configuration is left empty: no built-in themes or key table to make.
  Config config;
  config.search = search;
  config.preview.ebooks = ebooks;
  HelperKeys keys;
  walk_config(config, keys);
  return short_mark(keys.written);
}

SettingsRead settings_read(const std::optional<std::filesystem::path>& file, const SearchConfig& search,
                           bool ebooks) {
  // The path is hashed as spelled, so two spellings of one place count as two files. Without a
  // file a fixed text is hashed instead, so two such processes still have their settings compared.
  return SettingsRead{short_mark(file ? file->native() : std::string()), helper_settings_mark(search, ebooks)};
}

bool serves_other_settings(const SettingsRead& mine, const std::optional<SettingsRead>& served) {
  return served && served->file == mine.file && served->mark != mine.mark;
}

}  // namespace quendral::helper
