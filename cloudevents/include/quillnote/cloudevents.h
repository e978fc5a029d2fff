/// @file
/// A record as a CloudEvent (version 1.0) and back: binary content mode for the HTTP, NATS,
/// Kafka and MQTT 5 bindings, and the JSON event format (structured content mode, single and
/// batched). The mapping, one attribute per record field, is the table in docs/WIRE.md.
///
/// @code
/// std::multimap<std::string, std::string> headers;  // what an HTTP message carries
/// quillnote::cloudevents::EventContext context;
/// context.source = "/orders/eu-1";
/// quillnote::cloudevents::Result written = quillnote::cloudevents::forEachAttribute(
///     record, context, quillnote::cloudevents::Binding::Http,
///     [&](quillnote::cloudevents::Attribute, const char* name, std::size_t nameSize,
///         const char* value, std::size_t valueSize) {
///       headers.emplace(std::string(name, nameSize), std::string(value, valueSize));
///     });
///
/// quillnote::cloudevents::BinaryReader reader(quillnote::cloudevents::Binding::Http,
///                                             quillnote::cloudevents::ValueForm::Decoded);
/// for (const auto& h : headers)  // cpp-httplib has decoded them already
///   reader.add(h.first.data(), h.first.size(), h.second.data(), h.second.size());
/// CommonMessageProperties received = quillnote::emptyRecord();
/// quillnote::cloudevents::Result read = reader.finish(received, context);
/// if (!read.ok()) std::clog << quillnote::cloudevents::describe(read) << '\n';
/// @endcode
///
/// The mapping: `specversion` "1.0"; `id` the message identifier; `type` the message type;
/// `source` and `datacontenttype` from the caller's EventContext (not stored in the record);
/// `time` the identifier's creation time when it has the time-ordered layout; the other seven
/// fields as the extension attributes `targettopic`, `replytopic`, `priority` (Integer),
/// `relatedtomessage` (an identifier), `sessionid`, `userid` and `deliverymode` (Integer). An
/// empty text is left out, as the header-safe form of the fields leaves it out; every other
/// attribute (`subject`, `dataschema`, extensions) is handed to and from the caller in
/// EventContext::others.
///
/// Ownership: nothing here keeps a pointer to what it is given; results and contexts are plain
/// values. Threads: the functions may run on any thread on records and contexts no other thread
/// changes; a BinaryReader is used by one thread at a time. Failure: every refusal is a Result
/// naming the attribute (and the header or member as it arrived); only std::bad_alloc is thrown,
/// and then the output is as it was.
#ifndef QUILLNOTE_CLOUDEVENTS_H
#define QUILLNOTE_CLOUDEVENTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <quillnote/cloudevents_export.h>
#include <quillnote/fields.h>
#include <quillnote/properties.h>
#include <quillnote/validation.h>

