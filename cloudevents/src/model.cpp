// The event model: attribute names, the checks of CloudEvents' types, the time of an identifier,
// describe(), and the EventBuilder that binary mode and the JSON format both read through.
#include "model.h"

#include <quillnote/uuid.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "internal/utf8.h"
#include "text/canonical_text.h"

namespace quillnote {
namespace cloudevents {
namespace {

using detail::kNames;
// An Attribute's number is its index in kNames, so this count bounds the lookups in
// attributeName() and attributeNameSize().
constexpr int kAttributes = static_cast<int>(sizeof kNames / sizeof kNames[0]);

// A one in every byte: multiplied by 0x20 it gives the ASCII lower-case bit in all eight bytes at
// once, which sameName() uses to fold case.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Copies through memcpy because the text may start at any alignment. It reads eight bytes whatever
// the text's length, so the caller must have that many. The byte order of the result does not
// matter, as words are only compared with words loaded the same way.
std::uint64_t loadWord(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  return word;
}

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// The required attributes, in the order finish() reports the first missing one.
constexpr Attribute kRequired[] = {
    Attribute::SpecVersion, Attribute::Id,       Attribute::Source,      Attribute::Type,
    Attribute::SessionId,   Attribute::Priority, Attribute::DeliveryMode};

// The attribute's place in EventBuilder's given_ set. The shift is defined just for numbers 0 to
// 31, and attributes outside the table are tracked by name instead.
std::uint32_t bit(Attribute attribute) { return 1u << static_cast<int>(attribute); }

// The attribute each record field travels as, by the field's number: one table for both ways.
constexpr Attribute kFieldAttributes[] = {
    Attribute::None,     Attribute::Type,        Attribute::TargetTopic,      Attribute::ReplyTopic,
    Attribute::Priority, Attribute::Id,          Attribute::RelatedToMessage, Attribute::SessionId,
    Attribute::UserId,   Attribute::DeliveryMode};
// The table is indexed by RecordField's number, so a new field has to be entered at its own number
// or both directions of the mapping go wrong.
constexpr int kFields = static_cast<int>(sizeof kFieldAttributes / sizeof kFieldAttributes[0]);

// The record field an attribute stores into, None for those the record does not carry.
RecordField fieldOf(Attribute attribute) {
  // Searches the table backwards, from value to index: Id stands at index 5, so the answer is the
  // RecordField numbered 5. Source, Time, DataContentType and SpecVersion are not in it and fall
  // through to None.
  for (int n = 1; n < kFields; ++n)
    if (kFieldAttributes[n] == attribute) return static_cast<RecordField>(n);
  return RecordField::None;
}

// The month must already be known to be 1 to 12, since it indexes the array. By the Gregorian rule
// February has 29 days in 2000 and 2024 but 28 in 1900.
unsigned daysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Reads `count` digits at `at` into `value`; false (with `at` on the first non-digit) otherwise.
bool readDigits(const char* data, std::size_t size, std::size_t& at, std::size_t count,
                unsigned& value) {
  // Cleared first, so after a failure the value holds the digits read up to that point, not what
  // the caller had there before.
  value = 0;
  for (std::size_t i = 0; i < count; ++i, ++at) {
    if (at >= size || !isDigit(static_cast<unsigned char>(data[at]))) return false;
    value = value * 10 + static_cast<unsigned>(data[at] - '0');
  }
  return true;
}

// Moves past the byte on a match and leaves the position on the mismatch otherwise, so the caller
// can report that position as the fault.
bool expect(const char* data, std::size_t size, std::size_t& at, char wanted) {
  if (at >= size || data[at] != wanted) return false;
  ++at;
  return true;
}

// The bytes a URI-reference holds outside its percent-escapes, one flag a byte.
struct UriBytes {
  // '%' stays false because checkUriReference() handles escapes before it looks here, and bytes
  // from 0x80 up stay false because a URI writes them escaped.
  bool allowed[256]{};
  constexpr UriBytes() {
    for (int byte = '0'; byte <= '9'; ++byte) allowed[byte] = true;
    // The chained assignment marks both cases of the letter: for 'c' it sets the entries of 'C'
    // and 'c'.
    for (int byte = 'a'; byte <= 'z'; ++byte) allowed[byte] = allowed[byte - 'a' + 'A'] = true;
    for (const char* other = "-._~:/?#[]@!$&'()*+,;="; *other != 0; ++other)
      allowed[static_cast<unsigned char>(*other)] = true;
  }
};
constexpr UriBytes kUriBytes{};

bool isUriByte(unsigned char byte) { return kUriBytes.allowed[byte]; }

bool isHexDigit(unsigned char byte) {
  return isDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

// "byte 0x78 ('x')", or without the character where it is not printable ASCII.
void appendByte(std::string& sentence, unsigned char byte) {
  // The longer form is 15 characters and a terminator, so 32 bytes hold either one.
  char text[32];
  // The range starts at 0x21, so a space is shown by its number alone rather than as an invisible
  // character in quotes.
  if (byte >= 0x21 && byte <= 0x7e)
    std::snprintf(text, sizeof text, "byte 0x%02X ('%c')", byte, byte);
  else
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
  sentence += text;
}

void appendOffset(std::string& sentence, std::size_t offset) {
  // The text takes 11 characters and a 64-bit offset up to 20 digits, which with the terminator is
  // exactly 32. Longer wording needs a larger buffer.
  char text[32];
  std::snprintf(text, sizeof text, " at offset %zu", offset);
  sentence += text;
}

void appendFrom(std::string& sentence, const char* what, std::size_t offset) {
  // A phrase too long for the buffer would be cut by snprintf, not overrun it; the phrases
  // describe() passes are well below that size.
  char text[128];
  std::snprintf(text, sizeof text, "%s from offset %zu on", what, offset);
  sentence += text;
}

}  // namespace

const char* attributeName(Attribute attribute) noexcept {
  const int n = static_cast<int>(attribute);
  // An attribute outside the table gives an empty string rather than null, so the result can be
  // appended to a std::string as it is.
  return n >= 0 && n < kAttributes ? kNames[n].name : "";
}

Attribute attributeOf(RecordField field) noexcept {
  const int n = static_cast<int>(field);
  // The inverse of fieldOf(), by direct index; a number outside the table gives None.
  return n > 0 && n < kFields ? kFieldAttributes[n] : Attribute::None;
}

// Builds "subject (header): problem". An attribute of the table is named from kNames, while Other
// needs the header text to identify it: a repeated extension foo reads: attribute ("foo"): the
// attribute was given twice.
std::string describe(const Result& result) {
  if (result.ok()) return "the event is valid";
  std::string sentence = result.attribute == Attribute::Other  ? "attribute"
                         : result.attribute == Attribute::None ? "event"
                                                               : attributeName(result.attribute);
  if (!result.header.empty()) {
    sentence += " (\"";
    sentence += result.header;
    // keepHeader() stores at most kHeaderKept bytes, so a text of that size may have been cut and
    // is shown with dots.
    sentence += result.header.size() >= detail::kHeaderKept ? "...\")" : "\")";
  }
  sentence += ": ";
  switch (result.problem) {
    case Problem::Missing:
      // A header that was kept shows the attribute was present with an empty value; without one,
      // nothing was given.
      sentence += result.header.empty() ? "the required attribute is missing"
                                        : "the required attribute is empty";
      break;
    case Problem::Repeated:
      sentence += result.attribute == Attribute::Data ? "the event has both data and data_base64"
                                                      : "the attribute was given twice";
      break;
    case Problem::BadName:
      sentence += "the name is not an attribute name (a-z and 0-9 only";
      // For BadName the offset is not a position: checkForWriting() puts the name's length there
      // when the name is too long, and 0 when its characters are the problem.
      sentence += result.offset > 0 ? ", at most 20 characters)" : ")";
      break;
    case Problem::BadSpecVersion:
      sentence += "the version is not 1.0";
      break;
    case Problem::NotIdentifier:
      sentence += "the value is not an identifier in canonical form (";
      sentence += quillnote::describe(result.field);
      sentence += ")";
      break;
    case Problem::BadEncoding:
      appendByte(sentence, result.byte);
      appendOffset(sentence, result.offset);
      // One problem code covers several encodings, so the attribute and then the offending byte
      // select the wording.
      if (result.attribute == Attribute::Data)
        sentence += " is not Base64";
      else if (result.byte == '%')
        sentence += " is not followed by two hexadecimal digits";
      else if (result.byte == '"' || result.byte == '\\')
        sentence += " breaks the quoted value";
      else
        sentence += " is a control byte";
      break;
    case Problem::BadUtf8:
      appendFrom(sentence, "the value is not valid UTF-8", result.offset);
      break;
    case Problem::BadInteger:
      // checkInteger() reports byte 0 when no single byte is to blame, as for an empty text or a
      // number out of range, so there is no position worth naming.
      if (result.byte != 0) {
        appendByte(sentence, result.byte);
        appendOffset(sentence, result.offset);
        sentence +=
            " does not fit a CloudEvents Integer (a '-' and decimal digits, no leading zero)";
      } else {
        sentence += "the value is not a CloudEvents Integer (empty, or beyond 32 bits)";
      }
      break;
    case Problem::BadTime:
      appendFrom(sentence, "the value is not an RFC 3339 timestamp", result.offset);
      break;
    case Problem::BadUri:
      appendFrom(sentence, "the value is not a non-empty URI-reference", result.offset);
      break;
    case Problem::NotCarried:
      if (result.offset == 0 && result.byte == 0) {
        sentence += "the binding cannot carry an empty value";
      } else {
        appendByte(sentence, result.byte);
        appendOffset(sentence, result.offset);
        sentence += " cannot be carried exactly by the binding";
      }
      break;
    case Problem::BadField:
      sentence += quillnote::describe(result.field);
      break;
    case Problem::BadJson:
      appendFrom(sentence, "the text is not a JSON event", result.offset);
      break;
    case Problem::BadType:
      sentence += result.attribute == Attribute::Data && result.header.empty()
                      ? "a text payload needs a content type that is not JSON"
                      : "the JSON type of the member is wrong for the attribute";
      break;
    default:
      sentence += "refused";
      break;
  }
  return sentence;
}

namespace detail {

// Judges the characters alone; the limit on length is applied separately in checkForWriting().
// Upper case and '_' are refused, which is why attributeFromName() must treat data_base64 as a
// case of its own.
bool isAttributeName(const char* data, std::size_t size) noexcept {
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (!isDigit(byte) && !(byte >= 'a' && byte <= 'z')) return false;
  }
  return true;
}

namespace {

// Whether the bytes are the name (letters only) of the same size, in any case when `foldsCase`.
bool sameName(const char* data, const char* name, std::size_t size, bool foldsCase) {
  // Setting 0x20 maps 'A'-'Z' to 'a'-'z'. Since the name holds lower-case letters, no other byte
  // can be folded into a match; with a digit in the name, control byte 0x10 would pass for '0'.
  const std::uint64_t folding = foldsCase ? kOnes * 0x20 : 0;
  if (size >= 8) {
    // Words from the start and one ending at the last byte: nothing outside either text is read.
    for (std::size_t i = 0; i + 8 <= size; i += 8)
      if ((loadWord(data + i) | folding) != loadWord(name + i)) return false;
    // The last word overlaps the one before unless the size is a multiple of eight: for 11 bytes
    // the loop compares 0 to 7 and this line compares 3 to 10.
    return (loadWord(data + size - 8) | folding) == loadWord(name + size - 8);
  }
  const auto fold = static_cast<unsigned char>(folding);
  for (std::size_t i = 0; i < size; ++i)
    if ((static_cast<unsigned char>(data[i]) | fold) != static_cast<unsigned char>(name[i]))
      return false;
  return true;
}

}  // namespace

// Picks a single candidate from the length and a letter or two, then compares the whole text once.
// A wrong guess costs nothing but that comparison, which then fails and gives None.
Attribute tableAttribute(const char* data, std::size_t size, bool foldsCase) noexcept {
  if (size == 0) return Attribute::None;
  // The one or two names of this length, told apart by their first letter.
  const auto first = static_cast<unsigned char>(data[0] | (foldsCase ? 0x20 : 0));
  Attribute candidate = Attribute::None;
  // Each case's size must equal the length of its candidate's name in kNames, because sameName()
  // reads that many bytes from both texts.
  switch (size) {
    case 2:
      candidate = Attribute::Id;
      break;
    case 4:
      // This length has three names, two of them with the same first letter, so the second letter
      // separates Type from Time.
      candidate = first == 'd'                                            ? Attribute::Data
                  : size > 1 && (data[1] | (foldsCase ? 0x20 : 0)) == 'y' ? Attribute::Type
                                                                          : Attribute::Time;
      break;
    case 6:
      candidate = first == 'u' ? Attribute::UserId : Attribute::Source;
      break;
    case 8:
      candidate = Attribute::Priority;
      break;
    case 9:
      candidate = Attribute::SessionId;
      break;
    case 10:
      candidate = Attribute::ReplyTopic;
      break;
    case 11:
      candidate = first == 't' ? Attribute::TargetTopic : Attribute::SpecVersion;
      break;
    case 12:
      candidate = Attribute::DeliveryMode;
      break;
    case 15:
      candidate = Attribute::DataContentType;
      break;
    case 16:
      candidate = Attribute::RelatedToMessage;
      break;
    default:
      return Attribute::None;
  }
  return sameName(data, kNames[static_cast<int>(candidate)].name, size, foldsCase)
             ? candidate
             : Attribute::None;
}

Attribute attributeFromName(const char* data, std::size_t size, bool json) noexcept {
  // Tested ahead of the table and the character check, both of which would turn this name down. It
  // maps to Data like the plain member, so giving both shows up as a repeat of Data.
  if (json && size == 11 && std::memcmp(data, "data_base64", 11) == 0) return Attribute::Data;
  // A name of the table is an attribute name: the full check is needed only for the others.
  const Attribute found = tableAttribute(data, size, false);
  // Outside JSON the payload is not an attribute, so a header with the payload member's name
  // counts as an ordinary extension.
  if (found != Attribute::None) return found == Attribute::Data && !json ? Attribute::Other : found;
  return isAttributeName(data, size) ? Attribute::Other : Attribute::None;
}

std::size_t attributeNameSize(Attribute attribute) noexcept {
  const int n = static_cast<int>(attribute);
  return n >= 0 && n < kAttributes ? kNames[n].size : 0;
}

// Accepts ASCII by words, then by bytes, and decodes the rest one character at a time. A fault's
// offset is the first byte of the sequence that does not decode.
Fault checkUtf8(const char* data, std::size_t size) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size) {
    // Eight ASCII bytes at a time: most texts are ASCII throughout.
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      // Every ASCII byte has its top bit clear, so one mask tests all eight. If one bit is set,
      // the steps below move past the ASCII bytes in front of it singly.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    std::uint32_t codePoint;
    // The remaining size is passed along so that a sequence cut off by the end of the text is not
    // read past it.
    const std::size_t length = quillnote::detail::decodeUtf8(bytes + i, size - i, codePoint);
    if (length == 0) return faultAt(data, size, i);
    i += length;
  }
  return passed();
}

// Refuses bytes below 0x20 (tab and line breaks included), DEL, and U+0080 to U+009F, which UTF-8
// writes as C2 80 to C2 9F. So C2 85 is refused at the C2, while C2 A0 passes. The pair test
// relies on the text being valid UTF-8, which textRefusal() checks first.
Fault checkNoControls(const char* data, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    const bool c1 = byte == 0xc2 && i + 1 < size &&
                    static_cast<unsigned char>(data[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(data[i + 1]) <= 0x9f;
    if (byte < 0x20 || byte == 0x7f || c1) return faultAt(data, size, i);
  }
  return passed();
}

Fault checkInteger(const char* data, std::size_t size) noexcept {
  std::size_t at = 0;
  const bool negative = size > 0 && data[0] == '-';
  if (negative) at = 1;
  // Catches the empty text and a lone '-'; the offset is the end of the text and byte 0 says that
  // no byte is at fault.
  if (at >= size) return {false, size, 0};
  // A single zero passes, but 07 is refused at offset 1, the byte after the leading zero.
  if (data[at] == '0' && size - at > 1) return faultAt(data, size, at + 1);
  std::int64_t value = 0;
  for (std::size_t i = at; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (!isDigit(byte)) return faultAt(data, size, i);
    // Once the value is past 2^31 it stops growing but the loop goes on, so a later non-digit is
    // still reported. The largest value reachable is 2147483648 * 10 + 9, far inside 64 bits.
    if (value <= 2147483648ll) value = value * 10 + (byte - '0');
  }
  // The negative side reaches one further: 2147483648 is refused, and the same digits after a '-'
  // pass.
  if (value > (negative ? 2147483648ll : 2147483647ll)) return {false, size, 0};
  return passed();
}

// Reads left to right with one shared position. Each helper compares that position with the size,
// so a text that ends early becomes a fault instead of a read past its end.
Fault checkTime(const char* data, std::size_t size) noexcept {
  std::size_t at = 0;
  unsigned year, month, day, hour, minute, second;
  if (!readDigits(data, size, at, 4, year) || !expect(data, size, at, '-'))
    return faultAt(data, size, at);
  if (!readDigits(data, size, at, 2, month) || month < 1 || month > 12)
    return faultAt(data, size, at - (at >= 2 && month != 0 ? 2 : 0));
  if (!expect(data, size, at, '-') || !readDigits(data, size, at, 2, day))
    return faultAt(data, size, at);
  // The month is known to be valid by now, as daysInMonth() requires. The position is past the
  // day, so two back is its first digit: 2023-02-29 is refused at offset 8.
  if (day < 1 || day > daysInMonth(year, month)) return faultAt(data, size, at - 2);
  if (at >= size || (data[at] != 'T' && data[at] != 't')) return faultAt(data, size, at);
  ++at;
  if (!readDigits(data, size, at, 2, hour) || hour > 23) return faultAt(data, size, at);
  if (!expect(data, size, at, ':') || !readDigits(data, size, at, 2, minute) || minute > 59)
    return faultAt(data, size, at);
  // 60 is let through for a leap second, whatever the minute.
  if (!expect(data, size, at, ':') || !readDigits(data, size, at, 2, second) || second > 60)
    return faultAt(data, size, at);
  if (at < size && data[at] == '.') {
    const std::size_t first = ++at;
    while (at < size && isDigit(static_cast<unsigned char>(data[at]))) ++at;
    // A '.' must be followed by at least one digit; there is no upper limit on how many.
    if (at == first) return faultAt(data, size, at);
  }
  // The zone is mandatory: either Z or a signed offset from 00:00 to 23:59.
  if (at < size && (data[at] == 'Z' || data[at] == 'z')) {
    ++at;
  } else if (at < size && (data[at] == '+' || data[at] == '-')) {
    ++at;
    unsigned offsetHour, offsetMinute;
    if (!readDigits(data, size, at, 2, offsetHour) || offsetHour > 23)
      return faultAt(data, size, at);
    if (!expect(data, size, at, ':') || !readDigits(data, size, at, 2, offsetMinute) ||
        offsetMinute > 59)
      return faultAt(data, size, at);
  } else {
    return faultAt(data, size, at);
  }
  // Anything after the zone is refused at its first byte.
  if (at != size) return faultAt(data, size, at);
  return passed();
}

// Checks the bytes, the escapes and the form of a scheme, not the full URI grammar: brackets, for
// instance, are accepted in any place.
Fault checkUriReference(const char* data, std::size_t size) noexcept {
  if (size == 0) return {false, 0, 0};
  std::size_t schemeEnd = size;  // the first ':' before any '/', '?' or '#'
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == '%') {
      // The length test comes first so that an escape cut short, such as %4 at the end, is refused
      // at its '%' without reading past the text.
      if (size - i < 3 || !isHexDigit(static_cast<unsigned char>(data[i + 1])) ||
          !isHexDigit(static_cast<unsigned char>(data[i + 2])))
        return faultAt(data, size, i);
      i += 2;
      continue;
    }
    if (!isUriByte(byte)) return faultAt(data, size, i);
    // size + 1 records that the first segment ended without a ':', so later colons are ordinary:
    // in a/b:c the '/' settles it. The value size means still undecided, and a smaller one is the
    // colon's index.
    if (schemeEnd == size && (byte == '/' || byte == '?' || byte == '#')) schemeEnd = size + 1;
    if (schemeEnd == size && byte == ':') schemeEnd = i;
  }
  // A ':' in the first segment makes that segment a scheme: a letter, then letters, digits, '+',
  // '-' or '.'.
  if (schemeEnd < size) {
    for (std::size_t i = 0; i < schemeEnd; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
      if (!letter && (i == 0 || !(isDigit(byte) || byte == '+' || byte == '-' || byte == '.')))
        return faultAt(data, size, i);
    }
    // With the ':' at the very start the loop above has nothing to check, so the empty scheme
    // needs its own refusal.
    if (schemeEnd == 0) return faultAt(data, size, 0);
  }
  return passed();
}

