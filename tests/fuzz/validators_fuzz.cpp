// Differential fuzz target for the three validators: every answer is compared with a plain
// byte-by-byte reference written here, and any difference aborts. The first input byte picks the
// validator (and allowEmpty); the rest is the text, or the priority's four bytes. Selector values
// 0x10 to 0x14 pick the helpers instead: the pointer-and-length validators against the
// std::string forms, whole-record validation against the reference with the first bad byte's
// offset, and the printer, which must never write a byte outside 0x20..0x7E and whose escapes
// must give the text back. 0x15 to 0x17 pick the receive side: validateIdentifier, the field
// keys both ways, and setField (the next byte picks the field) with the record it leaves. 0x18
// to 0x1A pick whole records across text transports: header-safe setField against a plain
// decoder and plain setField; write then read of an arbitrary record, in either form, through
// forEachField and RecordReader, which must give it back exactly or refuse the first field
// whose identifier is not canonical; and a RecordReader fed arbitrary pairs against a plain
// model of it. 0x1B picks validateStrict on a whole record cut from the input.
//
// Built two ways: with clang's -fsanitize=fuzzer,address,undefined as a libFuzzer target, and
// with any compiler as a replay program (QUILLNOTE_FUZZ_REPLAY) whose main() feeds it the files
// named on its command line. That validators never allocate is a case of the allocation test.
#include <quillnote/helpers.h>
#include <quillnote/properties.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

#include <chrono>

#if defined(QUILLNOTE_FUZZ_REPLAY)
#include <dirent.h>
#endif

#include "../references.h"

namespace {

using Props = CommonMessageProperties;

Props::ErrorCode referenceContent(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x21 || byte > 0x7f) return Props::InvalidCharacter;
  }
  return Props::NoError;
}

Props::ErrorCode referenceType(const std::string& type) {
  if (type.empty()) return Props::EmptyValue;
  if (type.size() > 255) return Props::ValueTooLong;
  return referenceContent(type);
}

Props::ErrorCode referenceTopic(const std::string& topic, bool allowEmpty) {
  if (!allowEmpty && topic.empty()) return Props::EmptyValue;
  if (topic.size() > 255) return Props::ValueTooLong;
  if (topic.empty()) return Props::NoError;
  return referenceContent(topic);
}

Props::ErrorCode referencePriority(int priority) {
  return priority == 0 || priority == 1 || priority == 2 ? Props::NoError : Props::InvalidPriority;
}

void mismatch(const char* what, int got, int expected, std::size_t size) {
  std::fprintf(stderr, "%s: got %d, the reference says %d (text of %zu bytes)\n", what, got,
               expected, size);
  std::abort();
}

// Reading an identifier's creation time, against a plain reference: for a canonical lowercase
// version 7 text (variant 10) the start of its tick (48 bits of milliseconds, then 12 bits of
// 1/4096 ms), whichever layout made it, else "no time" with the output untouched.
constexpr std::uint8_t kCreationTimeSelector = 0xc7;
static_assert(std::is_same<std::chrono::system_clock::duration, std::chrono::nanoseconds>::value,
              "the reference counts in nanoseconds");

__extension__ typedef unsigned __int128 Wide;  // the time in nanoseconds, before any limit

bool referenceCreationTime(const std::string& text, std::int64_t& nanos) {
  if (text.size() != 36) return false;
  const std::string lowerHex = "0123456789abcdef";
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen) {
      if (text[i] != '-') return false;
    } else if (lowerHex.find(text[i]) == std::string::npos) {
      return false;
    } else {
      digits += text[i];
    }
  }
  if (text[14] != '7' || std::string("89ab").find(text[19]) == std::string::npos) return false;
  const unsigned long long millis = std::stoull(digits.substr(0, 12), nullptr, 16);
  const unsigned long long ticks = std::stoull(digits.substr(13, 3), nullptr, 16);
  const Wide value = static_cast<Wide>(millis) * 1000000 + ticks * 1000000 / 4096;
  if (value > static_cast<Wide>(std::chrono::nanoseconds::max().count()))
    return false;  // beyond what the clock type holds: no time
  nanos = static_cast<std::int64_t>(value);
  return true;
}

void fuzzCreationTime(const std::string& text) {
  const UUId id(text);
  const std::chrono::system_clock::time_point untouched(std::chrono::milliseconds(7));
  std::chrono::system_clock::time_point time = untouched;
  const bool got = quillnote::creationTime(id, time);
  std::int64_t nanos = 0;
  const bool expected = referenceCreationTime(text, nanos);
  if (got != expected) mismatch("creationTime", got, expected, text.size());
  const auto gotNanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  const std::int64_t expectedNanos = expected ? nanos : 7000000;
  if (gotNanos != expectedNanos) {
    std::fprintf(stderr, "creationTime: time %lld ns, the reference says %lld\n",
                 static_cast<long long>(gotNanos), static_cast<long long>(expectedNanos));
    std::abort();
  }
}

