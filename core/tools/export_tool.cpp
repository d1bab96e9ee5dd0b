/*
 * Chooses between an installed program, a container and a refusal for one export tool.
 * choose_export_tool first gathers the mode, the program, the image and the runtime, then decides
 * from these alone. Where neither way is open, export_tool_unavailable_message collects the
 * sentences of the refusal and joined_sentences nests them into one message; only draw.io being
 * switched off is answered before that.
 */
#include "core/tools/export_tool.h"

#include <optional>
#include <vector>

#include "core/platform/find_program.h"
#include "core/tools/install_line_memo.h"

namespace quendral {

// Folds from the right: parts a, b, c become joined(a, joined(b, c)), so a text with two slots
// serves a list of any length. A single part comes back unwrapped, and no parts give an empty
// message.
Message joined_sentences(std::vector<Message> parts) {
  if (parts.empty()) return Message::as_is("");
  if (parts.size() == 1) return parts.front();
  Message whole("export.joined");
  whole.args.push_back(message_arg("first", std::move(parts.front())));
  parts.erase(parts.begin());
  whole.args.push_back(message_arg("rest", joined_sentences(std::move(parts))));
  return whole;
}

Message export_tool_unavailable_message(std::string_view tool, std::string_view mode, const PreviewConfig& config,
                                        bool has_image) {
  const bool adoc = tool == "asciidoctor";
  std::vector<Message> parts;
  parts.emplace_back(adoc ? "export.needs_adoc" : "export.needs_drawio");
  if (adoc) {
    if (std::optional<std::string> line = cached_preview_tool_lookup("asciidoctor-pdf"))
      parts.emplace_back("searchable.install_line", std::vector<MessageArg>{{"line", *line}});
    else
      parts.emplace_back("export.install_adoc");
  }
  // One reason is given, the first that holds, so the order counts: has_image is read as "the
  // runtime is missing" only once the local choice and switched-off containers are ruled out.
  if (mode == "local" && adoc) parts.emplace_back("searchable.prefer_local");
  else if (config.container == "off") parts.emplace_back("searchable.containers_off");
  else if (has_image) parts.push_back(no_runtime_message());
  else parts.emplace_back("convert.no_image", std::vector<MessageArg>{{"tool", std::string(tool)}});
  return joined_sentences(std::move(parts));
}

ExportTool choose_export_tool(const PreviewConfig& config, std::string_view tool) {
  const bool drawio = tool == "drawio";
  if (drawio && !config.drawio) return ExportUnavailable{Message("export.drawio_off")};
  const std::string mode = tool_mode(config, tool);
  std::optional<std::filesystem::path> program;
  if (tool == "asciidoctor") program = find_program("asciidoctor-pdf");
  std::string image;
  if (auto entry = config.images.find(std::string(tool)); entry != config.images.end()) image = entry->second;
  std::optional<ContainerRuntime> runtime = find_container_runtime(config.container);
  const bool container_possible = runtime && !image.empty();
  // Dereferences the runtime, so it may be called only where container_possible holds.
  auto in_container = [&]() -> ExportTool { return ExportContainer{*runtime, image}; };
  auto unavailable = [&]() -> ExportTool {
    return ExportUnavailable{export_tool_unavailable_message(tool, mode, config, !image.empty())};
  };
  if (drawio) return container_possible ? in_container() : unavailable();
  if (mode == "local") return program ? ExportTool(ExportLocal{*program}) : unavailable();
  // A container choice falls back to the installed program when the runtime or the image is
  // missing; the local choice above never falls back to a container.
  if (mode == "container") {
    if (container_possible) return in_container();
    return program ? ExportTool(ExportLocal{*program}) : unavailable();
  }
  if (program) return ExportLocal{*program};
  return container_possible ? in_container() : unavailable();
}

}  // namespace quendral