namespace {

// Two decimal digits for each number below 100.
struct DigitPairs {
  // Number n occupies entries 2n and 2n + 1: 42 is found at 84 and 85.
  char digits[200]{};
  constexpr DigitPairs() {
    for (std::size_t i = 0; i < 100; ++i) {
      digits[2 * i] = static_cast<char>('0' + i / 10);
      digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs{};

// The value must be below 100, as it indexes the table unchecked. Returns the place after the pair
// so that calls can be chained; no terminator is written.
char* writePair(char* at, unsigned value) {
  std::memcpy(at, &kDigitPairs.digits[std::size_t{2} * value], 2);
  return at + 2;
}

// A lowercase hexadecimal digit's value (canonical text holds no other).
unsigned nibble(char digit) {
  // Digits have the top two bits clear and letters have 01 there, which adds 9: '7' (0x37) gives
  // 7, and 'b' (0x62) gives 2 + 9 = 11.
  const auto byte = static_cast<unsigned char>(digit);
  return (byte & 0xfu) + 9u * (byte >> 6);
}

}  // namespace

// The identifier library's one rule for canonical text (SSE2 or words beside its reference).
bool isCanonicalText(const char* data) noexcept {
  // Takes no size and examines kIdentifierLength bytes, so callers compare the size with 36 first.
  return quillnote::detail::isCanonical(data, quillnote::detail::kIdentifierLength);
}

CommonMessageProperties::ErrorCode identifierCode(const char* data, std::size_t size) noexcept {
  // The common case ends here; any other text goes to validateIdentifier() to learn which error
  // code applies.
  if (size == 36 && isCanonicalText(data)) return CommonMessageProperties::NoError;
  return validateIdentifier(data, size);
}

// Returns the number of characters written, or 0 when the identifier is not canonical or holds no
// time that can be written. The buffer needs 30 bytes, and no terminator is added.
std::size_t writeTime(const UUId& id, char* out) noexcept {
  const std::string& text = id.getValue();
  if (text.size() != 36 || !isCanonicalText(text.data())) return 0;
  return writeCanonicalTime(text.data(), out);
}

std::size_t writeCanonicalTime(const char* text, char* out) noexcept {
  // What creationTime takes of canonical text: version 7.
  if (text[14] != '7') return 0;
  const unsigned variant = nibble(text[19]);
  if (variant < 8 || variant > 11) return 0;
  std::uint64_t milliseconds = 0;
  // The first twelve hexadecimal digits are the 48-bit count of milliseconds since 1970; character
  // 8 is the hyphen between them.
  for (int i = 0; i < 13; ++i)
    if (i != 8) milliseconds = milliseconds << 4 | nibble(text[i]);
  // The twelve bits after the version count 1/4096 of a millisecond: 0x800 is 2048 ticks, half a
  // millisecond, or 500000 nanoseconds.
  const unsigned ticks = nibble(text[15]) << 8 | nibble(text[16]) << 4 | nibble(text[17]);
  // creationTime's time point: the ticks rounded down to system_clock's resolution, and no time
  // past what system_clock holds (2262 with nanoseconds). Constant factors only.
  using std::chrono::duration_cast;
  using Clock = std::chrono::system_clock::duration;
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 4096000>>;
  constexpr auto kLastMillisecond = duration_cast<std::chrono::milliseconds>(Clock::max()).count();
  // Must come before the conversion to the clock's unit, which would overflow for larger counts.
  if (milliseconds > static_cast<std::uint64_t>(kLastMillisecond)) return 0;
  const Clock whole = duration_cast<Clock>(
      std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds)));
  const Clock part = duration_cast<Clock>(Ticks(ticks));
  // Compares against the room left rather than adding first, since the sum itself could overflow.
  if (part > Clock::max() - whole) return 0;
  const std::uint64_t seconds = milliseconds / 1000;
  // Stays below one second: at most 999 ms plus 999755 ns from 4095 ticks, so nine digits are
  // enough and 32 bits hold it.
  const auto fraction = static_cast<unsigned>(
      milliseconds % 1000 * 1000000 +
      static_cast<std::uint64_t>(duration_cast<std::chrono::nanoseconds>(part).count()));
  const auto days = static_cast<unsigned>(seconds / 86400);
  const auto inDay = static_cast<unsigned>(seconds % 86400);
  // The civil date of a day count from 1970-01-01 (proleptic Gregorian), in unsigned arithmetic:
  // 48 bits of milliseconds never reach before 1970.
  const unsigned shifted = days + 719468;
  // Days are counted from 0000-03-01 in eras of 400 years, 146097 days each. Starting years in
  // March puts the leap day last. For 1970-01-01 the shifted count is 719468, giving era 4 and day
  // 135080 of that era.
  const unsigned era = shifted / 146097;
  const unsigned dayOfEra = shifted - era * 146097;
  // Takes out the leap days before dividing by 365. For day 135080 this is (135080 - 92 + 3 - 0) /
  // 365 = 369.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are numbered from March as 0, and five of them from there span 153 days. Day 306 of the
  // year gives 1532 / 153 = 10, which is January, and the day below becomes 306 - 306 + 1 = 1.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February belong to the March-based year before, so they add one: 369 + 1600 + 1 =
  // 1970.
  const unsigned year = yearOfEra + era * 400 + (month <= 2);
  if (year > 9999) return 0;  // RFC 3339 has four digits of year
  // "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ"
  char* at = writePair(out, year / 100);
  at = writePair(at, year % 100);
  *at++ = '-';
  at = writePair(at, month);
  *at++ = '-';
  at = writePair(at, day);
  *at++ = 'T';
  at = writePair(at, inDay / 3600);
  *at++ = ':';
  at = writePair(at, inDay / 60 % 60);
  *at++ = ':';
  at = writePair(at, inDay % 60);
  *at++ = '.';
  *at++ = static_cast<char>('0' + fraction / 100000000);
  // Nine digits are an odd number, so the first goes out alone and the other eight as pairs:
  // 123456789 becomes 1, 23, 45, 67, 89.
  const unsigned rest = fraction % 100000000;
  at = writePair(at, rest / 1000000);
  at = writePair(at, rest / 10000 % 100);
  at = writePair(at, rest / 100 % 100);
  at = writePair(at, rest % 100);
  *at++ = 'Z';
  return static_cast<std::size_t>(at - out);
}

// Leaves header and field at their defaults; callers that know the name or the record field fill
// them in afterwards.
Result refusal(Attribute attribute, Problem problem, std::size_t offset, unsigned char byte) {
  Result result;
  result.attribute = attribute;
  result.problem = problem;
  result.offset = offset;
  result.byte = byte;
  return result;
}

void keepHeader(Result& result, const char* name, std::size_t size) {
  // Bounds how much of a name from the input is copied into the result; describe() takes a text of
  // the full kept size as possibly cut.
  result.header.assign(name, size < kHeaderKept ? size : kHeaderKept);
}

// The same starting state that finish() restores, so one builder can read event after event.
EventBuilder::EventBuilder() : record_(emptyRecord()) {}

// Attributes of the table have a bit each, while extensions share Other and have to be searched by
// name; the name is not looked at otherwise. take() stores a value without asking this, so a
// caller that wants to catch repeats must ask before it.
bool EventBuilder::given(Attribute attribute, const char* name,
                         std::size_t nameSize) const noexcept {
  if (attribute != Attribute::Other) return (given_ & bit(attribute)) != 0;
  for (const OtherAttribute& other : context_.others)
    if (other.name.size() == nameSize && std::memcmp(other.name.data(), name, nameSize) == 0)
      return true;
  return false;
}

void EventBuilder::refuse(const Result& result) {
  // Keeps the first refusal and drops later ones. take() returns its refusals without recording
  // them, so finish() learns of one only if the caller passes it here.
  if (first_.ok()) first_ = result;
}

// Checks one value and stores it in the record or the context. An attribute is marked as given
// only after its value is stored or accepted, so a refused one does not count as present. The
// caller sets utf8Known when the value has already passed the UTF-8 check.
Result EventBuilder::take(Attribute attribute, const char* name, std::size_t nameSize,
                          const char* value, std::size_t size, bool utf8Known) {
  if (!utf8Known) {
    const Fault utf8 = checkUtf8(value, size);
    if (!utf8.ok) return refusal(attribute, Problem::BadUtf8, utf8.offset, utf8.byte);
  }
  Result result;
  const RecordField field = fieldOf(attribute);
  switch (attribute) {
    case Attribute::SpecVersion:
      // The size is compared first, so memcmp does not read past a shorter value.
      if (size != 3 || std::memcmp(value, "1.0", 3) != 0)
        return refusal(attribute, Problem::BadSpecVersion);
      break;
    case Attribute::Id:
    case Attribute::SessionId:
    case Attribute::RelatedToMessage: {
      // Canonical text is stored as it is (checked once, here); any other goes through setField,
      // which checks the form as validateIdentifier does and says where it departs from it. Only
      // the empty text, which setField reads as no related message, is refused here.
      if (attribute != Attribute::RelatedToMessage && size == 36 && isCanonicalText(value)) {
        UUId id(std::string(value, size));
        if (attribute == Attribute::Id)
          record_.setMessageId(std::move(id));
        else
          record_.setSessionId(std::move(id));
        given_ |= bit(attribute);
        result.attribute = attribute;
        return result;
      }
      // A refusal carries the field's own ValidationResult, from which describe() takes the detail
      // of where the form departs.
      result.field = size == 0 ? ValidationResult{field, CommonMessageProperties::EmptyValue, 0, 0}
                               : setField(record_, field, value, size);
      if (!result.field.ok()) {
        result.attribute = attribute;
        result.problem = Problem::NotIdentifier;
        return result;
      }
      given_ |= bit(attribute);
      result.attribute = attribute;
      return result;
    }
    case Attribute::Priority:
    case Attribute::DeliveryMode: {
      // Checked ahead of setField() so that a malformed number is reported as BadInteger with its
      // byte; whatever setField() still refuses comes back as BadField.
      const Fault integer = checkInteger(value, size);
      if (!integer.ok) return refusal(attribute, Problem::BadInteger, integer.offset, integer.byte);
      break;
    }
    case Attribute::Type:
      // An empty type counts as missing, in line with checkForWriting(), which refuses to write
      // one.
      if (size == 0) return refusal(attribute, Problem::Missing);
      break;
    case Attribute::TargetTopic:
    case Attribute::ReplyTopic:
    case Attribute::UserId:
      break;  // any text: validate() and validateStrict() judge the record
    case Attribute::Source: {
      // Checked before the assignment, so a refused value leaves the context as it was.
      const Fault uri = checkUriReference(value, size);
      if (!uri.ok) return refusal(attribute, Problem::BadUri, uri.offset, uri.byte);
      context_.source.assign(value, size);
      break;
    }
    case Attribute::DataContentType:
      context_.dataContentType.assign(value, size);
      break;
    case Attribute::Time: {
      const Fault time = checkTime(value, size);
      if (!time.ok) return refusal(attribute, Problem::BadTime, time.offset, time.byte);
      context_.time.assign(value, size);
      break;
    }
    // Returns before the bit is set, because given() finds extensions in this list. The name is
    // stored unchecked: its form is attributeFromName()'s business.
    case Attribute::Other: {
      OtherAttribute other;
      other.name.assign(name, nameSize);
      other.value.assign(value, size);
      context_.others.push_back(std::move(other));
      return result;
    }
    default:
      // None and Data arrive here, as the payload is not stored through this method.
      return refusal(attribute, Problem::BadName);
  }
  // SpecVersion, Source, DataContentType and Time have no record field and have been dealt with in
  // the switch.
  if (field != RecordField::None) {
    const ValidationResult stored = setField(record_, field, value, size);
    if (!stored.ok()) {
      result = refusal(attribute, Problem::BadField);
      result.field = stored;
      return result;
    }
  }
  given_ |= bit(attribute);
  result.attribute = attribute;
  return result;
}

// Hands over the event if nothing was refused and every required attribute was given; otherwise
// the caller's record and context stay untouched. A recorded refusal outranks a missing attribute,
// which may be merely its consequence. The builder is reset in both cases.
Result EventBuilder::finish(CommonMessageProperties& record, EventContext& context) noexcept {
  Result result;
  if (!first_.ok()) {
    result = std::move(first_);
  } else {
    for (const Attribute required : kRequired) {
      if ((given_ & bit(required)) == 0) {
        result = refusal(required, Problem::Missing);
        break;
      }
    }
  }
  if (result.ok()) {
    record = std::move(record_);
    context = std::move(context_);
  }
  // Needed after success as well, since the moved-from members are left in an unspecified state.
  record_ = emptyRecord();
  context_ = EventContext();
  first_ = Result();
  given_ = 0;
  return result;
}

}  // namespace detail
}  // namespace cloudevents
}  // namespace quillnote

