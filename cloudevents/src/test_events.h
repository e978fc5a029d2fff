// What the CloudEvents library's tests share: a complete record and context, random ones, the
// fields of a record as texts (records compare their related message by pointer, a read one is a
// placeholder), and a binary-mode writer that collects the headers.
#ifndef QUILLNOTE_CLOUDEVENTS_TEST_EVENTS_H
#define QUILLNOTE_CLOUDEVENTS_TEST_EVENTS_H

#include <gtest/gtest.h>

#include <quillnote/cloudevents.h>
#include <quillnote/fields.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillnote_ce_test {

namespace ce = quillnote::cloudevents;

// A version 7 identifier (time 2026-12-22T21:23:12.068194091Z) and a version 4 one.
constexpr char kTimed[] = "01a29fa3-0a44-731b-9777-5b3326c454f0";
// The digits below the millisecond come from the 12 bits after kTimed's version digit: 0x31b is
// 795, and 795/4096 of a millisecond is 194091 ns, rounded down.
constexpr char kTimedText[] = "2026-12-22T21:23:12.068194091Z";
constexpr char kRandom[] = "9f1c7a42-3b5e-4d6f-8a9b-0c1d2e3f4a5b";
// The same millisecond as kTimed, one step later in those 12 bits: 0x31c against 0x31b.
constexpr char kRelated[] = "01a29fa3-0a44-731c-a489-ac8f59304816";

inline CommonMessageProperties fullRecord() {
  CommonMessageProperties record = quillnote::emptyRecord();
  record.setMessageId(UUId(kTimed));
  record.setSessionId(UUId(kRandom));
  record.setMessageType("order.created");
  record.setTargetTopic("orders/eu");
  record.setReplyTopic("replies/client 42");
  record.setPriority(2);
  record.setRelatedToMessage(quillnote::placeholder(UUId(kRelated)));
  // UTF-8 spelled as bytes, 15 for 12 characters. A hex escape swallows hex digits that follow it,
  // so the character after each must not be one.
  record.setUserId("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m");
  record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(-3));
  return record;
}

inline ce::EventContext fullContext() {
  ce::EventContext context;
  context.source = "/orders/eu-1";
  context.dataContentType = "application/json";
  context.others.push_back({"subject", "order 7"});
  context.others.push_back({"traceparent", "00-4bf9-00f0-01"});
  return context;
}

using Fields = std::vector<std::pair<quillnote::RecordField, std::string>>;

inline Fields fieldsOf(const CommonMessageProperties& record) {
  Fields fields;
  // The text's end is given by `size`, and the bytes are copied because the list outlives the
  // callback. Comparing two lists compares the order of the fields too.
  quillnote::forEachField(
      record, [&fields](quillnote::RecordField field, const char* data, std::size_t size) {
        fields.emplace_back(field, std::string(data, size));
      });
  return fields;
}

// In the MQTT binding `name` can be empty: that entry is the content type's own place in the
// packet.
struct Header {
  ce::Attribute attribute;
  std::string name, value;
};

inline ce::Result writeHeaders(const CommonMessageProperties& record,
                               const ce::EventContext& context, ce::Binding binding,
                               std::vector<Header>& headers) {
  // Appends to `headers` without clearing it, so pass an empty list to see one event alone.
  return ce::forEachAttribute(
      record, context, binding,
      [&headers](ce::Attribute attribute, const char* name, std::size_t nameSize, const char* value,
                 std::size_t valueSize) {
        headers.push_back({attribute, std::string(name, nameSize), std::string(value, valueSize)});
      });
}

// Random UTF-8 of up to `longest` bytes: ASCII (controls included unless `noControls`), two-,
// three- and four-byte characters.
inline std::string randomText(std::mt19937& random, std::size_t longest, bool noControls) {
  std::string text;
  const std::size_t wanted = random() % (longest + 1);
  // The size is tested between whole characters, so the text does not end inside one; the last may
  // pass `wanted` by up to three bytes.
  while (text.size() < wanted) {
    const unsigned kind = random() % 8;
    std::uint32_t c;
    if (kind < 5) {
      c = random() % 128;
      // A control becomes a letter instead of being drawn again: 0x7f is 127, 127 % 26 is 23,
      // giving 'x'.
      if (noControls && (c < 0x20 || c == 0x7f)) c = 'a' + c % 26;
    } else if (kind == 5) {
      // Starts at 0xa0 to leave out the controls 0x80 to 0x9f, whatever `noControls` says.
      c = 0xa0 + random() % (0x800 - 0xa0);
    } else if (kind == 6) {
      // Stops below 0xd800, where the surrogates begin: UTF-8 cannot carry them.
      c = 0x800 + random() % (0xd800 - 0x800);
    } else {
      // The highest value is 0x10ffff, the last code point.
      c = 0x10000 + random() % 0x100000;
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      // For 0xeb: 0xeb >> 6 is 3, giving 0xc3, and the low six bits 0x2b give 0xab.
      text += static_cast<char>(0xc0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xe0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      text += static_cast<char>(0xf0 | c >> 18);
      text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
      text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      text += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return text;
}

// A random record and context that every binding carries (no controls when `noControls`).
inline void randomEvent(std::mt19937& random, bool noControls, CommonMessageProperties& record,
                        ce::EventContext& context) {
  record = quillnote::emptyRecord();
  record.setMessageId(random() % 2 ? UUId() : UUId(kRandom));
  record.setSessionId(UUId());
  std::string type = randomText(random, 40, noControls);
  // CloudEvents requires a type that is not empty, and randomText can return an empty one.
  if (type.empty()) type = "t";
  record.setMessageType(type);
  record.setTargetTopic(randomText(random, 300, noControls));
  record.setReplyTopic(randomText(random, 30, noControls));
  record.setUserId(randomText(random, 30, noControls));
  // The generator gives 32 bits, so the cast reaches negative priorities as well.
  record.setPriority(static_cast<int>(random()));
  record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(random()));
  if (random() % 2) record.setRelatedToMessage(quillnote::placeholder(UUId()));
  // Starts afresh, so no attribute of a previous event stays in `others`.
  context = ce::EventContext();
  // The second source holds a literal "%20", which must come back as three characters, not as a
  // space.
  context.source = random() % 2 ? "urn:quillnote:test" : "/a/b%20c?d=e#f";
  context.dataContentType = random() % 2 ? "" : "text/plain; charset=utf-8";
  if (random() % 2) context.others.push_back({"x" + std::to_string(random() % 100), "v"});
  // The added "s" keeps the subject from being empty, and controls are left out here even when the
  // other texts may have them.
  if (random() % 2) context.others.push_back({"subject", randomText(random, 20, true) + "s"});
}

}  // namespace quillnote_ce_test

#endif  // QUILLNOTE_CLOUDEVENTS_TEST_EVENTS_H
