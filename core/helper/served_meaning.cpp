/*
 * Holds what the settings ask of a helper against what its status reports: first whether meaning
 * search is on, then the model.
 */
#include "core/helper/served_meaning.h"

#include "core/helper/meaning_benchmark.h"
#include "core/indexer/meaning_pass.h"
#include "core/meaning/builtin_meaning_files.h"

namespace quendral::helper {

bool serves_other_meaning(const SearchConfig& search, const Status& status) {
  const bool server = search.meaning_engine == "ollama" || search.meaning_engine == "openai";
  const bool asked = search.text && search.meaning && (server || builtin_model_files_complete());
  if (asked != status.meaning) return true;
  // With meaning search off on both sides the model keys are not compared.
  return asked && !same_model_key(config_meaning_key(search), status.meaning_engine);
}

}  // namespace quendral::helper