// The helpers' cases, one function each; the text is the input after the selector byte.

void pointerForms(std::uint8_t selector, const std::string& text) {
  Props::ErrorCode got, viewGot, expected;
  if (selector == 0x10) {
    got = quillnote::validateType(text.data(), text.size());
    viewGot = quillnote::validateType(std::string_view(text));
    expected = Props::validateType(text);
  } else {
    const bool allowEmpty = selector == 0x12;
    got = quillnote::validateTopic(text.data(), text.size(), allowEmpty);
    viewGot = quillnote::validateTopic(std::string_view(text), allowEmpty);
    expected = Props::validateTopic(text, allowEmpty);
  }
  if (got != expected) mismatch("pointer-and-length validator", got, expected, text.size());
  if (viewGot != expected) mismatch("std::string_view validator", viewGot, expected, text.size());
}

std::size_t referenceFirstBadByte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (referenceContent(text.substr(i, 1)) != Props::NoError) return i;
  }
  return text.size();
}

// The text is cut in three at lengths taken from its first two bytes: type, target topic and
// reply topic; the third byte, as a signed number, is the priority.
void recordValidation(const std::string& text) {
  const std::size_t typeLength = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  const std::size_t targetLength = text.size() < 2 ? 0 : static_cast<unsigned char>(text[1]);
  const int priority = text.size() < 3 ? 1 : static_cast<signed char>(text[2]);
  std::string rest = text.size() < 3 ? std::string() : text.substr(3);
  const std::string type = rest.substr(0, typeLength);
  rest.erase(0, type.size());
  const std::string target = rest.substr(0, targetLength);
  const std::string reply = rest.substr(target.size());
  CommonMessageProperties record(target, type, reply);
  record.setPriority(priority);

  const quillnote::ValidationResult got = quillnote::validate(record);
  struct Field {
    quillnote::RecordField field;
    Props::ErrorCode code;
    const std::string* text;
  };
  const Field fields[] = {
      {quillnote::RecordField::MessageType, referenceType(type), &type},
      {quillnote::RecordField::TargetTopic, referenceTopic(target, false), &target},
      {quillnote::RecordField::ReplyTopic, referenceTopic(reply, true), &reply},
      {quillnote::RecordField::Priority, referencePriority(priority), nullptr},
  };
  quillnote::ValidationResult expected{quillnote::RecordField::None, Props::NoError, 0, 0};
  for (const Field& f : fields) {
    if (f.code == Props::NoError) continue;
    expected.field = f.field;
    expected.code = f.code;
    if (f.code == Props::ValueTooLong) expected.offset = f.text->size();
    if (f.code == Props::InvalidCharacter) {
      expected.offset = referenceFirstBadByte(*f.text);
      expected.byte = static_cast<unsigned char>((*f.text)[expected.offset]);
    }
    break;
  }
  if (got.field != expected.field || got.code != expected.code || got.offset != expected.offset ||
      got.byte != expected.byte) {
    std::fprintf(stderr,
                 "validate: field %d code %d offset %zu byte %d, the reference says field %d "
                 "code %d offset %zu byte %d\n",
                 static_cast<int>(got.field), got.code, got.offset, got.byte,
                 static_cast<int>(expected.field), expected.code, expected.offset, expected.byte);
    std::abort();
  }
}

