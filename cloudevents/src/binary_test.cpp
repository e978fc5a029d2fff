// Binary content mode: the mapping written for every binding, random records back through every
// binding and value form, each refusal of writing and reading with its attribute and header
// named, and writing without allocating for texts of up to 255 bytes.
#include <gtest/gtest.h>

#include "test_events.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(QUILLNOTE_COUNTING_ALLOCATOR)
#include "counting_allocator.h"
#endif

namespace {

namespace ce = quillnote::cloudevents;
using ce::Attribute;
using ce::Binding;
using ce::Problem;
using ce::ValueForm;
using quillnote_ce_test::fieldsOf;
using quillnote_ce_test::fullContext;
using quillnote_ce_test::fullRecord;
using quillnote_ce_test::Header;
using quillnote_ce_test::kRandom;
using quillnote_ce_test::kRelated;
using quillnote_ce_test::kTimed;
using quillnote_ce_test::kTimedText;
using quillnote_ce_test::writeHeaders;

// One header as the tests expect it or hand it to a reader. An empty name stands for the content
// type property of an MQTT packet, which readHeaders passes to addContentType instead of add.
struct Pair {
  std::string name, value;
};

// The complete event in each binding, in the walk's order; Mqtt's content type has no name (the
// packet's property) and comes as a user property too.
std::vector<Pair> expectedHeaders(Binding binding) {
  // Only the Http and Nats rows percent-encode, so the same text is expected in two forms. In the
  // user below, the two bytes C3 AB become %C3%AB and the space becomes %20, while Kafka and Mqtt
  // carry the raw bytes.
  const bool encoded = binding == Binding::Http || binding == Binding::Nats;
  const std::string prefix = binding == Binding::Kafka  ? "ce_"
                             : binding == Binding::Mqtt ? ""
                                                        : "ce-";
  // Http and Kafka have a content type header of their own, without the prefix. The Nats row has
  // none, so there the attribute goes out under its prefixed name like the others.
  const std::string contentType = binding == Binding::Http    ? "Content-Type"
                                  : binding == Binding::Kafka ? "content-type"
                                  : binding == Binding::Nats  ? "ce-datacontenttype"
                                                              : "";
  // The order matters: the writing test compares position by position and picks out positions 4, 6
  // and 14 by number, so a pair added in the middle has to be followed up there.
  std::vector<Pair> headers = {
      {prefix + "specversion", "1.0"},
      {prefix + "id", kTimed},
      {prefix + "source", "/orders/eu-1"},
      {prefix + "type", "order.created"},
      {contentType, "application/json"},
      {prefix + "time", kTimedText},
      {prefix + "priority", "2"},
      {prefix + "replytopic", encoded ? "replies/client%2042" : "replies/client 42"},
      {prefix + "targettopic", "orders/eu"},
      {prefix + "relatedtomessage", kRelated},
      {prefix + "sessionid", kRandom},
      {prefix + "userid",
       encoded ? "Zo%C3%AB%20%C3%85ngstr%C3%B6m" : "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m"},
      {prefix + "deliverymode", "-3"},
      {prefix + "subject", encoded ? "order%207" : "order 7"},
      {prefix + "traceparent", "00-4bf9-00f0-01"}};
  // MQTT: the content type is also a user property, right after the packet's own.
  if (binding == Binding::Mqtt)
    headers.insert(headers.begin() + 5, {"datacontenttype", "application/json"});
  // 15 pairs for Http, Nats and Kafka, 16 for Mqtt.
  return headers;
}

const Binding kBindings[] = {Binding::Http, Binding::Nats, Binding::Kafka, Binding::Mqtt};

// Feeds the headers in the order given and returns only what finish says. The results of the
// single calls are dropped on purpose: a refused header is also noted in the reader's builder, so
// the refusal has to come out of finish, and the refusal tests depend on that.
ce::Result readHeaders(ce::BinaryReader& reader, const std::vector<Pair>& headers, Binding binding,
                       CommonMessageProperties& record, ce::EventContext& context) {
  for (const Pair& h : headers) {
    // The binding is checked as well as the name. With the other bindings an empty name goes to
    // add, which finds it shorter than the prefix and ignores it.
    if (binding == Binding::Mqtt && h.name.empty())
      reader.addContentType(h.value.data(), h.value.size());
    else
      reader.add(h.name.data(), h.name.size(), h.value.data(), h.value.size());
  }
  return reader.finish(record, context);
}

// Writes the full event once per binding and holds names, values and order against
// expectedHeaders, then checks which Attribute the visitor was told for a few positions.
TEST(CloudEventsBinary, EachBindingWritesTheMapping) {
  for (const Binding binding : kBindings) {
    SCOPED_TRACE(static_cast<int>(binding));
    std::vector<Header> headers;
    ASSERT_TRUE(writeHeaders(fullRecord(), fullContext(), binding, headers).ok());
    const std::vector<Pair> expected = expectedHeaders(binding);
    // Stops the test on a difference in count, since the loop below uses the expected positions to
    // index into the written headers.
    ASSERT_EQ(headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(headers[i].name, expected[i].name) << i;
      EXPECT_EQ(headers[i].value, expected[i].value) << i;
    }
    // Mqtt's extra user property sits at position 5 and moves what follows by one: priority from 6
    // to 7, traceparent from 14 to 15. For the other bindings the shift is 0 and position 4 is
    // simply checked twice.
    const std::size_t extra = binding == Binding::Mqtt ? 1 : 0;  // its second content type
    EXPECT_EQ(headers[4].attribute, Attribute::DataContentType);
    EXPECT_EQ(headers[4 + extra].attribute, Attribute::DataContentType);
    EXPECT_EQ(headers[6 + extra].attribute, Attribute::Priority);
    // The model has no name of its own for traceparent, so it is reported as Other and its name is
    // prefixed during the walk.
    EXPECT_EQ(headers[14 + extra].attribute, Attribute::Other);
  }
}

// What a sparse event writes: texts that were not set give no header at all, while the numbers
// priority and deliverymode are written although nothing here sets them.
TEST(CloudEventsBinary, EmptyTextsAndTheMissingTimeAreLeftOut) {
  CommonMessageProperties record = quillnote::emptyRecord();
  record.setMessageId(UUId(kRandom));  // no time in a random identifier
  // This identifier does carry a time, yet the list below has no ce_time: the time of a session is
  // not taken for the time of the event.
  record.setSessionId(UUId(kTimed));
  record.setMessageType("t");
  ce::EventContext context;
  context.source = "/s";
  std::vector<Header> headers;
  ASSERT_TRUE(writeHeaders(record, context, Binding::Kafka, headers).ok());
  std::vector<std::string> names;
  for (const Header& h : headers) names.push_back(h.name);
  // The same order as for a full event, with the left-out attributes simply missing.
  EXPECT_EQ(names, (std::vector<std::string>{"ce_specversion", "ce_id", "ce_source", "ce_type",
                                             "ce_priority", "ce_sessionid", "ce_deliverymode"}));
}

// Reads the hand-written mapping and not the writer's output, so a mistake made alike in writing
// and reading cannot cancel itself out. The reader gets no value form, and the percent-encoded
// Http and Nats values must still come back decoded.
TEST(CloudEventsBinary, TheMappingReadsBackInEveryBinding) {
  for (const Binding binding : kBindings) {
    SCOPED_TRACE(static_cast<int>(binding));
    ce::BinaryReader reader(binding);
    CommonMessageProperties record = quillnote::emptyRecord();
    ce::EventContext context;
    ASSERT_TRUE(readHeaders(reader, expectedHeaders(binding), binding, record, context).ok());
    EXPECT_EQ(fieldsOf(record), fieldsOf(fullRecord()));
    EXPECT_EQ(context.source, "/orders/eu-1");
    EXPECT_EQ(context.dataContentType, "application/json");
    EXPECT_EQ(context.time, kTimedText);
    // Just the two attributes outside the model land in others, in the order they came and without
    // the binding's prefix. The count is asserted first because both entries are indexed.
    ASSERT_EQ(context.others.size(), 2u);
    EXPECT_EQ(context.others[0].name, "subject");
    EXPECT_EQ(context.others[0].value, "order 7");
    EXPECT_EQ(context.others[1].name, "traceparent");
  }
}

// What an HTTP stack such as cpp-httplib hands over: every %XX decoded.
std::string stackDecoded(const std::string& value) {
  // Meant for values the writer has encoded: std::stoi throws when no hex digit follows a '%'.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // An escape needs two characters after the '%'. In "%41" the size is 3 and i is 0, so 2 < 3
    // holds and the result is "A"; a '%' closer to the end is copied as it stands.
    if (value[i] == '%' && i + 2 < value.size() + 0) {
      out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own step skips the '%'.
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Writes a random event and reads it back, 400 rounds for each of the 4 bindings and 2 value
// forms, which makes 3200 events. Writer and reader have to agree on whatever the generator comes
// up with.
TEST(CloudEventsBinary, RandomRecordsComeBackThroughEveryBindingAndForm) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be run again.
  std::mt19937 random(20270104);
  for (int round = 0; round < 400; ++round) {
    for (const Binding binding : kBindings) {
      for (const ValueForm form : {ValueForm::Wire, ValueForm::Decoded}) {
        SCOPED_TRACE(round);
        SCOPED_TRACE(static_cast<int>(binding));
        CommonMessageProperties sent;
        ce::EventContext context;
        // A new event for each binding and form. The generator is told about Mqtt because writing
        // refuses control characters there, which the other bindings carry in texts.
        quillnote_ce_test::randomEvent(random, binding == Binding::Mqtt, sent, context);
        std::vector<Header> headers;
        ce::Result written = writeHeaders(sent, context, binding, headers);
        ASSERT_TRUE(written.ok()) << ce::describe(written);
        ce::BinaryReader reader(binding, form);
        // With ValueForm::Decoded the reader takes values as they are, so the test has to play the
        // HTTP stack first. Kafka and Mqtt values were never encoded: decoding them would turn a
        // literal "%41" in a text into "A".
        const bool decodeFirst =
            form == ValueForm::Decoded && (binding == Binding::Http || binding == Binding::Nats);
        for (const Header& h : headers) {
          // Content-Type is written without percent-encoding, so it must not be decoded either.
          // Nats sends its content type as ce-datacontenttype, which is encoded like the rest and
          // is decoded here.
          const std::string value =
              decodeFirst && h.name != "Content-Type" ? stackDecoded(h.value) : h.value;
          // For Mqtt the content type arrives twice, first as the packet's property and then as a
          // user property. Both calls must succeed because the values are equal.
          ce::Result added =
              h.name.empty() ? reader.addContentType(value.data(), value.size())
                             : reader.add(h.name.data(), h.name.size(), value.data(), value.size());
          ASSERT_TRUE(added.ok()) << ce::describe(added);
        }
        CommonMessageProperties received = quillnote::emptyRecord();
        ce::EventContext back;
        ce::Result read = reader.finish(received, back);
        ASSERT_TRUE(read.ok()) << ce::describe(read);
        EXPECT_EQ(fieldsOf(received), fieldsOf(sent));
        EXPECT_EQ(back.source, context.source);
        EXPECT_EQ(back.dataContentType, context.dataContentType);
        ASSERT_EQ(back.others.size(), context.others.size());
        for (std::size_t i = 0; i < back.others.size(); ++i) {
          EXPECT_EQ(back.others[i].name, context.others[i].name);
          EXPECT_EQ(back.others[i].value, context.others[i].value);
        }
      }
    }
  }
}

// What a lenient HTTP reader has to take: names in mixed case, quoted values, lower-case hex
// digits and a raw space that the writer itself would have sent as %20.
TEST(CloudEventsBinary, HttpNamesInAnyCaseQuotedValuesAndStrayHeaders) {
  ce::BinaryReader reader(Binding::Http);
  // Host and X-Ce-Id do not start with the prefix and are passed over without an error. Were
  // X-Ce-Id taken for an attribute, it would clash with Ce-Id and fail the event.
  const std::vector<Pair> headers = {
      {"CE-SpecVersion", "1.0"},      {"Ce-Id", kTimed},
      {"ce-SOURCE", "\"/a\""},        {"ce-type", "\"order \\\"x\\\" %41\""},
      {"content-type", "text/plain"}, {"ce-sessionid", kRandom},
      {"ce-priority", "1"},           {"ce-deliverymode", "0"},
      {"ce-userid", "lower%c3%a9"},   {"Host", "example.com"},
      {"X-Ce-Id", "not ours"},        {"ce-TraceParent", "raw value"}};
  CommonMessageProperties record = quillnote::emptyRecord();
  ce::EventContext context;
  ce::Result read = readHeaders(reader, headers, Binding::Http, record, context);
  ASSERT_TRUE(read.ok()) << ce::describe(read);
  EXPECT_EQ(context.source, "/a");
  // Unquoting comes first and drops the outer quotes and the backslashes, which leaves order "x"
  // %41; one round of percent-decoding then turns %41 into A.
  EXPECT_EQ(record.getMessageType(), "order \"x\" A");
  EXPECT_EQ(record.getUserId(), "lower\xc3\xa9");
  EXPECT_EQ(context.dataContentType, "text/plain");
  ASSERT_EQ(context.others.size(), 1u);
  // An attribute outside the model is stored under its lower-cased name, whatever case the header
  // had.
  EXPECT_EQ(context.others[0].name, "traceparent");
  EXPECT_EQ(context.others[0].value, "raw value");
  // No ce-time was sent, and the reader does not fill the time in from the identifier, although
  // this one carries a time.
  EXPECT_TRUE(context.time.empty());
}

// The headers of a valid HTTP event, in wire form, with one replaced or added.
std::vector<Pair> httpEvent() {
  // Just the seven attributes an event cannot be read without; leaving out any one of them is a
  // "missing" case below. Each name starts with the three characters "ce-", which the tests cut
  // off to put another binding's prefix in front.
  return {{"ce-specversion", "1.0"}, {"ce-id", kTimed},         {"ce-source", "/s"},
          {"ce-type", "t"},          {"ce-sessionid", kRandom}, {"ce-priority", "1"},
          {"ce-deliverymode", "0"}};
}

// Each case changes a valid event in one respect, reads it, and checks the refusal, the untouched
// outputs and that the same reader works again afterwards.
TEST(CloudEventsBinary, EveryReadingRefusalNamesItsAttributeAndHeader) {
  struct Case {
    const char* what;
    Binding binding;
    std::vector<Pair> change;  // replaces the header of the same name, or is added
    // Spelled the HTTP way and translated to the case's binding, unlike the names in change, which
    // are used exactly as written.
    std::vector<std::string> drop;
    Attribute attribute;
    Problem problem;
    // The name as it was given to add, in its original case. It is empty for a missing attribute,
    // since no header can be blamed.
    std::string header;
  };
  // Some values pass one step and fail at the next. "%C0%A0" decodes well, but C0 A0 is an
  // overlong form of U+0020 and so no valid UTF-8. The quoted empty value unquotes to an empty
  // text, which is no identifier. "50%4" already fails in decoding, because only one character
  // follows the '%'.
  const std::vector<Case> cases = {
      {"missing id", Binding::Http, {}, {"ce-id"}, Attribute::Id, Problem::Missing, ""},
      {"missing source", Binding::Http, {}, {"ce-source"}, Attribute::Source, Problem::Missing, ""},
      {"missing specversion",
       Binding::Http,
       {},
       {"ce-specversion"},
       Attribute::SpecVersion,
       Problem::Missing,
       ""},
      {"missing type", Binding::Http, {}, {"ce-type"}, Attribute::Type, Problem::Missing, ""},
      {"missing session",
       Binding::Http,
       {},
       {"ce-sessionid"},
       Attribute::SessionId,
       Problem::Missing,
       ""},
      {"missing priority",
       Binding::Http,
       {},
       {"ce-priority"},
       Attribute::Priority,
       Problem::Missing,
       ""},
      {"missing delivery",
       Binding::Http,
       {},
       {"ce-deliverymode"},
       Attribute::DeliveryMode,
       Problem::Missing,
       ""},
      {"repeated",
       Binding::Http,
       {{"ce-type", "u"}, {"ce-type", "t"}},
       {},
       Attribute::Type,
       Problem::Repeated,
       "ce-type"},
      {"repeated in case",
       Binding::Http,
       {{"CE-Id", kTimed}},
       {},
       Attribute::Id,
       Problem::Repeated,
       "CE-Id"},
      {"repeated extension in case",
       Binding::Nats,
       {{"ce-abc", "1"}, {"CE-ABC", "1"}},
       {},
       Attribute::Other,
       Problem::Repeated,
       "CE-ABC"},
      {"bad name",
       Binding::Http,
       {{"ce-foo_bar", "1"}},
       {},
       Attribute::Other,
       Problem::BadName,
       "ce-foo_bar"},
      {"empty name", Binding::Http, {{"ce-", "1"}}, {}, Attribute::Other, Problem::BadName, "ce-"},
      {"upper-case Kafka name",
       Binding::Kafka,
       {{"ce_ID", kTimed}},
       {},
       Attribute::Other,
       Problem::BadName,
       "ce_ID"},
      {"bad MQTT name",
       Binding::Mqtt,
       {{"messageId", kTimed}},
       {},
       Attribute::Other,
       Problem::BadName,
       "messageId"},
      {"specversion 0.3",
       Binding::Http,
       {{"ce-specversion", "0.3"}},
       {},
       Attribute::SpecVersion,
       Problem::BadSpecVersion,
       "ce-specversion"},
      {"upper-case id",
       Binding::Http,
       {{"ce-id", "01A29FA3-0A44-731B-9777-5B3326C454F0"}},
       {},
       Attribute::Id,
       Problem::NotIdentifier,
       "ce-id"},
      {"short session",
       Binding::Http,
       {{"ce-sessionid", "abc"}},
       {},
       Attribute::SessionId,
       Problem::NotIdentifier,
       "ce-sessionid"},
      {"empty related",
       Binding::Http,
       {{"ce-relatedtomessage", "\"\""}},
       {},
       Attribute::RelatedToMessage,
       Problem::NotIdentifier,
       "ce-relatedtomessage"},
      {"priority +1",
       Binding::Http,
       {{"ce-priority", "+1"}},
       {},
       Attribute::Priority,
       Problem::BadInteger,
       "ce-priority"},
      {"priority 007",
       Binding::Kafka,
       {{"ce_priority", "007"}},
       {},
       Attribute::Priority,
       Problem::BadInteger,
       "ce_priority"},
      {"priority overlong",
       Binding::Http,
       {{"ce-priority", "99999999999"}},
       {},
       Attribute::Priority,
       Problem::BadInteger,
       "ce-priority"},
      {"bad time",
       Binding::Http,
       {{"ce-time", "yesterday"}},
       {},
       Attribute::Time,
       Problem::BadTime,
       "ce-time"},
      {"empty source",
       Binding::Http,
       {{"ce-source", ""}},
       {},
       Attribute::Source,
       Problem::BadUri,
       "ce-source"},
      {"bad escape",
       Binding::Http,
       {{"ce-userid", "50%4"}},
       {},
       Attribute::UserId,
       Problem::BadEncoding,
       "ce-userid"},
      {"unclosed quote",
       Binding::Http,
       {{"ce-userid", "\"abc"}},
       {},
       Attribute::UserId,
       Problem::BadEncoding,
       "ce-userid"},
      {"raw control",
       Binding::Nats,
       {{"ce-userid", "a\nb"}},
       {},
       Attribute::UserId,
       Problem::BadEncoding,
       "ce-userid"},
      {"overlong UTF-8",
       Binding::Http,
       {{"ce-userid", "%C0%A0"}},
       {},
       Attribute::UserId,
       Problem::BadUtf8,
       "ce-userid"},
      {"raw bad UTF-8",
       Binding::Kafka,
       {{"ce_userid", "a\xff"}},
       {},
       Attribute::UserId,
       Problem::BadUtf8,
       "ce_userid"},
      {"two content types",
       Binding::Http,
       {{"Content-Type", "a/b"}, {"ce-datacontenttype", "a/c"}},
       {},
       Attribute::DataContentType,
       Problem::Repeated,
       "ce-datacontenttype"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Pair> headers;
    const std::string prefix = c.binding == Binding::Kafka  ? "ce_"
                               : c.binding == Binding::Mqtt ? ""
                                                            : "ce-";
    for (Pair h : httpEvent()) {
      // "ce-id" becomes "ce_id" for Kafka and "id" for Mqtt.
      h.name = prefix + h.name.substr(3);
      bool dropped = false;
      for (const std::string& d : c.drop) dropped |= prefix + d.substr(3) == h.name;
      bool replaced = false;
      // The comparison is exact on purpose. "CE-Id" and "ce_ID" do not replace the event's own id,
      // so the first arrives as a second id under Http's case folding, and the second is a bad
      // name under Kafka, which does not fold.
      for (const Pair& change : c.change) replaced |= change.name == h.name;
      if (!dropped && !replaced) headers.push_back(h);
    }
    // The changes come last, so in a repeat across cases the valid header is already taken and the
    // changed one is refused and named.
    headers.insert(headers.end(), c.change.begin(), c.change.end());
    ce::BinaryReader reader(c.binding);
    CommonMessageProperties record = quillnote::emptyRecord();
    // Markers in both outputs: a refused event must not leave half of its values behind.
    record.setMessageType("unchanged");
    ce::EventContext context;
    context.source = "unchanged";
    const ce::Result read = readHeaders(reader, headers, c.binding, record, context);
    EXPECT_EQ(read.attribute, c.attribute) << ce::describe(read);
    EXPECT_EQ(read.problem, c.problem) << ce::describe(read);
    EXPECT_EQ(read.header, c.header);
    EXPECT_EQ(record.getMessageType(), "unchanged");
    EXPECT_EQ(context.source, "unchanged");
    // The reader is empty again: the valid event reads after the refused one.
    std::vector<Pair> valid = httpEvent();
    for (Pair& h : valid) h.name = prefix + h.name.substr(3);
    // Reads with the same reader. Had anything of the refused event stayed in it, these headers
    // would be refused as repeated or the old refusal would come back.
    const ce::Result again = readHeaders(reader, valid, c.binding, record, context);
    EXPECT_TRUE(again.ok()) << ce::describe(again);
  }
}

// The packet's property is given first and the user property datacontenttype, always "a/b", comes
// after it. Equal values count as one; different ones are a repeat.
TEST(CloudEventsBinary, MqttContentTypeMayComeTwiceOnlyAlike) {
  std::vector<Pair> headers = {
      {"specversion", "1.0"}, {"id", kTimed},    {"source", "/s"},      {"type", "t"},
      {"sessionid", kRandom}, {"priority", "1"}, {"deliverymode", "0"}, {"datacontenttype", "a/b"}};
  for (const char* property : {"a/b", "a/c"}) {
    SCOPED_TRACE(property);
    ce::BinaryReader reader(Binding::Mqtt);
    reader.addContentType(property, std::strlen(property));
    CommonMessageProperties record = quillnote::emptyRecord();
    ce::EventContext context;
    const ce::Result read = readHeaders(reader, headers, Binding::Mqtt, record, context);
    if (std::string(property) == "a/b") {
      EXPECT_TRUE(read.ok()) << ce::describe(read);
      EXPECT_EQ(context.dataContentType, "a/b");
    } else {
      EXPECT_EQ(read.problem, Problem::Repeated);
      // The refusal names whichever of the two came second. In the opposite order it would name
      // "Content Type", the reader's label for the property.
      EXPECT_EQ(read.header, "datacontenttype");
    }
  }
}

// Each case spoils one thing in the full event and expects the attribute, the problem and the byte
// offset, with no header given out.
TEST(CloudEventsBinary, EveryWritingRefusalNamesItsAttributeAndWritesNothing) {
  struct Case {
    const char* what;
    Binding binding;
    // A plain function pointer is enough, since none of the lambdas captures anything.
    void (*change)(CommonMessageProperties&, ce::EventContext&);
    Attribute attribute;
    Problem problem;
    // Where in the value or name the fault lies, counted in bytes from 0; it is 0 as well where
    // the whole value is at fault.
    std::size_t offset;
  };
  // The offset points at the first byte of the offending character. In "/a b" the space is byte 2.
  // In "ab\xc3" the lone lead byte is byte 2. U+0085 is the two bytes C2 85, so in "x\xc2\x85" the
  // offset is 1, where C2 stands.
  const Case cases[] = {
      {"no source", Binding::Http,
       [](CommonMessageProperties&, ce::EventContext& c) { c.source.clear(); }, Attribute::Source,
       Problem::Missing, 0},
      {"source with a space", Binding::Kafka,
       [](CommonMessageProperties&, ce::EventContext& c) { c.source = "/a b"; }, Attribute::Source,
       Problem::BadUri, 2},
      {"no type", Binding::Http,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setMessageType(""); }, Attribute::Type,
       Problem::Missing, 0},
      {"generated-looking id in capitals", Binding::Nats,
       [](CommonMessageProperties& r, ce::EventContext&) {
         // Capitals are refused and not lowered, since a reader refuses them too and the written
         // identifier has to come back unchanged.
         r.setMessageId(UUId("01A29FA3-0A44-731B-9777-5B3326C454F0"));
       },
       Attribute::Id, Problem::NotIdentifier, 0},
      {"empty session", Binding::Http,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setSessionId(UUId(std::string())); },
       Attribute::SessionId, Problem::NotIdentifier, 0},
      {"related of another form", Binding::Http,
       [](CommonMessageProperties& r, ce::EventContext&) {
         r.setRelatedToMessage(quillnote::placeholder(UUId("{x}")));
       },
       Attribute::RelatedToMessage, Problem::NotIdentifier, 0},
      {"user not UTF-8", Binding::Http,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setUserId("ab\xc3"); },
       Attribute::UserId, Problem::BadUtf8, 2},
      {"MQTT topic with DEL", Binding::Mqtt,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setTargetTopic("a/b\x7f"); },
       Attribute::TargetTopic, Problem::NotCarried, 3},
      {"MQTT type with LF", Binding::Mqtt,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setMessageType("a\nb"); },
       Attribute::Type, Problem::NotCarried, 1},
      {"MQTT user with C1", Binding::Mqtt,
       [](CommonMessageProperties& r, ce::EventContext&) { r.setUserId("x\xc2\x85"); },
       Attribute::UserId, Problem::NotCarried, 1},
      {"HTTP content type not ASCII", Binding::Http,
       [](CommonMessageProperties&, ce::EventContext& c) { c.dataContentType = "text/\xc3\xa9"; },
       Attribute::DataContentType, Problem::NotCarried, 5},
      {"extension with a bad name", Binding::Kafka,
       [](CommonMessageProperties&, ce::EventContext& c) {
         c.others.push_back({"Trace", "1"});
       },
       Attribute::Other, Problem::BadName, 0},
      {"extension name over 20", Binding::Kafka,
       [](CommonMessageProperties&, ce::EventContext& c) {
         // 21 letters, one over the limit of 20, and the offset is the length of the name.
         c.others.push_back({"abcdefghijklmnopqrstu", "1"});
       },
       Attribute::Other, Problem::BadName, 21},
      {"extension that is a core attribute", Binding::Kafka,
       [](CommonMessageProperties&, ce::EventContext& c) {
         // An attribute the model names must come from the record or the context's own fields, not
         // from others, where it would be written a second time.
         c.others.push_back({"priority", "1"});
       },
       Attribute::Other, Problem::Repeated, 0},
      {"extension twice", Binding::Kafka,
       [](CommonMessageProperties&, ce::EventContext& c) {
         // The full context already holds a subject, so this is the second one.
         c.others.push_back({"subject", "x"});
       },
       Attribute::Other, Problem::Repeated, 0},
      {"extension empty", Binding::Http,
       [](CommonMessageProperties&, ce::EventContext& c) {
         // An extension without a value is refused, whereas an empty text of the record is quietly
         // left out.
         c.others.push_back({"empty", ""});
       },
       Attribute::Other, Problem::NotCarried, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommonMessageProperties record = fullRecord();
    ce::EventContext context = fullContext();
    c.change(record, context);
    std::vector<Header> headers;
    const ce::Result written = writeHeaders(record, context, c.binding, headers);
    EXPECT_EQ(written.attribute, c.attribute) << ce::describe(written);
    EXPECT_EQ(written.problem, c.problem) << ce::describe(written);
    EXPECT_EQ(written.offset, c.offset);
    // All checks run before the walk starts, so a refusal late in the event, such as in its last
    // extension, still gives out nothing.
    EXPECT_TRUE(headers.empty());
  }
  // Control bytes are no fault where the binding carries them.
  CommonMessageProperties record = fullRecord();
  // Kafka sends DEL and LF as raw bytes and Http as percent escapes; only Mqtt refuses them.
  record.setTargetTopic("a/b\x7f\n");
  std::vector<Header> headers;
  EXPECT_TRUE(writeHeaders(record, fullContext(), Binding::Kafka, headers).ok());
  EXPECT_TRUE(writeHeaders(record, fullContext(), Binding::Http, headers).ok());
}

