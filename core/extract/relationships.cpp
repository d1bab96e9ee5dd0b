/*
 * Walks the XML of a relationships part and collects one entry for each Relationship element. The
 * walk passes Start and Empty elements to the handler, whose answer ends it once the list is full;
 * the end of the input or a parse error ends it too.
 */
#include "core/extract/relationships.h"

#include "core/extract/checked_text_reader.h"
#include "core/extract/xml_attr_value.h"

namespace quendral {

bool relationship_element(std::string_view base_folder, std::vector<Relationship>& list, const XmlEvent& element) {
  // Compared without the namespace prefix; other elements, such as the enclosing root, add
  // nothing.
  if (xml_local_name(element.name) != "Relationship") return list.size() < RELATIONSHIP_LIMIT;
  Relationship r;
  std::string target = xml_attr_value(element, "Target").value_or(std::string());
  if (!target.empty() && target[0] == '/') {
    // Package paths are held without the leading slash: "/word/a.xml" becomes "word/a.xml".
    r.Target = target.substr(1);
  } else {
    // No "." or ".." segments are resolved: a target that leaves the
    // folder names no member and so is never read.
    r.Target.reserve(base_folder.size() + target.size());
    // With the base folder "word/", the target "media/a.png" becomes "word/media/a.png".
    r.Target.append(base_folder).append(target);
  }
  r.Id = xml_attr_value(element, "Id").value_or(std::string());
  r.Type = xml_attr_value(element, "Type").value_or(std::string());
  list.push_back(std::move(r));
  // False with the 1024th entry, so the list never grows past the limit.
  return list.size() < RELATIONSHIP_LIMIT;
}

std::vector<Relationship> read_relationships(std::string_view part, std::string_view base_folder) {
  std::vector<Relationship> list;
  SliceTextReader text(part);
  XmlPullReader xml(text);
  for (;;) {
    const XmlEvent e = xml.next();
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) break;
    if (e.kind != XmlEventKind::Start && e.kind != XmlEventKind::Empty) continue;
    if (!relationship_element(base_folder, list, e)) break;
  }
  return list;
}

}  // namespace quendral
