/*
 * Looks objects up in the table and follows references between them. The free functions build on
 * find() and resolve(): they take an entry or object, chase its reference, test the type they
 * reach, and answer nothing when a step fails. The pointers they return lead into the document's
 * table or to the object passed in, so they last no longer than that object stays in place.
 */
#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

const PdfObject* PdfDocument::find(ObjectId id) const {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

PdfObject* PdfDocument::find(ObjectId id) {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

const PdfObject* PdfDocument::resolve(const PdfObject& object) const {
  if (const ObjectId* ref = object.as_ref()) return find(*ref);
  return &object;
}

std::optional<PdfObject> PdfDocument::remove(ObjectId id) {
  auto it = objects.find(id);
  if (it == objects.end()) return std::nullopt;
  PdfObject taken = std::move(it->second);
  objects.erase(it);
  return taken;
}

std::uint32_t PdfDocument::largest_object_number() const {
  // ObjectId compares the number before the generation, so the last key holds the largest number.
  return objects.empty() ? 0 : objects.rbegin()->first.number;
}

const PdfDict* dict_get_dict(const PdfDocument& document, const PdfDict& dict, std::string_view key) {
  const PdfObject* entry = dict.get(key);
  if (entry == nullptr) return nullptr;
  const PdfObject* target = document.resolve(*entry);
  return target != nullptr ? target->as_dict() : nullptr;
}

const PdfObject* resolve_all(const PdfDocument& document, const PdfObject& object) {
  const PdfObject* at = &object;
  // The bound ends a circular chain, such as object 5 holding a reference to itself, with nullptr.
  for (int step = 0; step < 32; ++step) {
    const ObjectId* ref = at->as_ref();
    if (ref == nullptr) return at;
    at = document.find(*ref);
    if (at == nullptr) return nullptr;
  }
  return nullptr;
}

std::optional<std::string> name_value(const PdfDocument& document, const PdfDict& dict, std::string_view key) {
  const PdfObject* entry = dict.get(key);
  const PdfObject* target = entry != nullptr ? resolve_all(document, *entry) : nullptr;
  const std::string* name = target != nullptr ? target->as_name() : nullptr;
  if (name == nullptr) return std::nullopt;
  return *name;
}

// Follows one step: a direct object, or a reference to another reference, gives none.
std::optional<StreamRef> stream_by_reference(const PdfDocument& document, const PdfObject& object) {
  const ObjectId* ref = object.as_ref();
  if (ref == nullptr) return std::nullopt;
  const PdfObject* target = document.find(*ref);
  if (target == nullptr || target->as_stream() == nullptr) return std::nullopt;
  return StreamRef{*ref, target->as_stream()};
}

}  // namespace quendral::pdf
