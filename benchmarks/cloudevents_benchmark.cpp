// The CloudEvents library against what it is built on: a typical record (all nine fields, a
// time-ordered identifier) as HTTP binary-mode headers beside the header-safe walk of the same
// record, read back beside RecordReader{HeaderSafe}, and as a JSON event beside RapidJSON building
// or parsing the same object alone.
#include <quillnote/cloudevents.h>
#include <quillnote/quillnote.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;
namespace ce = quillnote::cloudevents;

// Fixed version 7 identifiers, so that each run encodes the same bytes. Both hold the millisecond
// 0x01a29fa30a44 (1797974592068 since the epoch); the 12 bits after the version are 0x31b here and
// 0x31c in the session's, so the session's sorts after it.
const char kEventId[] = "01a29fa3-0a44-731b-9777-5b3326c454f0";
const char kEventSession[] = "01a29fa3-0a44-731c-a489-ac8f59304816";

// The record each case of this file starts from. The four texts are passed by position: target
// topic, message type, reply topic, user.
CommonMessageProperties eventRecord() {
  CommonMessageProperties record(UUId(std::string(kEventId)), UUId(std::string(kEventSession)),
                                 qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                 qb::userId());
  // The related message is a placeholder made from an identifier alone; it reuses the session's,
  // so the two values come out equal in the output.
  record.setRelatedToMessage(quillnote::placeholder(UUId(std::string(kEventSession))));
  return record;
}

// Sets the source alone; the other fields stay as the default constructor leaves them.
ce::EventContext eventContext() {
  ce::EventContext context;
  context.source = "/orders/eu-1";  // fits in place, as the record's short texts do
  return context;
}

// A header block as a text transport lays it out, "name: value" and CR LF, for both subjects.
struct EventHeaders {
  // The caller reserves and clears it; the calls below only append.
  std::string text;
  // Takes the five arguments of the attribute walk, the overload below the three of the field
  // walk, so one sink serves both and the two cases differ in the walk alone. Name and value are
  // appended by size, without relying on a terminator.
  void operator()(ce::Attribute, const char* name, std::size_t nameSize, const char* value,
                  std::size_t valueSize) {
    text.append(name, nameSize).append(": ", 2).append(value, valueSize).append("\r\n", 2);
  }
  // Here the name comes from fieldKey, looked up within the timed walk; the line layout is the
  // same as above, four bytes around each name and value.
  void operator()(quillnote::RecordField field, const char* data, std::size_t size) {
    text.append(quillnote::fieldKey(field)).append(": ", 2).append(data, size).append("\r\n", 2);
  }
};

template <class State>
void BM_EventHeadersQuillnote(State& state) {
  // Record, context and buffer are made before the allocation count is read, so that only what the
  // walk itself allocates is reported, against an expected 0.
  const CommonMessageProperties record = eventRecord();
  const ce::EventContext context = eventContext();
  EventHeaders block;
  block.text.reserve(1024);
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    // Emptied but with its room kept; without this the block would grow each round and soon
    // reallocate inside the loop.
    block.text.clear();
    ce::forEachAttribute(record, context, ce::Binding::Http, block);
    benchmark::DoNotOptimize(block.text.data());
  }
  qb::reportAllocations(state, before, 0);
}
// The second text names the comparison and the third the side; the case below repeats the second
// so that the two belong together.
QN_CASE(BM_EventHeadersQuillnote, "CloudEvents headers", "quillnote");