// Decodes one quoted text of the printed line, starting after its opening quote; returns the
// position after the closing quote.
std::size_t unquote(const std::string& line, std::size_t at, std::string& text) {
  while (at < line.size() && line[at] != '"') {
    if (line[at] != '\\') {
      text += line[at++];
      continue;
    }
    const char kind = line[at + 1];
    if (kind == 'x') {
      text += static_cast<char>(std::strtol(line.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 4;
      continue;
    }
    text += kind == 'n' ? '\n' : kind == 'r' ? '\r' : kind == 't' ? '\t' : kind;
    at += 2;
  }
  return at + 1;
}

void printer(const std::string& text) {
  CommonMessageProperties record(text, text, text, text);
  record.setMessageId(UUId(text));
  const Quillnote message(record);
  std::ostringstream out;
  out << record << message;
  const std::string line = out.str();
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte > 0x7e) {
      std::fprintf(stderr, "printer wrote raw byte 0x%02x at %zu of %zu\n", byte, i, line.size());
      std::abort();
    }
  }
  // Read the line back piece by piece, as a log parser that knows the escapes would: every
  // label where it belongs, and every text field decoding to the text itself. The session
  // identifiers are generated, so they are decoded but not compared.
  struct Piece {
    const char* label;
    const std::string* text;
  };
  const Piece pieces[] = {
      {"CommonMessageProperties{messageId=", &text},
      {", messageType=", &text},
      {", priority=1, replyTopic=", &text},
      {", targetTopic=", &text},
      {", relatedToMessage=none, sessionId=", nullptr},
      {", userId=", &text},
      {", deliveryMode=0}Quillnote{messageId=", &text},
      {", messageType=", &text},
      {", priority=1, replyTopic=", &text},
      {", targetTopic=", &text},
      {", relatedToMessage=none, sessionId=", nullptr},
      {", userId=", &text},
  };
  std::size_t at = 0;
  for (const Piece& piece : pieces) {
    const std::size_t length = std::strlen(piece.label);
    std::string decoded;
    if (line.compare(at, length, piece.label) != 0 || line.compare(at + length, 1, "\"") != 0) {
      std::fprintf(stderr, "printer: no %s at %zu\n", piece.label, at);
      std::abort();
    }
    at = unquote(line, at + length + 1, decoded);
    if (piece.text != nullptr && decoded != *piece.text) {
      std::fprintf(stderr, "printer: %s does not give the %zu-byte text back\n", piece.label,
                   text.size());
      std::abort();
    }
  }
  if (line.compare(at, std::string::npos, ", deliveryMode=0, payload=absent}") != 0) {
    std::fprintf(stderr, "printer: the line does not end as it should\n");
    std::abort();
  }
}

// The receive side: the identifier check, the keys and setField, each against a plain reference
// on the input's own bytes (libFuzzer's buffer is exactly their size, so reading past them is an
// error AddressSanitizer reports).

Props::ErrorCode referenceIdentifier(const char* data, std::size_t size, std::size_t& offset) {
  offset = 0;
  if (size == 0) return Props::EmptyValue;
  if (size > 36) {
    offset = size;
    return Props::ValueTooLong;
  }
  if (std::string(data, size) == "00000000-00000-00000-0000") return Props::NoError;
  const std::string lowerHex = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool ok =
        hyphen ? data[i] == '-' : data[i] != '\0' && lowerHex.find(data[i]) != std::string::npos;
    if (!ok) {
      offset = i;
      return Props::InvalidCharacter;
    }
  }
  offset = size;
  return size == 36 ? Props::NoError : Props::InvalidCharacter;
}

void identifierCheck(const char* data, std::size_t size) {
  std::size_t offset;
  const Props::ErrorCode expected = referenceIdentifier(data, size, offset);
  const Props::ErrorCode got = quillnote::validateIdentifier(data, size);
  if (got != expected) mismatch("validateIdentifier", got, expected, size);
}

const char* const kKeys[] = {"",         "messageType", "targetTopic",      "replyTopic",
                             "priority", "messageId",   "relatedToMessage", "sessionId",
                             "userId",   "deliveryMode"};

void keys(const char* data, std::size_t size) {
  int expected = 0;
  for (int field = 1; field < 10; ++field) {
    if (std::string(data, size) == kKeys[field]) expected = field;
  }
  const int got = static_cast<int>(quillnote::fieldFromKey(data, size));
  if (got != expected) mismatch("fieldFromKey", got, expected, size);
  if (expected != 0 &&
      std::strcmp(quillnote::fieldKey(static_cast<quillnote::RecordField>(expected)),
                  kKeys[expected]) != 0)
    mismatch("fieldKey", expected, expected, size);
}

// The plain reading of a number: an optional '-' then digits, accumulated without a limit on
// their count as a decimal string compared with the field's bounds.
quillnote::ValidationResult referenceNumber(quillnote::RecordField field, const char* data,
                                            std::size_t size, long long& value) {
  quillnote::ValidationResult result{field, Props::NoError, 0, 0};
  const std::size_t start = size > 0 && data[0] == '-' ? 1 : 0;
  for (std::size_t i = start; i < size; ++i) {
    if (data[i] < '0' || data[i] > '9') {
      result.code = Props::InvalidCharacter;
      result.offset = i;
      result.byte = static_cast<unsigned char>(data[i]);
      return result;
    }
  }
  if (start == size) {
    result.code = Props::EmptyValue;
    return result;
  }
  std::string digits(data + start, size - start);
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  const std::string limit = start == 1 ? "2147483648" : "2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    result.code = Props::ValueTooLong;
    result.offset = size;
    return result;
  }
  value = digits.empty() ? 0 : std::stoll(digits);
  if (start == 1) value = -value;
  result.field = quillnote::RecordField::None;
  return result;
}