namespace quillnote {
namespace cloudevents {

/// The protocol binding of binary content mode: where each attribute goes and in what form.
enum class Binding : std::int32_t {
  /// Headers `ce-<name>`, values percent-encoded (HTTP binding 3.1.3.2); `datacontenttype` is
  /// the `Content-Type` header. Header names are matched case-insensitively on reading.
  Http = 0,
  /// Headers `ce-<name>`, values percent-encoded as for Http; `datacontenttype` is
  /// `ce-datacontenttype` (NATS headers have no content type of their own).
  Nats = 1,
  /// Headers `ce_<name>`, values as UTF-8 text; `datacontenttype` is the `content-type` header.
  Kafka = 2,
  /// User properties under the bare attribute names, values as UTF-8 text; `datacontenttype` is
  /// the PUBLISH packet's Content Type property and, as the CloudEvents SDKs write it, also the
  /// `datacontenttype` user property (the JavaScript SDK reads it only there). Control characters
  /// (U+0000 to U+001F, U+007F
  /// to U+009F) are refused on writing: brokers close the connection of a client that sends one.
  Mqtt = 3
};

/// How the values of a percent-encoded binding (Http, Nats) reach a BinaryReader.
enum class ValueForm : std::int32_t {
  /// As on the wire: a quoted value is unquoted (RFC 7230 3.2.6, backslash escapes included),
  /// then one round of percent-decoding is done, then the result is checked as UTF-8.
  Wire = 0,
  /// Already decoded by the HTTP or NATS stack (as cpp-httplib decodes every header value):
  /// taken as they are, then checked as UTF-8. For Kafka and Mqtt both forms are the same.
  Decoded = 1
};

/// An attribute of an event: what a visitor is given and what a Result names. The numbers are
/// fixed.
enum class Attribute : std::int32_t {
  None = 0,               ///< no attribute: nothing failed, or a header that is no attribute
  SpecVersion = 1,        ///< `specversion`, always "1.0"
  Id = 2,                 ///< `id`: the message identifier
  Source = 3,             ///< `source`: EventContext::source
  Type = 4,               ///< `type`: the message type
  DataContentType = 5,    ///< `datacontenttype`: EventContext::dataContentType
  Time = 6,               ///< `time`: the identifier's creation time
  TargetTopic = 7,        ///< `targettopic`
  ReplyTopic = 8,         ///< `replytopic`
  Priority = 9,           ///< `priority`, an Integer
  RelatedToMessage = 10,  ///< `relatedtomessage`: the related message's identifier
  SessionId = 11,         ///< `sessionid`
  UserId = 12,            ///< `userid`
  DeliveryMode = 13,      ///< `deliverymode`, an Integer
  Other = 14,             ///< any other attribute: one of EventContext::others
  Data = 15               ///< the JSON format's `data` or `data_base64` member
};

/// The attribute's name: "specversion", "id", "source", "type", "datacontenttype", "time",
/// "targettopic", "replytopic", "priority", "relatedtomessage", "sessionid", "userid",
/// "deliverymode", "data" for Data; "" for None, Other and a number that is no attribute.
/// Static text, never null.
QUILLNOTE_CLOUDEVENTS_EXPORT const char* attributeName(Attribute attribute) noexcept;

/// The attribute a record field travels as: MessageId is Id, MessageType is Type, the other
/// seven their extension attribute; None for None and for a number that is no field.
QUILLNOTE_CLOUDEVENTS_EXPORT Attribute attributeOf(RecordField field) noexcept;

/// One attribute the record does not carry: its name (lower case, as on the wire without a
/// prefix) and its value in the CloudEvents canonical string form (JSON booleans and numbers as
/// their text).
struct OtherAttribute {
  std::string name;   ///< a-z and 0-9 only
  std::string value;  ///< UTF-8
};

/// What an event carries beyond its record.
struct EventContext {
  /// `source`: a non-empty URI-reference. Required on writing; handed back on reading.
  std::string source;
  /// `datacontenttype`, such as "application/json"; empty for none (then left out).
  std::string dataContentType;
  /// `time` as it arrived (RFC 3339), empty when none came. Ignored on writing: the time written
  /// is the identifier's creation time.
  std::string time;
  /// Every other attribute, in the order written or received. On writing each name must be a
  /// valid attribute name that is none of the attributes above.
  std::vector<OtherAttribute> others;
};

/// Why an event, or an attribute of it, was refused.
enum class Problem : std::int32_t {
  None = 0,            ///< nothing was refused
  Missing = 1,         ///< a required attribute never came (or is empty on writing)
  Repeated = 2,        ///< the attribute came twice (names that differ only in case included)
  BadName = 3,         ///< the name is no attribute name (a-z and 0-9 only, not empty)
  BadSpecVersion = 4,  ///< `specversion` other than "1.0"
  NotIdentifier =
      5,            ///< `id`, `sessionid` or `relatedtomessage` not an identifier in canonical form
  BadEncoding = 6,  ///< a '%' without two hexadecimal digits, an unclosed quote, a control byte
  BadUtf8 = 7,      ///< the value (after decoding) is not valid UTF-8; offset: its first bad byte
  BadInteger =
      8,        ///< not a CloudEvents Integer (optional '-', digits without leading zeros, 32 bits)
  BadTime = 9,  ///< `time` is not an RFC 3339 timestamp
  BadUri = 10,  ///< `source` is not a URI-reference
  NotCarried = 11,  ///< writing: the binding cannot carry the value exactly (offset, byte)
  BadField = 12,    ///< the record refused the value: see Result::field
  BadJson = 13,     ///< structured mode: not JSON, or not what the JSON event format allows
  BadType = 14      ///< structured mode: the member's JSON type is wrong for the attribute
};

/// The outcome of writing or reading an event: ok(), or the attribute refused and why.
struct Result {
  Attribute attribute = Attribute::None;  ///< the attribute refused, None when ok
  Problem problem = Problem::None;        ///< why
  /// For BadEncoding, BadUtf8, NotCarried, BadTime, BadUri and BadJson the offset of the first
  /// offending byte in the value as given (in the document for BadJson); 0 otherwise.
  std::size_t offset = 0;
  unsigned char byte = 0;  ///< the byte at the offset, where there is one
  /// For BadField: what the record's setField or check said (its field and code).
  ValidationResult field = {RecordField::None, CommonMessageProperties::NoError, 0, 0};
  /// The header, user property or JSON member as it arrived ("CE-Id"; at most its first 256
  /// bytes), empty when the refusal concerns no one header (a missing attribute, writing).
  std::string header;
  /// In a batch, the place of the event refused (from 0); 0 otherwise.
  std::size_t event = 0;