template <class State>
void BM_EventHeadersHeaderSafe(State& state) {
  // The same record, sink and reserve as above, but no event context: this walk yields the
  // record's own fields.
  const CommonMessageProperties record = eventRecord();
  EventHeaders block;
  block.text.reserve(1024);
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    block.text.clear();
    quillnote::forEachField(record, block, quillnote::HeaderSafe());
    benchmark::DoNotOptimize(block.text.data());
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE(BM_EventHeadersHeaderSafe, "CloudEvents headers", "header-safe forEachField");

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both identifiers, the two topics, the placeholder and its identifier: what either reader keeps.
int keptAllocations() {
  // The leading 2 stands for the message and session identifiers, 36 characters each; the closing
  // 2 for the placeholder and its identifier. The other texts count according to their length, so
  // with all four terms at 0 the sum is 2 + 2 = 4.
  return 2 + qb::isHeapText(qb::targetTopic().size()) + qb::isHeapText(qb::replyTopic().size()) +
         qb::isHeapText(qb::messageType().size()) + qb::isHeapText(qb::userId().size()) + 2;
}

template <class State>
void BM_ReadEventQuillnote(State& state) {
  Pairs pairs;
  // Collected once, outside the timing. The strings are copies because the record and context are
  // temporaries that end with this statement, while the loop reads the pairs long after.
  ce::forEachAttribute(eventRecord(), eventContext(), ce::Binding::Http,
                       [&pairs](ce::Attribute, const char* name, std::size_t nameSize,
                                const char* value, std::size_t valueSize) {
                         pairs.emplace_back(std::string(name, nameSize),
                                            std::string(value, valueSize));
                       });
  ce::BinaryReader reader(ce::Binding::Http);  // a receiver keeps its reader
  // Read after the reader is built, so that its construction is not counted.
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    for (const auto& pair : pairs)
      reader.add(pair.first.data(), pair.first.size(), pair.second.data(), pair.second.size());
    CommonMessageProperties record = quillnote::emptyRecord();
    ce::EventContext context;
    // Ends one event: the next round adds to the same reader with no reset in between, so finish
    // has to leave it ready for that.
    reader.finish(record, context);
    benchmark::DoNotOptimize(&record);
    benchmark::DoNotOptimize(&context);
  }
  // The time's text (30 bytes) is the one block more.
  qb::reportAllocations(state, before, keptAllocations() + 1);
}
QN_CASE(BM_ReadEventQuillnote, "CloudEvents read", "quillnote");

template <class State>
void BM_ReadEventRecordReader(State& state) {
  Pairs pairs;
  // The same preparation with the field walk: names from fieldKey, values in their header-safe
  // form, which the reader below is told to expect.
  quillnote::forEachField(
      eventRecord(),
      [&pairs](quillnote::RecordField field, const char* data, std::size_t size) {
        pairs.emplace_back(quillnote::fieldKey(field), std::string(data, size));
      },
      quillnote::HeaderSafe());
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    // Built anew each round, unlike the reader above, so its construction is part of the time.
    quillnote::RecordReader reader{quillnote::HeaderSafe()};
    for (const auto& pair : pairs)
      reader.add(pair.first.data(), pair.first.size(), pair.second.data(), pair.second.size());
    CommonMessageProperties record = quillnote::emptyRecord();
    reader.finish(record);
    benchmark::DoNotOptimize(&record);
  }
  qb::reportAllocations(state, before, keptAllocations());
}
QN_CASE(BM_ReadEventRecordReader, "CloudEvents read", "RecordReader{HeaderSafe}");

// An array and not a pointer, so that sizeof gives its length: 26 with the terminator, hence the -
// 1 at each use for the 25 bytes of JSON.
const char kEventData[] = R"({"order":7,"items":[1,2]})";

// The input of both JSON read cases, so that they parse the same bytes.
std::string eventDocument() {
  std::string document;
  ce::writeJson(eventRecord(), eventContext(), ce::DataForm::Json, kEventData,
                sizeof kEventData - 1, document);
  return document;
}

template <class State>
void BM_WriteJsonQuillnote(State& state) {
  const CommonMessageProperties record = eventRecord();
  const ce::EventContext context = eventContext();
  std::string out;
  // The same room as in the RapidJSON case, so that neither side starts with a smaller buffer.
  out.reserve(2048);
  for ([[maybe_unused]] auto _ : state) {
    ce::writeJson(record, context, ce::DataForm::Json, kEventData, sizeof kEventData - 1, out);
    benchmark::DoNotOptimize(out.data());
  }
}
QN_CASE(BM_WriteJsonQuillnote, "CloudEvents JSON write", "quillnote");