// The first byte picks the field (10 and 11 are no field); the rest is the text.
void setFieldCase(const char* data, std::size_t size) {
  if (size == 0) return;
  const auto field = static_cast<quillnote::RecordField>(static_cast<unsigned char>(data[0]) % 12);
  const char* const text = data + 1;
  const std::size_t length = size - 1;
  CommonMessageProperties record(UUId(std::string("m")), UUId(std::string("s")), "t", "x");
  const CommonMessageProperties before = record;
  const quillnote::ValidationResult got = quillnote::setField(record, field, text, length);

  quillnote::ValidationResult expected{quillnote::RecordField::None, Props::NoError, 0, 0};
  CommonMessageProperties after = before;
  long long value = 0;
  switch (field) {
    case quillnote::RecordField::MessageType:
      after.setMessageType(std::string(text, length));
      break;
    case quillnote::RecordField::TargetTopic:
      after.setTargetTopic(std::string(text, length));
      break;
    case quillnote::RecordField::ReplyTopic:
      after.setReplyTopic(std::string(text, length));
      break;
    case quillnote::RecordField::UserId:
      after.setUserId(std::string(text, length));
      break;
    case quillnote::RecordField::Priority:
    case quillnote::RecordField::DeliveryMode:
      expected = referenceNumber(field, text, length, value);
      if (field == quillnote::RecordField::Priority) {
        after.setPriority(static_cast<int>(value));
      } else {
        after.setDeliveryMode(static_cast<Props::DeliveryMode>(value));
      }
      break;
    case quillnote::RecordField::MessageId:
    case quillnote::RecordField::SessionId:
    case quillnote::RecordField::RelatedToMessage: {
      if (field == quillnote::RecordField::RelatedToMessage && length == 0) {
        after.setRelatedToMessage(nullptr);
        break;
      }
      std::size_t offset;
      const Props::ErrorCode code = referenceIdentifier(text, length, offset);
      if (code != Props::NoError) {
        const bool inside = code == Props::InvalidCharacter && offset < length;
        expected = {
            field, code, code == Props::EmptyValue ? 0 : offset,
            inside ? static_cast<unsigned char>(text[offset]) : static_cast<unsigned char>(0)};
      } else if (field == quillnote::RecordField::MessageId) {
        after.setMessageId(UUId(std::string(text, length)));
      } else if (field == quillnote::RecordField::SessionId) {
        after.setSessionId(UUId(std::string(text, length)));
      } else {
        after.setRelatedToMessage(record.getRelatedToMessage());
        const boost::shared_ptr<Quillnote> related = record.getRelatedToMessage();
        if (!related || !quillnote::isPlaceholder(*related) ||
            related->getMessageId().getValue() != std::string(text, length)) {
          std::fprintf(stderr, "setField: the related message is not a placeholder of the text\n");
          std::abort();
        }
      }
      break;
    }
    default:
      expected = {field, Props::InvalidCharacter, 0, 0};
  }
  if (got.field != expected.field || got.code != expected.code || got.offset != expected.offset ||
      got.byte != expected.byte) {
    std::fprintf(stderr,
                 "setField %d: field %d code %d offset %zu byte %d, the reference says field %d "
                 "code %d offset %zu byte %d\n",
                 static_cast<int>(field), static_cast<int>(got.field), got.code, got.offset,
                 got.byte, static_cast<int>(expected.field), expected.code, expected.offset,
                 expected.byte);
    std::abort();
  }
  if (!(record == (got.ok() ? after : before))) {
    std::fprintf(stderr, "setField %d: the record is not what the reference says\n",
                 static_cast<int>(field));
    std::abort();
  }
}

// --- Whole records across text transports

using quillnote_test::referenceEncode;
using quillnote_test::referencePlainByte;

int referenceHex(char c) {
  const std::string digits = "0123456789abcdef";
  const std::size_t at =
      digits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return c != '\0' && at != std::string::npos ? static_cast<int>(at) : -1;
}

// Decodes a header-safe text; false with the fault's offset and byte when it has one.
bool referenceDecode(const char* data, std::size_t size, std::string& out, std::size_t& offset,
                     unsigned char& byte) {
  out.clear();
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b == '%' && i + 2 < size && referenceHex(data[i + 1]) >= 0 &&
        referenceHex(data[i + 2]) >= 0) {
      out += static_cast<char>(referenceHex(data[i + 1]) * 16 + referenceHex(data[i + 2]));
      i += 2;
    } else if (b == '%' || b < 0x21 || b > 0x7e) {
      offset = i;
      byte = b;
      return false;
    } else {
      out += static_cast<char>(b);
    }
  }
  return true;
}