#if defined(QUILLNOTE_COUNTING_ALLOCATOR)
// Writes into a buffer reserved beforehand, so that only the library could allocate.
struct ByteSink {
  // A pointer, so that a copy of the sink still appends to the caller's reserved string.
  std::string* out;
  void operator()(Attribute, const char* name, std::size_t nameSize, const char* value,
                  std::size_t valueSize) const {
    out->append(name, nameSize);
    out->append(value, valueSize);
  }
};

long allocationsOfWriting(const CommonMessageProperties& record, const ce::EventContext& context,
                          Binding binding) {
  std::string out;
  // Reserved before counting starts. The test's five long texts grow to at most 3 * 255 = 765
  // bytes each, so 65536 bytes leave ample room and the appends need no block.
  out.reserve(1 << 16);
  quillnote_alloc::arm(quillnote_alloc::Mode::kFromNthOn, 1 << 30);
  const ce::Result written = ce::forEachAttribute(record, context, binding, ByteSink{&out});
  // Counting stops before the checks below, which may allocate for their messages.
  const quillnote_alloc::Report report = quillnote_alloc::disarm();
  EXPECT_TRUE(written.ok()) << ce::describe(written);
  // Without this a walk that visited nothing would pass as free of allocations.
  EXPECT_FALSE(out.empty());
  return report.allocations;
}

