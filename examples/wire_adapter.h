// TEMPORARY: the message library's header-safe form, record reader and strict checks, written
// over today's per-field API so that the transport examples build and their round trips run
// before the library has them. The names and signatures are the library's own; the examples
// reach them only through `namespace wire` in transport_common.h. When the library has them,
// delete this file and, in transport_common.h, include <quillnote/helpers.h> and make `wire`
// an alias of `quillnote`: nothing else changes.
//
// What differs from the library's versions: the new refusal kinds (a field missing, a field
// given twice, a reply that departs from its request) are ErrorCode numbers 6, 7 and 8 here,
// worded by this describe(); the offsets of a refused number or identifier count in the decoded
// text; texts are decoded through a std::string.
#ifndef QUILLNOTE_EXAMPLES_WIRE_ADAPTER_H
#define QUILLNOTE_EXAMPLES_WIRE_ADAPTER_H

#include <quillnote/quillnote.h>

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace quillnote_adapter {

using quillnote::RecordField;
using quillnote::ValidationResult;
using ErrorCode = CommonMessageProperties::ErrorCode;

// Empty tag that carries no data. As a last argument it picks the overloads that escape or
// unescape values, so the choice is made at compile time.
struct HeaderSafe {};

namespace detail {

// These values are cast into the library's enum, so the library has no wording for them.
// describe() below must catch all three before it hands a result to quillnote::describe().
constexpr ErrorCode kMissing = static_cast<ErrorCode>(6);
constexpr ErrorCode kGivenTwice = static_cast<ErrorCode>(7);
constexpr ErrorCode kDeparts = static_cast<ErrorCode>(8);

inline ValidationResult ok(RecordField field = RecordField::None) {
  return {field, CommonMessageProperties::NoError, 0, 0};
}
// The offset has two uses: for InvalidCharacter it is the position of the bad byte, for
// ValueTooLong it carries the length that was refused.
inline ValidationResult refused(RecordField field, ErrorCode code, std::size_t offset = 0,
                                unsigned char byte = 0) {
  return {field, code, offset, byte};
}

// A '%' has to be escaped because decode() would take a bare one for the start of an escape.
// Space, controls, '"' and bytes above 0x7E are escaped too, so a value such as a b" travels as
// a%20b%22.
inline bool plain(unsigned char byte) {
  return byte >= 0x21 && byte <= 0x7e && byte != '"' && byte != '%';
}

// Header-safe form of [data, data + size) into `out` (3 * size bytes at most); its size.
inline std::size_t encode(const char* data, std::size_t size, char* out) {
  static const char hex[] = "0123456789ABCDEF";
  char* next = out;
  for (std::size_t i = 0; i < size; ++i) {
    // Without the unsigned conversion a byte above 0x7F could be negative where char is signed,
    // and the shifted value would index outside hex. Byte 0xE9 gives hex[14] and hex[9], written
    // as %E9.
    const auto byte = static_cast<unsigned char>(data[i]);
    if (plain(byte)) {
      *next++ = static_cast<char>(byte);
    } else {
      *next++ = '%';
      *next++ = hex[byte >> 4];
      *next++ = hex[byte & 15];
    }
  }
  // No terminator is written, so the returned size is the only mark of where the text ends.
  return static_cast<std::size_t>(next - out);
}

// Both letter cases are read, although encode() writes capitals only. The -1 for any other
// character lets decode() test the two digits together.
inline int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that the header-safe text at [data, data + size) stands for, appended to `out`;
// InvalidCharacter at the offset of a '%' without two hexadecimal digits or of a raw byte
// outside 0x21 to 0x7E.
inline ValidationResult decode(RecordField field, const char* data, std::size_t size,
                               std::string& out) {
  // Decoded text is never longer than its header-safe form, so for an empty out this one
  // reservation is enough. After a refusal out keeps the bytes decoded so far, and the caller must
  // drop them.
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte < 0x21 || byte > 0x7e)
      return refused(field, CommonMessageProperties::InvalidCharacter, i, byte);
    if (byte != '%') {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    // The bounds are tested first because data need not be terminated. For "%4" the high digit is
    // 4 and the low one is -1, so the text is refused at offset 0, the position of the '%'.
    const int high = i + 1 < size ? hexValue(static_cast<unsigned char>(data[i + 1])) : -1;
    const int low = i + 2 < size ? hexValue(static_cast<unsigned char>(data[i + 2])) : -1;
    if (high < 0 || low < 0)
      return refused(field, CommonMessageProperties::InvalidCharacter, i, byte);
    out.push_back(static_cast<char>(high * 16 + low));
    // Skips the two digits; the loop's own step then passes the '%'. In "a%20b" the escape at
    // index 1 yields 2 * 16 + 0 = 32, a space, and reading goes on at index 4.
    i += 2;
  }
  return ok();
}

// Stands between the library's field walk and the caller's visitor, handing on each value in
// escaped form. The visitor is held by reference and must outlive the walk.
template <class Visitor>
struct Encoding {
  Visitor& visitor;
  void operator()(RecordField field, const char* data, std::size_t size) {
    if (size == 0) return;  // an empty text is an absent header
    // Three bytes for each of 255 covers the worst case, so values up to that size need no
    // allocation. The pointer given to the visitor is good only during the call; a visitor that
    // keeps the text must copy it.
    char small[3 * 255];
    if (size <= 255) {
      visitor(field, small, encode(data, size, small));
      return;
    }
    std::string large(3 * size, '\0');
    // encode() has filled the buffer before the visitor is entered, whichever argument is
    // evaluated first. The string's unused tail stays zero, so the visitor must go by the size it
    // is given.
    visitor(field, large.data(), encode(data, size, &large[0]));
  }
};

// Canonical identifier text: 36 bytes, lowercase hexadecimal, hyphens at 8, 13, 18 and 23.
inline ValidationResult canonical(RecordField field, const std::string& text) {
  if (text.empty()) return refused(field, CommonMessageProperties::EmptyValue);
  if (text.size() > 36) return refused(field, CommonMessageProperties::ValueTooLong, text.size());
  // Characters are checked before a short length is reported, so a wrong byte is named at its own
  // place. Capital hexadecimal digits are refused.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool fits = hyphen ? c == '-' : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!fits) return refused(field, CommonMessageProperties::InvalidCharacter, i, c);
  }
  // A correct but short text is refused at its end: eight good digits alone give offset 8 with
  // byte 0.
  if (text.size() < 36)
    return refused(field, CommonMessageProperties::InvalidCharacter, text.size());
  return ok();
}