bool sameResult(const quillnote::ValidationResult& a, const quillnote::ValidationResult& b) {
  return a.field == b.field && a.code == b.code && a.offset == b.offset && a.byte == b.byte;
}

void resultMismatch(const char* what, const quillnote::ValidationResult& got,
                    const quillnote::ValidationResult& expected) {
  std::fprintf(stderr,
               "%s: field %d code %d offset %zu byte %d, the reference says field %d code %d "
               "offset %zu byte %d\n",
               what, static_cast<int>(got.field), got.code, got.offset, got.byte,
               static_cast<int>(expected.field), expected.code, expected.offset, expected.byte);
  std::abort();
}

// Two records are the same across a wire when every field is, the related message compared by
// its identifier (what arrives is a placeholder of it).
bool sameAcrossTheWire(const CommonMessageProperties& a, const CommonMessageProperties& b) {
  const boost::shared_ptr<Quillnote> ra = a.getRelatedToMessage(), rb = b.getRelatedToMessage();
  if (static_cast<bool>(ra) != static_cast<bool>(rb)) return false;
  if (ra && ra->getMessageId().getValue() != rb->getMessageId().getValue()) return false;
  CommonMessageProperties copy = b;
  copy.setRelatedToMessage(ra);
  return a == copy;
}

// The first byte picks the field, the rest is the header-safe text: the reference decodes it,
// then plain setField (held against its own reference above) reads the decoded text.
void headerSafeSetFieldCase(const char* data, std::size_t size) {
  if (size == 0) return;
  const auto field = static_cast<quillnote::RecordField>(static_cast<unsigned char>(data[0]) % 12);
  const char* const text = data + 1;
  const std::size_t length = size - 1;
  CommonMessageProperties record(UUId(std::string("m")), UUId(std::string("s")), "t", "x");
  record.setRelatedToMessage(quillnote::placeholder(UUId(std::string("r"))));
  const CommonMessageProperties before = record;
  const quillnote::ValidationResult got =
      quillnote::setField(record, field, text, length, quillnote::HeaderSafe());
  CommonMessageProperties expectedRecord = before;
  quillnote::ValidationResult expected{field, Props::InvalidCharacter, 0, 0};
  std::string decoded;
  const bool isField = static_cast<int>(field) >= 1 && static_cast<int>(field) <= 9;
  if (isField && !referenceDecode(text, length, decoded, expected.offset, expected.byte)) {
    // refused as the reference says
  } else if (isField) {
    expected = quillnote::setField(expectedRecord, field, decoded.data(), decoded.size());
  }
  if (!sameResult(got, expected)) resultMismatch("header-safe setField", got, expected);
  if (!sameAcrossTheWire(record, got.ok() ? expectedRecord : before)) {
    std::fprintf(stderr, "header-safe setField: the record is not what the reference says\n");
    std::abort();
  }
  if (!got.ok() && !(record == before)) {
    std::fprintf(stderr, "header-safe setField: a refusal changed the record\n");
    std::abort();
  }
}

// Cuts the next piece off the input: its length is the next byte.
std::string piece(const char*& data, std::size_t& size) {
  if (size == 0) return std::string();
  const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(data[0]), size - 1);
  std::string text(data + 1, length);
  data += 1 + length;
  size -= 1 + length;
  return text;
}

// An identifier from the input: mostly canonical (a bit flips one byte of it), so that both
// sides of the round trip are reached.
std::string identifier(const char*& data, std::size_t& size) {
  std::string text = "01a29fa3-0a44-731b-9777-5b3326c454f0";
  if (size == 0) return text;
  const auto choice = static_cast<unsigned char>(data[0]);
  ++data;
  --size;
  if (choice < 0xc0) return text;
  if (choice < 0xe0) return piece(data, size);
  if (size > 0) {
    text[choice % 36] = data[0];
    ++data;
    --size;
  }
  return text;
}

