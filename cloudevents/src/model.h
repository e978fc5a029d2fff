// The event model that every binding and the JSON format share: attribute names, the checks of
// CloudEvents' types (names, Integer, Timestamp, URI-reference, UTF-8), the time written from an
// identifier, and EventBuilder, which assembles a record and its context from attributes that
// arrive one by one. The bindings (binding.h) know names, prefixes and value forms; this knows
// nothing of transports. Private to the CloudEvents library.
#ifndef QUILLNOTE_CLOUDEVENTS_MODEL_H
#define QUILLNOTE_CLOUDEVENTS_MODEL_H

#include <quillnote/cloudevents.h>
#include <quillnote/fields.h>
#include <quillnote/uuid.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillnote {
namespace cloudevents {
namespace detail {

// The longest attribute name written (the one CloudEvents asks producers to keep to).
constexpr std::size_t kLongestName = 20;
// The most bytes of a header's name that a Result keeps.
constexpr std::size_t kHeaderKept = 256;
// Room for the time an identifier gives: "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ".
constexpr std::size_t kTimeRoom = 32;

// One owner for the names: attributeName, attributeFromName, the walk and the bindings read this
// table, in the numbering of Attribute (inline, so that the walk reads a name without a call).
struct NameEntry {
  const char* name;
  std::size_t size;
};
template <std::size_t N>
constexpr NameEntry nameEntry(const char (&text)[N]) {
  return {text, N - 1};
}
inline constexpr NameEntry kNames[] = {
    nameEntry(""),
    nameEntry("specversion"),
    nameEntry("id"),
    nameEntry("source"),
    nameEntry("type"),
    nameEntry("datacontenttype"),
    nameEntry("time"),
    nameEntry("targettopic"),
    nameEntry("replytopic"),
    nameEntry("priority"),
    nameEntry("relatedtomessage"),
    nameEntry("sessionid"),
    nameEntry("userid"),
    nameEntry("deliverymode"),
    nameEntry(""),
    nameEntry("data"),
};

// Where a check found its first fault: ok, or the offset and the byte there (0 past the end).
struct Fault {
  bool ok;
  std::size_t offset;
  unsigned char byte;
};

inline Fault passed() { return {true, 0, 0}; }
inline Fault faultAt(const char* data, std::size_t size, std::size_t offset) {
  const unsigned char byte = offset < size ? static_cast<unsigned char>(data[offset]) : 0;
  return {false, offset, byte};
}

// Whether the 36 bytes at `data` are an identifier's canonical text (lowercase hexadecimal
// digits, hyphens at 8, 13, 18 and 23): eight bytes at a time, a few dozen instructions where the
// byte-by-byte check takes some 360. Reads exactly the 36 bytes.
bool isCanonicalText(const char* data) noexcept;
// validateIdentifier's verdict: canonical text of 36 bytes by isCanonicalText, every other text
// (the null identifier's, a refusal to explain) by validateIdentifier itself.
CommonMessageProperties::ErrorCode identifierCode(const char* data, std::size_t size) noexcept;

// Whether the bytes are a CloudEvents attribute name: a-z and 0-9, at least one.
bool isAttributeName(const char* data, std::size_t size) noexcept;
// The attribute whose name is exactly the bytes (Other for any other valid name, None for an
// invalid one). `json` adds "data" (Data) and "data_base64" (Data) as the format's members.
Attribute attributeFromName(const char* data, std::size_t size, bool json = false) noexcept;
// The attribute of the table (specversion to deliverymode, and data) whose name is the bytes,
// in any case when `foldsCase`; None for every other text. By the length and the first bytes,
// then one comparison eight bytes at a time: the names are letters only, so a byte matches a
// name's letter in any case exactly when it equals the letter with bit 0x20 set.
Attribute tableAttribute(const char* data, std::size_t size, bool foldsCase) noexcept;
// attributeName's length.
std::size_t attributeNameSize(Attribute attribute) noexcept;

Fault checkUtf8(const char* data, std::size_t size) noexcept;
// MQTT's refusal: C0 controls, 0x7F and the C1 controls (U+0080 to U+009F) of UTF-8 text.
Fault checkNoControls(const char* data, std::size_t size) noexcept;
Fault checkInteger(const char* data, std::size_t size) noexcept;
Fault checkTime(const char* data, std::size_t size) noexcept;
Fault checkUriReference(const char* data, std::size_t size) noexcept;

// Writes the identifier's creation time in RFC 3339 (UTC, nanoseconds) into `out` (kTimeRoom
// bytes) and returns its length; 0 when the identifier has no time. The time is creationTime's,
// read from the text's digits directly (48 bits of milliseconds, 12 of 1/4096 ms), and written
// from a table of digit pairs without a division chain.
std::size_t writeTime(const UUId& id, char* out) noexcept;
// writeTime for 36 bytes that isCanonicalText has passed.
std::size_t writeCanonicalTime(const char* text, char* out) noexcept;

// What writing needs of an event, checked before anything is written: a source that is a
// non-empty URI-reference, a message type, identifiers in canonical form, UTF-8 texts (without
// control characters when `refusesControls`), valid and unreserved names in `others` (at most
// 20 characters, none twice, no empty value). `json` reserves "data" too.
Result checkForWriting(const CommonMessageProperties& record, const EventContext& context,
                       bool refusesControls, bool json);

// The event's attributes in the order every binding and the format write them, bare (no
// prefix, values as they are): `give(Attribute, name, nameSize, value, size)` for specversion,
// id, source, type, datacontenttype and time when there are any, the record's other fields in
// forEachField's order (empty texts and no related message left out), then `context.others`.
// For a record checkForWriting has passed; allocates nothing of its own.
template <class Give>
void walkEvent(const CommonMessageProperties& record, const EventContext& context, Give&& give) {
  const auto named = [&give](Attribute attribute, const char* value, std::size_t size) {
    const NameEntry& spelled = kNames[static_cast<int>(attribute)];
    give(attribute, spelled.name, spelled.size, value, size);
  };
  named(Attribute::SpecVersion, "1.0", 3);
  const std::string& id = record.getMessageId().getValue();
  named(Attribute::Id, id.data(), id.size());
  named(Attribute::Source, context.source.data(), context.source.size());
  named(Attribute::Type, record.getMessageType().data(), record.getMessageType().size());
  if (!context.dataContentType.empty())
    named(Attribute::DataContentType, context.dataContentType.data(),
          context.dataContentType.size());
  char time[kTimeRoom];
  // checkForWriting took the identifier: 36 bytes are canonical text, any other the null text.
  const std::size_t timeSize = id.size() == 36 ? writeCanonicalTime(id.data(), time) : 0;
  if (timeSize > 0) named(Attribute::Time, time, timeSize);
  forEachField(record, [&named](RecordField field, const char* data, std::size_t size) {
    if (field == RecordField::MessageId || field == RecordField::MessageType || size == 0) return;
    named(attributeOf(field), data, size);
  });
  for (const OtherAttribute& other : context.others)
    give(Attribute::Other, other.name.data(), other.name.size(), other.value.data(),
         other.value.size());
}

Result refusal(Attribute attribute, Problem problem, std::size_t offset = 0,
               unsigned char byte = 0);
// The header's name kept in a refusal: at most kHeaderKept bytes of it.
void keepHeader(Result& result, const char* name, std::size_t size);

// Assembles an event from its attributes, each given once with its value decoded: the
// reading half of the mapping that binary mode and the JSON format share. The first refusal is
// kept; finish() moves the event out. One thread at a time; std::bad_alloc only, the builder then
// as it was.
class EventBuilder {
 public:
  EventBuilder();

  // Takes one attribute. `name` is the attribute's name (needed for Other); the refusal names
  // neither header: the caller adds it. `value` is UTF-8-checked here unless the caller has
  // judged it already (`utf8Known`: printable ASCII, or a parser that checked its strings).
  Result take(Attribute attribute, const char* name, std::size_t nameSize, const char* value,
              std::size_t size, bool utf8Known = false);
  // Whether the attribute came already (for Other, one of that name).
  bool given(Attribute attribute, const char* name, std::size_t nameSize) const noexcept;
  // Notes the first refusal a caller found itself.
  void refuse(const Result& result);
  bool refused() const noexcept { return !first_.ok(); }
  const std::string& dataContentType() const noexcept { return context_.dataContentType; }

  // The first refusal, else the first required attribute missing, else the event moved out.
  // Empties the builder in every case.
  Result finish(CommonMessageProperties& record, EventContext& context) noexcept;

 private:
  CommonMessageProperties record_;
  EventContext context_;
  Result first_;
  std::uint32_t given_{0};  // bit n: the attribute numbered n came
};

}  // namespace detail
}  // namespace cloudevents
}  // namespace quillnote

#endif  // QUILLNOTE_CLOUDEVENTS_MODEL_H