// The user: at most 255 bytes of valid UTF-8 without C0 or C1 controls or 0x7F.
inline ValidationResult user(const std::string& text) {
  const RecordField field = RecordField::UserId;
  if (text.size() > 255) return refused(field, CommonMessageProperties::ValueTooLong, text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // The loop has no step of its own: i moves by the length of each sequence, which is at least 1
  // once the checks have passed. An empty user passes.
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    std::size_t length = 0;
    std::uint32_t code = 0, least = 0;
    // The lead byte sets the sequence length, the first bits of the code point and the least value
    // that needs this length. Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 match
    // no branch and leave length at 0, which is refused.
    if (b < 0x80) {
      length = 1, code = b;
    } else if (b >= 0xc2 && b <= 0xdf) {
      length = 2, code = b & 0x1fu, least = 0x80;
    } else if (b >= 0xe0 && b <= 0xef) {
      length = 3, code = b & 0x0fu, least = 0x800;
    } else if (b >= 0xf0 && b <= 0xf4) {
      length = 4, code = b & 0x07u, least = 0x10000;
    }
    // The sequence must fit in the text before its continuation bytes are read.
    bool fine = length != 0 && i + length <= n;
    for (std::size_t k = 1; fine && k < length; ++k) {
      fine = (s[i + k] & 0xc0) == 0x80;
      // Each continuation byte adds six bits. For E2 82 AC the code goes from 2 to 0x82 to 0x20AC.
      code = (code << 6) | (s[i + k] & 0x3fu);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800),
    // values past 0x10FFFF (F4 90 80 80 gives 0x110000) and controls, including two-byte ones such
    // as C2 85. The offset reported is that of the lead byte, even when a later byte is at fault.
    fine = fine && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff) &&
           code >= 0x20 && !(code >= 0x7f && code <= 0x9f);
    if (!fine) return refused(field, CommonMessageProperties::InvalidCharacter, i, b);
    i += length;
  }
  return ok();
}