// Write then read: a record of arbitrary texts, numbers and identifiers, written by forEachField
// in the form the first byte picks and read by a RecordReader of that form.
void roundTripCase(const char* data, std::size_t size) {
  if (size == 0) return;
  const bool headerSafe = (data[0] & 1) != 0;
  const bool linked = (data[0] & 2) != 0;
  ++data;
  --size;
  std::int32_t numbers[2] = {1, 0};
  for (std::int32_t& number : numbers) {
    if (size >= 4) {
      std::memcpy(&number, data, 4);
      data += 4;
      size -= 4;
    }
  }
  const std::string messageId = identifier(data, size), sessionId = identifier(data, size);
  const std::string relatedId = identifier(data, size);
  const std::string type = piece(data, size), target = piece(data, size), reply = piece(data, size);
  const std::string user(data, size);
  CommonMessageProperties record(UUId(messageId), UUId(sessionId), target, type, reply, user);
  record.setPriority(numbers[0]);
  record.setDeliveryMode(static_cast<Props::DeliveryMode>(numbers[1]));
  if (linked) {
    CommonMessageProperties other(UUId(relatedId), UUId(sessionId), "t", "x");
    record.setRelatedToMessage(boost::make_shared<Quillnote>(other));
  }

  quillnote::RecordReader plainReader;
  quillnote::RecordReader safeReader{quillnote::HeaderSafe()};
  quillnote::RecordReader& reader = headerSafe ? safeReader : plainReader;
  const auto add = [&](quillnote::RecordField field, const char* value, std::size_t length) {
    if (headerSafe) {
      for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x21 || byte > 0x7e) {
          std::fprintf(stderr, "header-safe forEachField wrote raw byte 0x%02x\n", byte);
          std::abort();
        }
      }
      if (length == 0) {
        std::fprintf(stderr, "header-safe forEachField wrote an empty value\n");
        std::abort();
      }
    }
    const char* const key = quillnote::fieldKey(field);
    reader.add(key, std::strlen(key), value, length);
  };
  if (headerSafe) {
    quillnote::forEachField(record, add, quillnote::HeaderSafe());
  } else {
    quillnote::forEachField(record, add);
  }
  CommonMessageProperties received = quillnote::emptyRecord();
  const quillnote::ValidationResult got = reader.finish(received);

  // The first field in the walk's order whose identifier cannot come back: an empty one or one
  // the identifier check refuses.
  std::size_t offset;
  quillnote::RecordField refused = quillnote::RecordField::None;
  if (referenceIdentifier(messageId.data(), messageId.size(), offset) != Props::NoError) {
    refused = quillnote::RecordField::MessageId;
  } else if (linked &&
             referenceIdentifier(relatedId.data(), relatedId.size(), offset) != Props::NoError) {
    refused = quillnote::RecordField::RelatedToMessage;
  } else if (referenceIdentifier(sessionId.data(), sessionId.size(), offset) != Props::NoError) {
    refused = quillnote::RecordField::SessionId;
  }
  if (got.field != refused || got.ok() != (refused == quillnote::RecordField::None)) {
    std::fprintf(stderr, "write then read (%s): field %d code %d, expected field %d\n",
                 headerSafe ? "header-safe" : "plain", static_cast<int>(got.field), got.code,
                 static_cast<int>(refused));
    std::abort();
  }
  // A refusal leaves `received` as it was (which may happen to equal the record written).
  if (got.ok() ? !sameAcrossTheWire(record, received) : !(received == quillnote::emptyRecord())) {
    std::fprintf(stderr, "write then read (%s): the record %s\n",
                 headerSafe ? "header-safe" : "plain",
                 got.ok() ? "did not come back" : "was changed by a refusal");
    std::abort();
  }
  if (headerSafe) {
    // Each text's header-safe form is the reference's.
    quillnote::forEachField(
        record,
        [&](quillnote::RecordField field, const char* value, std::size_t length) {
          const std::string* text = field == quillnote::RecordField::MessageType   ? &type
                                    : field == quillnote::RecordField::TargetTopic ? &target
                                    : field == quillnote::RecordField::ReplyTopic  ? &reply
                                    : field == quillnote::RecordField::UserId      ? &user
                                                                                   : nullptr;
          if (text != nullptr && std::string(value, length) != referenceEncode(*text)) {
            std::fprintf(stderr, "header-safe forEachField: a text is not the reference's\n");
            std::abort();
          }
        },
        quillnote::HeaderSafe());
  }
}