namespace quillnote {
namespace cloudevents {
namespace detail {
namespace {

// The UTF-8 check has to run first, because checkNoControls() reads two-byte sequences on the
// assumption that they are valid.
Result textRefusal(Attribute attribute, const std::string& text, bool refusesControls) {
  const Fault utf8 = checkUtf8(text.data(), text.size());
  if (!utf8.ok) return refusal(attribute, Problem::BadUtf8, utf8.offset, utf8.byte);
  if (refusesControls) {
    const Fault control = checkNoControls(text.data(), text.size());
    if (!control.ok) return refusal(attribute, Problem::NotCarried, control.offset, control.byte);
  }
  return {};
}

Result identifierRefusal(Attribute attribute, RecordField field, const std::string& text) {
  const CommonMessageProperties::ErrorCode code = identifierCode(text.data(), text.size());
  if (code == CommonMessageProperties::NoError) return {};
  // setField's reading gives the offset where the text departs from the canonical form.
  CommonMessageProperties scratch = emptyRecord();
  // Run on a scratch record, for its diagnosis alone; a valid identifier has returned before this
  // cost arises.
  const ValidationResult read = setField(scratch, field, text.data(), text.size());
  Result result = refusal(attribute, Problem::NotIdentifier);
  // setField() can accept what identifierCode() refuses, such as an empty related identifier,
  // which it reads as no related message. The error code is then reported at offset 0.
  result.field = read.ok() ? ValidationResult{field, code, 0, 0} : read;
  return result;
}

}  // namespace

// Stops at the first problem: identifier, source, type, the free texts, session, related message,
// then the extensions in their order. refusesControls adds the check for control characters, and
// json decides which extension names collide with the format's own members.
Result checkForWriting(const CommonMessageProperties& record, const EventContext& context,
                       bool refusesControls, bool json) {
  Result result =
      identifierRefusal(Attribute::Id, RecordField::MessageId, record.getMessageId().getValue());
  if (!result.ok()) return result;
  const Fault uri = checkUriReference(context.source.data(), context.source.size());
  // checkUriReference() refuses the empty text too; testing for it first makes the problem Missing
  // instead of BadUri.
  if (context.source.empty()) return refusal(Attribute::Source, Problem::Missing);
  if (!uri.ok) return refusal(Attribute::Source, Problem::BadUri, uri.offset, uri.byte);
  if (record.getMessageType().empty()) return refusal(Attribute::Type, Problem::Missing);
  const struct {
    Attribute attribute;
    const std::string& text;
  } texts[] = {{Attribute::Type, record.getMessageType()},
               {Attribute::DataContentType, context.dataContentType},
               {Attribute::TargetTopic, record.getTargetTopic()},
               {Attribute::ReplyTopic, record.getReplyTopic()},
               {Attribute::UserId, record.getUserId()}};
  for (const auto& text : texts) {
    result = textRefusal(text.attribute, text.text, refusesControls);
    if (!result.ok()) {
      // Names the record field the text came from; for DataContentType, which the record does not
      // carry, it is None.
      result.field.field = fieldOf(text.attribute);
      return result;
    }
  }
  result = identifierRefusal(Attribute::SessionId, RecordField::SessionId,
                             record.getSessionId().getValue());
  if (!result.ok()) return result;
  if (record.getRelatedToMessage()) {
    result = identifierRefusal(Attribute::RelatedToMessage, RecordField::RelatedToMessage,
                               record.getRelatedToMessage()->getMessageId().getValue());
    if (!result.ok()) return result;
  }
  for (std::size_t i = 0; i < context.others.size(); ++i) {
    const OtherAttribute& other = context.others[i];
    const Attribute named = attributeFromName(other.name.data(), other.name.size(), json);
    // Just a name outside the table and within the length limit may pass. One of the table's own
    // names, such as type, is Repeated since the event already has that attribute; a badly formed
    // or overlong name is BadName, and if overlong its length travels in the offset.
    if (named != Attribute::Other || other.name.size() > kLongestName) {
      result = refusal(Attribute::Other,
                       named == Attribute::None || named == Attribute::Other ? Problem::BadName
                                                                             : Problem::Repeated,
                       other.name.size() > kLongestName ? other.name.size() : 0);
      keepHeader(result, other.name.data(), other.name.size());
      return result;
    }
    // Compares with the earlier entries only, so each pair is tested once and the later of two
    // equal names is the one reported.
    for (std::size_t j = 0; j < i; ++j) {
      if (context.others[j].name == other.name) {
        result = refusal(Attribute::Other, Problem::Repeated);
        keepHeader(result, other.name.data(), other.name.size());
        return result;
      }
    }
    // An extension with an empty value cannot be carried. The test of result.ok() on the next line
    // keeps the text check from overwriting this refusal with a pass.
    if (other.value.empty()) result = refusal(Attribute::Other, Problem::NotCarried);
    if (result.ok()) result = textRefusal(Attribute::Other, other.value, refusesControls);
    if (!result.ok()) {
      keepHeader(result, other.name.data(), other.name.size());
      return result;
    }
  }
  return {};
}

}  // namespace detail
}  // namespace cloudevents
}  // namespace quillnote