TEST(CloudEventsBinary, WritingAllocatesNothingForTextsUpTo255Bytes) {
  // Every byte of these needs escaping in the percent-encoded bindings.
  std::string escaped;
  // Escaping turns each byte into three characters, so 255 bytes become 765, the largest result
  // that is built on the stack.
  for (int i = 0; i < 85; ++i) escaped += "\xc3\xa9";  // 170 bytes
  escaped += std::string(85, ' ');                     // 255 bytes
  CommonMessageProperties record = fullRecord();
  record.setMessageType(escaped);
  record.setTargetTopic(escaped);
  record.setReplyTopic(escaped);
  record.setUserId(escaped);
  ce::EventContext context = fullContext();
  // An extension's name is put together with its prefix during the walk, in a buffer on the stack,
  // so this covers the name as well as the value.
  context.others.push_back({"long", escaped});
  for (const Binding binding : kBindings) {
    SCOPED_TRACE(static_cast<int>(binding));
    EXPECT_EQ(allocationsOfWriting(record, context, binding), 0);
  }
  // One byte more needs a block of its own where it is encoded.
  record.setUserId(escaped + " ");
  // The user is now 256 bytes, over the 255 that fit the stack buffer, so its encoded form goes
  // into a std::string: one block, as the other texts still fit.
  EXPECT_EQ(allocationsOfWriting(record, context, Binding::Http), 1);
  // Kafka does not encode, so the value is passed on from the record itself, whatever its length.
  EXPECT_EQ(allocationsOfWriting(record, context, Binding::Kafka), 0);
}
#endif

}  // namespace
