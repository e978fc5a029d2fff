// The results unit's factories: the one success value and the refusals every producer of a
// ValidationResult (validate, validateStrict, setField in both forms, RecordReader, checkReply)
// builds its answers from, so that a result's shape is written in one place. Pure and constexpr;
// internal to the message library.
#ifndef QUILLNOTE_INTERNAL_REFUSALS_H
#define QUILLNOTE_INTERNAL_REFUSALS_H

#include <quillnote/results.h>

#include <cstddef>

namespace quillnote {
namespace detail {

// Nothing failed: no field, NoError, offset and byte 0.
constexpr ValidationResult kSuccess{RecordField::None, CommonMessageProperties::NoError, 0, 0};

constexpr ValidationResult refusal(RecordField field, CommonMessageProperties::ErrorCode code,
                                   std::size_t offset = 0, unsigned char byte = 0) {
  return {field, code, offset, byte};
}

// A refusal of the text [data, data + size) at `offset`: InvalidCharacter names the byte there,
// or 0 when the offset is the text's end (a correct start that ends early); the other codes
// carry no byte.
constexpr ValidationResult refusalInText(RecordField field, CommonMessageProperties::ErrorCode code,
                                         const char* data, std::size_t size, std::size_t offset) {
  return refusal(field, code, offset,
                 code == CommonMessageProperties::InvalidCharacter && offset < size
                     ? static_cast<unsigned char>(data[offset])
                     : 0);
}

// What checkReply finds: the reply's field departs from what the request calls for.
constexpr ValidationResult mismatch(RecordField field, std::size_t offset = 0,
                                    unsigned char byte = 0) {
  return refusal(field, CommonMessageProperties::ReplyMismatch, offset, byte);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_REFUSALS_H