  /// True exactly when nothing was refused.
  bool ok() const { return problem == Problem::None; }
};

/// The result in one sentence for a person, without a final full stop: "the event is valid", or
/// the attribute ("attribute" for one of EventContext::others, "event" for a document that is no
/// event), the header or member as it arrived in brackets, then the reason, e.g.
/// `id ("CE-Id"): the attribute was given twice`, `priority ("ce-priority"): byte 0x78 ('x') at
/// offset 1 does not fit a CloudEvents Integer (a '-' and decimal digits, no leading zero)`,
/// `source: the required attribute is missing`, `specversion ("ce-specversion"): the version is
/// not 1.0`, `userid ("ce-userid"): byte 0x25 ('%') at offset 4 is not followed by two
/// hexadecimal digits`. Throws std::bad_alloc only.
QUILLNOTE_CLOUDEVENTS_EXPORT std::string describe(const Result& result);

/// @cond
namespace detail {
using AttributeVisit = void (*)(void* context, Attribute attribute, const char* name,
                                std::size_t nameSize, const char* value, std::size_t valueSize);
QUILLNOTE_CLOUDEVENTS_EXPORT Result visitAttributes(const CommonMessageProperties& record,
                                                    const EventContext& context, Binding binding,
                                                    AttributeVisit visit, void* visitor);
template <class Visitor>
void visitOne(void* visitor, Attribute attribute, const char* name, std::size_t nameSize,
              const char* value, std::size_t valueSize) {
  (*static_cast<Visitor*>(visitor))(attribute, name, nameSize, value, valueSize);
}
}  // namespace detail
/// @endcond

/// Binary content mode, writing: calls `visitor(Attribute attribute, const char* name,
/// std::size_t nameSize, const char* value, std::size_t valueSize)` once per attribute of the
/// event, the name as the binding spells it ("ce-id", "ce_id", "id"), the value in its form
/// (percent-encoded for Http and Nats). Order: specversion, id, source, type, datacontenttype,
/// time, then the record's other fields in forEachField's order, then `context.others`.
///
/// For Http the content type comes as "Content-Type", for Kafka as "content-type"; for Mqtt
/// twice: first with an empty name, for the PUBLISH packet's Content Type, then as the user
/// property "datacontenttype".
///
/// The whole event is checked before the first call, so a refused event has had no attribute
/// given out: the source missing or not a URI-reference, an empty message type (`type` is
/// required), an identifier (`id`, `sessionid`, `relatedtomessage`) not in canonical form, a
/// text that is not valid UTF-8, what the binding cannot carry (Mqtt: control characters), a
/// bad or reserved name in `others`. The Result names the attribute (and for a record field the
/// field, in Result::field).
///
/// The bytes are valid only during the call. Allocates nothing while every text is at most 255
/// bytes long (longer texts that need encoding get one heap block each, which may throw
/// std::bad_alloc and end the walk); raises only what `visitor` raises, which ends the walk.
template <class Visitor>
Result forEachAttribute(const CommonMessageProperties& record, const EventContext& context,
                        Binding binding, Visitor&& visitor) {
  using Target = typename std::remove_reference<Visitor>::type;
  return detail::visitAttributes(
      record, context, binding, &detail::visitOne<Target>,
      const_cast<void*>(static_cast<const volatile void*>(std::addressof(visitor))));
}

/// Binary content mode, reading: an event from the headers (or user properties) a binding
/// delivered, in any order: each pair is given to add(), then finish() hands the record and its
/// context over.
///
/// - A header outside the binding's attributes (for Http and Nats one not starting with `ce-`
///   in any case, for Kafka one not starting with `ce_`) is left alone: {None, None}.
/// - A name that is no attribute name after the prefix (Http and Nats: lower-cased first) is
///   BadName; one that came before (in any case) Repeated; `specversion` other than "1.0"
///   BadSpecVersion; an identifier that is not canonical NotIdentifier; an Integer that is not
///   one BadInteger; a `time` that is not RFC 3339 BadTime; a `source` that is not a non-empty
///   URI-reference BadUri; a value whose decoding fails BadEncoding or BadUtf8; a value the
///   record's setField refuses BadField.
/// - A refusal changes nothing; the first one is also what finish() gives.
/// - finish() refuses, as Missing, the first of specversion, id, source, type, sessionid,
///   priority and deliverymode that never came (the record needs the last three; a text
///   attribute that does not come is the empty text, no `relatedtomessage` no related message).
///
/// Every refusal names the attribute and the header as it arrived. Allocates only to store what
/// it keeps; add() throws std::bad_alloc only, the reader then as it was.
class QUILLNOTE_CLOUDEVENTS_EXPORT BinaryReader {
 public:
  /// A reader for `binding`, its values in `form` (which matters for Http and Nats only).
  explicit BinaryReader(Binding binding, ValueForm form = ValueForm::Wire);
  ~BinaryReader();

  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;