// A RecordReader fed arbitrary pairs (a byte for the key, 10 and above a key of no field, then
// a value), against a plain model: fields seen, the first refusal, and a record filled by plain
// or header-safe setField, which the cases above hold against their references.
void readerCase(const char* data, std::size_t size) {
  if (size == 0) return;
  const bool headerSafe = (data[0] & 1) != 0;
  ++data;
  --size;
  quillnote::RecordReader plainReader;
  quillnote::RecordReader safeReader{quillnote::HeaderSafe()};
  quillnote::RecordReader& reader = headerSafe ? safeReader : plainReader;
  CommonMessageProperties model = quillnote::emptyRecord();
  bool seen[10] = {};
  quillnote::ValidationResult firstRefusal{quillnote::RecordField::None, Props::NoError, 0, 0};
  while (size > 0) {
    const int which = static_cast<unsigned char>(data[0]) % 12;
    ++data;
    --size;
    const std::string value = piece(data, size);
    const char* const key = which >= 1 && which <= 9
                                ? quillnote::fieldKey(static_cast<quillnote::RecordField>(which))
                            : which == 10 ? "Nats-Msg-Id"
                                          : "MessageId";
    const quillnote::ValidationResult got =
        reader.add(key, std::strlen(key), value.data(), value.size());
    quillnote::ValidationResult expected{quillnote::RecordField::None, Props::NoError, 0, 0};
    if (which >= 1 && which <= 9) {
      const auto field = static_cast<quillnote::RecordField>(which);
      if (seen[which]) {
        expected = {field, Props::FieldRepeated, 0, 0};
      } else {
        expected = headerSafe ? quillnote::setField(model, field, value.data(), value.size(),
                                                    quillnote::HeaderSafe())
                              : quillnote::setField(model, field, value.data(), value.size());
        if (expected.ok()) {
          seen[which] = true;
          expected.field = field;
        }
      }
      if (!expected.ok() && firstRefusal.ok()) firstRefusal = expected;
    }
    if (!sameResult(got, expected)) resultMismatch("RecordReader::add", got, expected);
  }
  quillnote::ValidationResult expected = firstRefusal;
  const quillnote::RecordField required[] = {
      quillnote::RecordField::MessageId, quillnote::RecordField::Priority,
      quillnote::RecordField::SessionId, quillnote::RecordField::DeliveryMode};
  for (const quillnote::RecordField field : required) {
    if (expected.ok() && !seen[static_cast<int>(field)])
      expected = {field, Props::FieldMissing, 0, 0};
  }
  CommonMessageProperties out(UUId(std::string("o")), UUId(std::string("o")), "o", "o");
  const CommonMessageProperties before = out;
  const quillnote::ValidationResult got = reader.finish(out);
  if (!sameResult(got, expected)) resultMismatch("RecordReader::finish", got, expected);
  if (!sameAcrossTheWire(out, got.ok() ? model : before)) {
    std::fprintf(stderr, "RecordReader::finish: the record is not the model's\n");
    std::abort();
  }
}