inline ValidationResult no7F(RecordField field, const std::string& text) {
  const void* found = std::memchr(text.data(), 0x7f, text.size());
  if (found == nullptr) return ok();
  return refused(field, CommonMessageProperties::InvalidCharacter,
                 static_cast<std::size_t>(static_cast<const char*>(found) - text.data()), 0x7f);
}

// A template because records and messages offer the same getters. A refusal from the library's own
// check, passed as first, wins; after that the first failing field is returned and the remaining
// checks are skipped.
template <class Fields>
ValidationResult strict(const Fields& fields, ValidationResult first) {
  if (!first.ok()) return first;
  ValidationResult r = canonical(RecordField::MessageId, fields.getMessageId().getValue());
  if (r.ok()) r = canonical(RecordField::SessionId, fields.getSessionId().getValue());
  // The related message is optional: a null pointer skips its check.
  const boost::shared_ptr<Quillnote> related = fields.getRelatedToMessage();
  if (r.ok() && related)
    r = canonical(RecordField::RelatedToMessage, related->getMessageId().getValue());
  if (r.ok()) r = user(fields.getUserId());
  if (r.ok()) r = no7F(RecordField::MessageType, fields.getMessageType());
  if (r.ok()) r = no7F(RecordField::TargetTopic, fields.getTargetTopic());
  if (r.ok()) r = no7F(RecordField::ReplyTopic, fields.getReplyTopic());
  return r;
}

}  // namespace detail

template <class Visitor>
void forEachField(const CommonMessageProperties& record, Visitor&& visitor, HeaderSafe) {
  // The named visitor is an lvalue here even if the caller passed a temporary, so Encoding can
  // bind its reference to it. For an lvalue argument Visitor is itself a reference type and the
  // member collapses to a plain reference.
  quillnote::forEachField(record, detail::Encoding<Visitor>{visitor});
}

template <class Visitor>
void forEachField(const Quillnote& message, Visitor&& visitor, HeaderSafe) {
  quillnote::forEachField(message, detail::Encoding<Visitor>{visitor});
}

inline ValidationResult setField(CommonMessageProperties& record, RecordField field,
                                 const char* data, std::size_t size, HeaderSafe) {
  // Turns an absurd size into a refusal before decode() reserves that much, since a reservation
  // above max_size() would throw.
  if (size > std::string().max_size() / 2)
    return detail::refused(field, CommonMessageProperties::ValueTooLong, size);
  std::string decoded;
  const ValidationResult read = detail::decode(field, data, size, decoded);
  if (!read.ok()) return read;
  // The library sees only decoded bytes, so its limits apply to the real value and not to the
  // longer escaped text.
  return quillnote::setField(record, field, decoded.data(), decoded.size());
}

// Collects one record field by field, in any order. Call add() for each field, then finish() once;
// the constructor fixes whether values are read as header-safe or raw.
class RecordReader {
 public:
  RecordReader() : headerSafe_(false) {}
  explicit RecordReader(HeaderSafe) : headerSafe_(true) {}

  ValidationResult add(const char* key, std::size_t keySize, const char* value,
                       std::size_t valueSize) {
    const RecordField field = quillnote::fieldFromKey(key, keySize);
    // An unknown key is skipped, not refused. The result is ok with field None, whereas a stored
    // field comes back under its own name.
    if (field == RecordField::None) return detail::ok();
    return add(field, value, valueSize);
  }