// RapidJSON alone: the same members from the same record and strings, the payload checked as the
// library checks it.
template <class State>
void BM_WriteJsonRapidJson(State& state) {
  const CommonMessageProperties record = eventRecord();
  const ce::EventContext context = eventContext();
  // The instant held in kEventId, written out: 1797974592068 ms is 21:23:12.068, and 0x31b = 795
  // of 4096 parts of a millisecond adds 194091 ns. A new kEventId needs a new text here.
  const std::string time = "2026-12-22T21:23:12.068194091Z";
  // Fetched once before the loop, like the time, so the floor pays for writing these texts and not
  // for obtaining them.
  const std::string related = record.getRelatedToMessage()->getMessageId().getValue();
  std::string out;
  out.reserve(2048);
  for ([[maybe_unused]] auto _ : state) {
    // Parses the payload into a handler that ignores every event, for the syntax check alone:
    // RawValue below copies its bytes without looking at them.
    rapidjson::Reader reader;
    rapidjson::StringStream stream(kEventData);
    rapidjson::BaseReaderHandler<> ignore;
    reader.Parse(stream, ignore);
    // Buffer and writer are new each round, so their allocations are part of the floor's time.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Passes the value's length, so the writer need not search for its end; it still escapes the
    // text where JSON asks for it.
    const auto text = [&writer](const char* key, const std::string& value) {
      writer.Key(key);
      writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("specversion");
    writer.String("1.0");
    text("id", record.getMessageId().getValue());
    text("source", context.source);
    text("type", record.getMessageType());
    text("time", time);
    // Priority and delivery mode are JSON numbers, so they bypass the text helper.
    writer.Key("priority");
    writer.Int(record.getPriority());
    text("replytopic", record.getReplyTopic());
    text("targettopic", record.getTargetTopic());
    text("relatedtomessage", related);
    text("sessionid", record.getSessionId().getValue());
    text("userid", record.getUserId());
    writer.Key("deliverymode");
    writer.Int(record.getDeliveryMode());
    writer.Key("data");
    // The type tells the writer which kind of value the raw bytes are; it adds the comma or colon
    // around them and leaves the bytes as they are.
    writer.RawValue(kEventData, sizeof kEventData - 1, rapidjson::kObjectType);
    writer.EndObject();
    // One more copy, so that this side too ends with the document in a std::string.
    out.assign(buffer.GetString(), buffer.GetSize());
    benchmark::DoNotOptimize(out.data());
  }
}
QN_CASE(BM_WriteJsonRapidJson, "CloudEvents JSON write", "RapidJSON alone");

template <class State>
void BM_ReadJsonQuillnote(State& state) {
  const std::string document = eventDocument();
  for ([[maybe_unused]] auto _ : state) {
    // A new event each round, so that no parse finds the previous one's contents; its destruction
    // is timed as well.
    ce::Event event;
    ce::readJson(document.data(), document.size(), event);
    benchmark::DoNotOptimize(&event);
  }
}
QN_CASE(BM_ReadJsonQuillnote, "CloudEvents JSON read", "quillnote");

template <class State>
void BM_ReadJsonRapidJson(State& state) {
  const std::string document = eventDocument();
  for ([[maybe_unused]] auto _ : state) {
    rapidjson::Document parsed;
    // The flag makes RapidJSON check that strings are valid UTF-8, which it does not do by
    // default. The result is a tree of values: no record is built from it here.
    parsed.Parse<rapidjson::kParseValidateEncodingFlag>(document.data(), document.size());
    benchmark::DoNotOptimize(&parsed);
  }
}
QN_CASE(BM_ReadJsonRapidJson, "CloudEvents JSON read", "RapidJSON alone");

}  // namespace