void strictCase(const std::string& input) {
  std::size_t lengths[6] = {0, 0, 0, 0, 0, 0xff};
  for (std::size_t i = 0; i < 6 && i < input.size(); ++i)
    lengths[i] = static_cast<unsigned char>(input[i]);
  const int priority = input.size() < 7 ? 1 : static_cast<signed char>(input[6]);
  std::string rest = input.size() < 7 ? std::string() : input.substr(7);
  std::string texts[6];
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 5 && lengths[i] == 0xff) continue;
    texts[i] = rest.substr(0, lengths[i]);
    rest.erase(0, texts[i].size());
  }
  const std::string& user = rest;
  const bool hasRelated = lengths[5] != 0xff;
  CommonMessageProperties record(UUId{texts[3]}, UUId{texts[4]}, texts[1], texts[0], texts[2]);
  record.setPriority(priority);
  record.setUserId(user);
  if (hasRelated) record.setRelatedToMessage(quillnote::placeholder(UUId(texts[5])));

  using quillnote::RecordField;
  quillnote::ValidationResult expected{RecordField::None, Props::NoError, 0, 0};
  const auto fail = [&expected](RecordField field, Props::ErrorCode code, std::size_t offset,
                                unsigned char byte) {
    expected = {field, code, offset, byte};
    return true;
  };
  const auto text = [&](RecordField field, const std::string& value, Props::ErrorCode code) {
    if (code == Props::NoError) return false;
    if (code == Props::ValueTooLong) return fail(field, code, value.size(), 0);
    if (code == Props::InvalidCharacter) {
      const std::size_t at = referenceFirstBadByte(value);
      return fail(field, code, at, static_cast<unsigned char>(value[at]));
    }
    return fail(field, code, 0, 0);
  };
  const auto noDelete = [&](RecordField field, const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\x7f') return fail(field, Props::InvalidCharacter, i, 0x7f);
    }
    return false;
  };
  const auto identifier = [&](RecordField field, const std::string& value) {
    if (value == "00000000-00000-00000-0000") return fail(field, Props::NullIdentifier, 0, 0);
    std::size_t offset;
    const Props::ErrorCode code = referenceIdentifier(value.data(), value.size(), offset);
    // Canonical text that names no identifier a generator makes: the nil and the max one.
    if (code == Props::NoError && (value == "00000000-0000-0000-0000-000000000000" ||
                                   value == "ffffffff-ffff-ffff-ffff-ffffffffffff"))
      return fail(field, Props::NullIdentifier, 0, 0);
    if (code == Props::NoError) return false;
    const bool inside = code == Props::InvalidCharacter && offset < value.size();
    return fail(field, code, code == Props::EmptyValue ? 0 : offset,
                inside ? static_cast<unsigned char>(value[offset]) : 0);
  };
  const auto userRule = [&]() {
    if (user.size() > 255) return fail(RecordField::UserId, Props::ValueTooLong, user.size(), 0);
    const auto* data = reinterpret_cast<const unsigned char*>(user.data());
    for (std::size_t i = 0; i < user.size();) {
      std::uint32_t value = 0;
      const std::size_t length = quillnote_test::referenceUtf8(data + i, user.size() - i, value);
      if (length == 0) return fail(RecordField::UserId, Props::InvalidUtf8, i, data[i]);
      if (value < 0x20 || (value >= 0x7f && value <= 0x9f))
        return fail(RecordField::UserId, Props::InvalidCharacter, i,
                    static_cast<unsigned char>(value));
      i += length;
    }
    return false;
  };
  static_cast<void>(
      text(RecordField::MessageType, texts[0], referenceType(texts[0])) ||
      text(RecordField::TargetTopic, texts[1], referenceTopic(texts[1], false)) ||
      text(RecordField::ReplyTopic, texts[2], referenceTopic(texts[2], true)) ||
      (referencePriority(priority) != Props::NoError &&
       fail(RecordField::Priority, Props::InvalidPriority, 0, 0)) ||
      noDelete(RecordField::MessageType, texts[0]) ||
      noDelete(RecordField::TargetTopic, texts[1]) || noDelete(RecordField::ReplyTopic, texts[2]) ||
      identifier(RecordField::MessageId, texts[3]) ||
      identifier(RecordField::SessionId, texts[4]) ||
      (hasRelated && identifier(RecordField::RelatedToMessage, texts[5])) || userRule());

  const Quillnote message(record);
  for (const quillnote::ValidationResult& got :
       {quillnote::validateStrict(record), quillnote::validateStrict(message)}) {
    if (got.field != expected.field || got.code != expected.code || got.offset != expected.offset ||
        got.byte != expected.byte) {
      std::fprintf(stderr,
                   "validateStrict: field %d code %d offset %zu byte %d, the reference says "
                   "field %d code %d offset %zu byte %d\n",
                   static_cast<int>(got.field), got.code, got.offset, got.byte,
                   static_cast<int>(expected.field), expected.code, expected.offset, expected.byte);
      std::abort();
    }
  }
  if (quillnote::describe(expected).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector == kCreationTimeSelector) {
    fuzzCreationTime(text);
    return 0;
  }
  switch (selector) {
    case 0x10:
    case 0x11:
    case 0x12:
      pointerForms(selector, text);
      return 0;
    case 0x13:
      recordValidation(text);
      return 0;
    case 0x14:
      printer(text);
      return 0;
    case 0x15:
      identifierCheck(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x16:
      keys(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x17:
      setFieldCase(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x18:
      headerSafeSetFieldCase(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x19:
      roundTripCase(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x1a:
      readerCase(reinterpret_cast<const char*>(data + 1), size - 1);
      return 0;
    case 0x1b:
      strictCase(text);
      return 0;
    default:
      break;
  }
  switch (selector % 4) {
    case 0: {
      const Props::ErrorCode got = Props::validateType(text);
      const Props::ErrorCode expected = referenceType(text);
      if (got != expected) mismatch("validateType", got, expected, text.size());
      break;
    }
    case 1:
    case 2: {
      const bool allowEmpty = selector % 4 == 2;
      const Props::ErrorCode got = Props::validateTopic(text, allowEmpty);
      const Props::ErrorCode expected = referenceTopic(text, allowEmpty);
      if (got != expected) mismatch("validateTopic", got, expected, text.size());
      break;
    }
    default: {
      std::int32_t priority = 0;
      std::memcpy(&priority, text.data(),
                  text.size() < sizeof priority ? text.size() : sizeof priority);
      const Props::ErrorCode got = Props::validatePriority(priority);
      const Props::ErrorCode expected = referencePriority(priority);
      if (got != expected) mismatch("validatePriority", got, expected, sizeof priority);
      break;
    }
  }
  return 0;
}

#if defined(QUILLNOTE_FUZZ_REPLAY)
namespace {

bool replayFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string input;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) input.append(buffer, got);
  std::fclose(file);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  return true;
}

}  // namespace

// Replays every file named on the command line, and every file inside a directory named there.
int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    if (DIR* directory = opendir(argv[i])) {
      while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        if (!replayFile(std::string(argv[i]) + "/" + entry->d_name)) return 2;
        ++replayed;
      }
      closedir(directory);
    } else if (replayFile(argv[i])) {
      ++replayed;
    } else {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 2;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
#endif