  /// Takes one header or user property, as it arrived. Reads only the two ranges given.
  Result add(const char* name, std::size_t nameSize, const char* value, std::size_t valueSize);
  /// Takes the binding's own content type where it is no header: MQTT's Content Type property
  /// (for Http and Kafka, add() takes the content-type header). Given beside a `datacontenttype`
  /// user property, the two must be equal.
  Result addContentType(const char* value, std::size_t size);

  /// Ends the event: the first refusal add() gave, else the first required attribute missing,
  /// else moves the record into `record` and the context into `context` and gives ok().
  /// `record` and `context` change only on success. The reader is then empty, ready for the
  /// next event. Never throws.
  Result finish(CommonMessageProperties& record, EventContext& context) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The payload of an event in structured content mode.
enum class DataForm : std::int32_t {
  None = 0,    ///< no payload: neither `data` nor `data_base64`
  Binary = 1,  ///< the caller's bytes, as `data_base64`
  Json = 2,    ///< a JSON text, as the `data` member's value
  Text = 3     ///< a string, as `data` (for a content type that is not JSON)
};

/// A whole event, for the JSON event format.
struct Event {
  CommonMessageProperties record = emptyRecord();  ///< the record
  EventContext context;                            ///< source, content type, time, others
  DataForm dataForm = DataForm::None;              ///< how `data` travels
  /// The payload: the bytes (Binary), a JSON text (Json: on reading, the member's value written
  /// compactly) or the string's UTF-8 (Text).
  std::string data;
};

/// Structured content mode, writing: the event as one JSON object of the JSON event format
/// (media type application/cloudevents+json), the attributes as binary mode gives them (Integer
/// attributes as JSON numbers), then the payload. Json data must be one valid JSON value. The
/// refusals are those of forEachAttribute (Mqtt's excepted), and on Data: BadJson for Json data
/// that is not JSON, BadUtf8 for Text that is not UTF-8, BadType for Text under a JSON content
/// type or none (a string `data` would then read back as a JSON value). On success `out` holds the
/// document; on a refusal it is unchanged.
QUILLNOTE_CLOUDEVENTS_EXPORT Result writeJson(const CommonMessageProperties& record,
                                              const EventContext& context, DataForm form,
                                              const char* data, std::size_t size, std::string& out);

/// writeJson for a whole event.
QUILLNOTE_CLOUDEVENTS_EXPORT Result writeJson(const Event& event, std::string& out);

/// Structured content mode, reading: one JSON object of the JSON event format into `out`.
/// Refuses what BinaryReader refuses, and: a document that is not one JSON object (BadJson, at
/// the offset the parser stopped), an attribute member of the wrong JSON type (BadType: strings
/// for string attributes, integral numbers for `priority` and `deliverymode`; an extension may be
/// a string, a number or a boolean), both `data` and `data_base64` (Repeated on Data), a
/// `data_base64` that is not Base64 (BadEncoding). A `null` member is an attribute not given.
/// `data` is Json when the content type is absent or JSON (`*/json`, `*/*+json`), else Text when
/// it is a string, else Json. `out` changes only on success.
QUILLNOTE_CLOUDEVENTS_EXPORT Result readJson(const char* text, std::size_t size, Event& out);

/// Batched content mode (application/cloudevents-batch+json): a JSON array of events, each as
/// writeJson writes it. The first refusal names its event's place in Result::event.
QUILLNOTE_CLOUDEVENTS_EXPORT Result writeJsonBatch(const std::vector<Event>& events,
                                                   std::string& out);

/// Batched content mode, reading: a JSON array (possibly empty) of events, each read as readJson
/// reads one. `out` changes only on success.
QUILLNOTE_CLOUDEVENTS_EXPORT Result readJsonBatch(const char* text, std::size_t size,
                                                  std::vector<Event>& out);

}  // namespace cloudevents
}  // namespace quillnote

#endif  // QUILLNOTE_CLOUDEVENTS_H
