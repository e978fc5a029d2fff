// The header-safe form of the fields: the walk that gives every field out percent-encoded, and
// setField from an encoded text. Both end in the plain forms (fields.cpp) wherever the text is
// its own encoding, so the two forms cannot drift apart.
#include <quillnote/fields.h>

#include <quillnote/message.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "fields/field_texts.h"
#include "fields/header_text.h"
#include "internal/access.h"
#include "internal/decimal.h"
#include "internal/field_table.h"
#include "internal/identifier_text.h"
#include "internal/refusals.h"

namespace quillnote {
namespace {

// Room on the stack for the encoded form of a text of up to 255 bytes.
constexpr std::size_t kShortText = 255;
// Room on the stack for decoding a header-safe form of up to 1 KiB (a text of 255 bytes with
// every byte escaped fits).
constexpr std::size_t kShortDecoding = 1024;
// The longest decoded identifier or number given to setField as it is; longer numbers are read
// for their significant digits.
constexpr std::size_t kLongestParsed = 64;

const unsigned char* bytes(const char* data) {
  return reinterpret_cast<const unsigned char*>(data);
}

// Gives out one text in header-safe form: in place when there is nothing to escape, else
// encoded on the stack (or, beyond 255 bytes, in a block of its own), in one pass over the text.
void visitText(detail::FieldVisit visit, void* context, RecordField field, const char* data,
               std::size_t size) {
  const std::size_t plain = detail::firstToEscape(bytes(data), size);
  if (plain == size) {
    visit(context, field, data, size);
    return;
  }
  if (size <= kShortText) {
    char buffer[detail::encodeRoom(kShortText)];
    const char* const end = detail::encodeHeaderText(bytes(data), size, buffer, plain);
    visit(context, field, buffer, static_cast<std::size_t>(end - buffer));
  } else {
    const std::unique_ptr<char[]> buffer(new char[detail::encodeRoom(size)]);
    const char* const end = detail::encodeHeaderText(bytes(data), size, buffer.get(), plain);
    visit(context, field, buffer.get(), static_cast<std::size_t>(end - buffer.get()));
  }
}

// Where the header-safe form of a field's plain text starts from: the empty text of an
// identifier becomes the mark every reading refuses; any other field whose text is empty (a
// text, no related message) is left out, its data then null. Members are set one by one: a copy
// of the whole struct is a 16-byte load of two 8-byte stores, which stalls.
void headerSafeSource(detail::FieldKind kind, detail::FieldText& text) {
  if (text.size != 0) return;
  if (kind == detail::FieldKind::Identifier) {
    text.data = detail::kEmptyIdentifierMark;
    text.size = detail::kEmptyIdentifierMarkSize;
  } else {
    text.data = nullptr;
  }
}

// A decoded number longer than the identifiers' stack buffer can be one only through leading
// zeros: it is judged byte by byte as setField judges it (the first stray byte, then the digits'
// value), and setField then reads its sign and significant digits, which are the same number.
ValidationResult setLongNumber(CommonMessageProperties& record, RecordField field,
                               const char* decoded, std::size_t decodedSize) {
  char digits[detail::kDecimalRoom];
  std::size_t kept = 0, significant = 0;
  bool negative = false;
  for (std::size_t offset = 0; offset < decodedSize; ++offset) {
    const auto byte = static_cast<unsigned char>(decoded[offset]);
    if (offset == 0 && byte == '-') {
      negative = true;
      continue;
    }
    if (byte < '0' || byte > '9')
      return detail::refusal(field, CommonMessageProperties::InvalidCharacter, offset, byte);
    if (significant == 0 && byte == '0') continue;
    ++significant;
    if (kept < sizeof digits - 1) digits[kept++] = static_cast<char>(byte);
  }
  // More significant digits than any 64-bit number has: too large for the field.
  if (significant > sizeof digits - 2)
    return detail::refusal(field, CommonMessageProperties::ValueTooLong, decodedSize);
  char text[detail::kDecimalRoom + 1];
  std::size_t length = 0;
  if (negative) text[length++] = '-';
  if (kept == 0) text[length++] = '0';
  std::memcpy(text + length, digits, kept);
  length += kept;
  ValidationResult result = setField(record, field, text, length);
  if (result.code == CommonMessageProperties::ValueTooLong) result.offset = decodedSize;
  return result;
}

std::string* textMember(CommonMessageProperties& record, RecordField field) {
  switch (field) {
    case RecordField::MessageType:
      return &detail::Access::messageType(record);
    case RecordField::TargetTopic:
      return &detail::Access::targetTopic(record);
    case RecordField::ReplyTopic:
      return &detail::Access::replyTopic(record);
    case RecordField::UserId:
      return &detail::Access::userId(record);
    default:
      return nullptr;
  }
}

}  // namespace

namespace {

// Reads the table's field `I` into its place among those kept, unless it is left out; false
// when its text has something to escape. A number's digits and sign stand as they are.
template <std::size_t I>
bool keepHeaderSafe(const CommonMessageProperties& record, detail::FieldTexts& texts,
                    std::size_t& kept, char*& digits) {
  constexpr detail::FieldKind kind = detail::kFieldTable[I].kind;
  detail::FieldText& text = texts.fields[kept];
  detail::fillField<I>(record, text, digits);
  if constexpr (kind != detail::FieldKind::Number) {
    headerSafeSource(kind, text);
    if (text.data == nullptr) return true;
    if (!detail::hasNothingToEscape(bytes(text.data), text.size)) return false;
  }
  ++kept;
  return true;
}

template <std::size_t... I>
bool keepHeaderSafe(const CommonMessageProperties& record, detail::FieldTexts& texts,
                    std::index_sequence<I...>) {
  std::size_t kept = 0;
  char* digits = texts.digits + sizeof texts.digits;  // the numbers are written backwards
  if (!(keepHeaderSafe<I>(record, texts, kept, digits) && ...)) return false;
  texts.count = kept;
  return true;
}

}  // namespace

// One pass over the fields, each read, judged and kept in turn (a plain walk first and a pass
// over its texts after it measured 4% slower).
bool detail::headerSafeFieldTexts(const CommonMessageProperties& record,
                                  FieldTexts& texts) noexcept {
  return keepHeaderSafe(record, texts, std::make_index_sequence<kFieldCount>());
}

void detail::visitFieldsHeaderSafe(const CommonMessageProperties& record, FieldVisit visit,
                                   void* context) {
  FieldTexts texts;
  fieldTexts(record, texts);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    FieldText& text = texts.fields[i];
    headerSafeSource(kFieldTable[i].kind, text);
    if (text.data != nullptr) visitText(visit, context, text.field, text.data, text.size);
  }
}