  ValidationResult add(RecordField field, const char* value, std::size_t valueSize) {
    const auto number = static_cast<std::int32_t>(field);
    // Keeps the shift below within the bits of seen_ and turns away None as well as numbers cast
    // from outside the enum.
    if (number < 1 || number > 9)
      return detail::refused(field, CommonMessageProperties::InvalidCharacter);
    // Each field owns the bit of its number: field 3 sets 1 << 3, which is 8.
    const unsigned bit = 1u << number;
    if (seen_ & bit) return detail::refused(field, detail::kGivenTwice);
    const ValidationResult set = headerSafe_
                                     ? setField(record_, field, value, valueSize, HeaderSafe())
                                     : quillnote::setField(record_, field, value, valueSize);
    if (!set.ok()) return set;
    // Marked only after the value was accepted, so a refused field does not count as given: it can
    // be sent again, and finish() still reports it missing if it is required.
    seen_ |= bit;
    return detail::ok(field);
  }

  // On a refusal out is untouched and the reader can still take the missing field. On success the
  // record is moved out while seen_ keeps its bits, so the next record needs a new reader.
  ValidationResult finish(CommonMessageProperties& out) {
    const RecordField required[] = {RecordField::MessageId, RecordField::SessionId,
                                    RecordField::Priority, RecordField::DeliveryMode};
    for (RecordField field : required) {
      if (!(seen_ & (1u << static_cast<std::int32_t>(field))))
        return detail::refused(field, detail::kMissing);
    }
    out = std::move(record_);
    return detail::ok();
  }

 private:
  // Built from what arrives: nothing generated.
  CommonMessageProperties record_{UUId(std::string()), UUId(std::string()), std::string(),
                                  std::string()};
  unsigned seen_ = 0;
  bool headerSafe_;
};

inline ValidationResult validateStrict(const CommonMessageProperties& record) {
  return detail::strict(record, quillnote::validate(record));
}

inline ValidationResult validateStrict(const Quillnote& message) {
  return detail::strict(message, quillnote::validate(message));
}

// Compares the reply with its request and returns the first field that departs. The form of the
// values is validateStrict()'s work, and the message type is not compared.
inline ValidationResult checkReply(const Quillnote& request, const CommonMessageProperties& reply) {
  const auto departs = [](RecordField field) { return detail::refused(field, detail::kDeparts); };
  if (reply.getTargetTopic() != request.getReplyTopic()) return departs(RecordField::TargetTopic);
  if (!reply.getReplyTopic().empty()) return departs(RecordField::ReplyTopic);
  // A reply needs an identifier of its own; the request's identifier belongs in the related
  // message, checked next.
  if (reply.getMessageId() == request.getMessageId()) return departs(RecordField::MessageId);
  const boost::shared_ptr<Quillnote> related = reply.getRelatedToMessage();
  if (!related || related->getMessageId() != request.getMessageId())
    return departs(RecordField::RelatedToMessage);
  if (reply.getSessionId() != request.getSessionId()) return departs(RecordField::SessionId);
  if (reply.getUserId() != request.getUserId()) return departs(RecordField::UserId);
  if (reply.getPriority() != request.getPriority()) return departs(RecordField::Priority);
  if (reply.getDeliveryMode() != request.getDeliveryMode())
    return departs(RecordField::DeliveryMode);
  return detail::ok();
}

inline std::string describe(const ValidationResult& result) {
  const char* reason = nullptr;
  if (result.code == detail::kMissing) reason = "the field never came";
  if (result.code == detail::kGivenTwice) reason = "the field came more than once";
  if (result.code == detail::kDeparts) reason = "differs from what a reply to the request holds";
  // For these text fields a bad byte is worded here with its value and offset; other library codes
  // and fields go to the library's describe().
  const bool text = result.field == RecordField::MessageType ||
                    result.field == RecordField::TargetTopic ||
                    result.field == RecordField::ReplyTopic || result.field == RecordField::UserId;
  if (reason == nullptr && !(text && result.code == CommonMessageProperties::InvalidCharacter))
    return quillnote::describe(result);
  std::string sentence = quillnote::fieldName(result.field);
  sentence += ": ";
  if (reason != nullptr) return sentence + reason;
  // The longest sentence is 60 characters with a 20-digit offset, so it fits with its terminator.
  char detail[64];
  std::snprintf(detail, sizeof detail, "byte 0x%02X at offset %zu is not allowed here",
                static_cast<unsigned>(result.byte), result.offset);
  return sentence + detail;
}

}  // namespace quillnote_adapter

#endif
