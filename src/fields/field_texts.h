// One field's plain text, as both forms of the walk read it from a record: the table's entry
// `I` (internal/field_table.h) with its kind known at compile time, so that each member is read
// straight, with no test of the kind left. Private to the fields unit: the plain walk fills all
// nine with it, the header-safe walk keeps or leaves out each as it reads it.
#ifndef QUILLNOTE_FIELDS_FIELD_TEXTS_H
#define QUILLNOTE_FIELDS_FIELD_TEXTS_H

#include <quillnote/fields.h>
#include <quillnote/message.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fields/header_text.h"
#include "internal/access.h"
#include "internal/decimal.h"
#include "internal/field_table.h"

namespace quillnote {
namespace detail {

static_assert(kFieldCount <= sizeof(FieldTexts::fields) / sizeof(FieldText),
              "every field has its place in the walk's texts");
static_assert(2 * kDecimalRoom <= sizeof(FieldTexts::digits),
              "both numbers fit in the walk's digits");

// The table's entry `I` into `out`; a number is written into the characters that end at
// `digits`, which then points at its first.
template <std::size_t I>
void fillField(const CommonMessageProperties& record, FieldText& out, char*& digits) {
  constexpr FieldEntry entry = kFieldTable[I];
  out.field = entry.field;
  if constexpr (entry.kind == FieldKind::Number) {
    const char* const end = digits;
    digits = writeDecimal(numberOf(record, entry.field), digits);
    out.data = digits;
    out.size = static_cast<std::size_t>(end - digits);
  } else if constexpr (entry.kind == FieldKind::Link) {
    const boost::shared_ptr<Quillnote>& related = Access::related(record);
    if (!related) {
      out.data = digits;  // any pointer: no bytes
      out.size = 0;
    } else if (const std::string& text = related->getRecord().getMessageId().getValue();
               text.empty()) {
      // The empty text would read back as no link: this one is refused when it is read.
      out.data = kEmptyIdentifierMark;
      out.size = kEmptyIdentifierMarkSize;
    } else {
      out.data = text.data();
      out.size = text.size();
    }
  } else {
    const std::string& text = textOf(record, entry.field);
    out.data = text.data();
    out.size = text.size();
  }
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_FIELDS_FIELD_TEXTS_H