ValidationResult setField(CommonMessageProperties& record, RecordField field, const char* data,
                          std::size_t size, HeaderSafe) {
  if (size == 0) data = "";  // a null pointer with no bytes is the empty text
  if (field < RecordField::MessageType || field > RecordField::DeliveryMode ||
      size > detail::longestText())
    return setField(record, field, data, size);  // refused there, as the plain form refuses it
  // One pass: the bytes up to the first that is not raw are scanned once, and a text with none
  // goes to the plain form as it is, copied nowhere.
  if (detail::scan::firstOutside<detail::RawHeaderBytes>(bytes(data), size) == size)
    return setField(record, field, data, size);
  // Decoded on the stack, or beyond it into a block that becomes the member's text.
  char stack[detail::decodeRoom(kShortDecoding)];
  std::string block;
  char* decoded = stack;
  if (size > kShortDecoding) {
    block.resize(detail::decodeRoom(size));
    decoded = &block[0];
  }
  const detail::HeaderTextRead read = detail::readHeaderText(bytes(data), size, decoded);
  if (!read.ok)
    return detail::refusal(field, CommonMessageProperties::InvalidCharacter, read.offset,
                           read.byte);
  if (std::string* const member = textMember(record, field)) {
    if (decoded == stack) {
      member->assign(decoded, read.decodedSize);
    } else {
      block.resize(read.decodedSize);
      member->swap(block);
    }
    return detail::kSuccess;
  }
  // Identifiers and numbers: read as setField reads them. No identifier is this long.
  if (read.decodedSize > kLongestParsed) {
    if (field == RecordField::Priority || field == RecordField::DeliveryMode)
      return setLongNumber(record, field, decoded, read.decodedSize);
    return detail::refusal(field, CommonMessageProperties::ValueTooLong, read.decodedSize);
  }
  return setField(record, field, decoded, read.decodedSize);
}

}  // namespace quillnote
