// A whole record from a transport's key/value pairs: each value through setField (plain or
// header-safe) into the record being filled, with the fields that came kept as bits.
#include <quillnote/fields.h>

#include <cstdint>
#include <utility>

#include "internal/access.h"
#include "internal/refusals.h"

namespace quillnote {
namespace {

constexpr std::uint32_t bit(RecordField field) { return 1u << static_cast<std::int32_t>(field); }

// The fields a record cannot do without, in the printers' order.
constexpr RecordField kRequired[] = {RecordField::MessageId, RecordField::Priority,
                                     RecordField::SessionId, RecordField::DeliveryMode};
constexpr std::uint32_t kRequiredBits = bit(RecordField::MessageId) | bit(RecordField::Priority) |
                                        bit(RecordField::SessionId) |
                                        bit(RecordField::DeliveryMode);

}  // namespace

// The layout is the binary interface: a record, a result, the bits and the form.
static_assert(sizeof(void*) != 8 || sizeof(RecordReader) == sizeof(CommonMessageProperties) +
                                                                sizeof(ValidationResult) +
                                                                2 * sizeof(std::uint32_t),
              "RecordReader's size is fixed for this SONAME");

RecordReader::RecordReader() noexcept
    : record_(emptyRecord()), refusal_(detail::kSuccess), given_(0), headerSafe_(false) {}

RecordReader::RecordReader(HeaderSafe) noexcept
    : record_(emptyRecord()), refusal_(detail::kSuccess), given_(0), headerSafe_(true) {}

ValidationResult RecordReader::add(const char* key, std::size_t keySize, const char* value,
                                   std::size_t valueSize) {
  const RecordField field = fieldFromKey(key, keySize);
  if (field == RecordField::None) return detail::kSuccess;  // a key of the transport's own
  return add(field, value, valueSize);
}

ValidationResult RecordReader::add(RecordField field, const char* value, std::size_t valueSize) {
  ValidationResult result;
  if (field < RecordField::MessageType || field > RecordField::DeliveryMode) {
    result = setField(record_, field, value, valueSize);  // refused there, as no field
  } else if ((given_ & bit(field)) != 0) {
    result = detail::refusal(field, CommonMessageProperties::FieldRepeated);
  } else {
    result = headerSafe_ ? setField(record_, field, value, valueSize, HeaderSafe())
                         : setField(record_, field, value, valueSize);
    if (result.ok()) {
      // setField's success names no field; the reader's names the one it took.
      given_ |= bit(field);
      result.field = field;
      return result;
    }
  }
  if (refusal_.ok()) refusal_ = result;
  return result;
}

ValidationResult RecordReader::finish(CommonMessageProperties& out) noexcept {
  ValidationResult result = refusal_;
  if (result.ok() && (given_ & kRequiredBits) != kRequiredBits) {
    for (const RecordField field : kRequired) {
      if ((given_ & bit(field)) == 0) {
        result = detail::refusal(field, CommonMessageProperties::FieldMissing);
        break;
      }
    }
  }
  if (result.ok()) {
    out = std::move(record_);
    // What the move leaves is emptied where the next record could see it: a moved shared
    // pointer is empty, the texts are cleared, and the identifiers and numbers are required, so
    // the next record hands none of them over before it has given its own.
    detail::Access::messageType(record_).clear();
    detail::Access::targetTopic(record_).clear();
    detail::Access::replyTopic(record_).clear();
    detail::Access::userId(record_).clear();
  } else {
    record_ = emptyRecord();
  }
  refusal_ = detail::kSuccess;
  given_ = 0;
  return result;
}

}  // namespace quillnote
