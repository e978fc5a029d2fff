// The receive side and releases. A received message (a record from the received identifiers and
// texts, moved in, and the message) beside today's receive path (build, which generates two
// identifiers, then setMessageId and setSessionId with the received ones) and beside its floor.
// Every subject starts from the same arrival: the six texts a transport hands over, each in a
// std::string of its own, made in every iteration.
//
// Releases of a message, of a reply whose request lives on, of a reply with its request and of a
// chain of 64, each beside a floor of blocks of the same size in a plain struct released by its
// implicit destructor (no walk), so that builds of two commits can be compared by their ratios.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

struct Payload : ISerializable {
  explicit Payload(const unsigned char* bytes) { std::memcpy(data, bytes, sizeof data); }
  unsigned char data[qb::kPayloadBytes];
};

const char kMessageId[] = "01a29fa3-0a44-731b-9777-5b3326c454f0";
const char kSessionId[] = "01a29fa3-0a44-731c-a489-ac8f59304816";

// The texts as a transport delivers them: new strings for every message.
struct Arrival {
  Arrival()
      : messageId(kMessageId, sizeof kMessageId - 1),
        sessionId(kSessionId, sizeof kSessionId - 1),
        target(qb::targetTopic()),
        type(qb::messageType()),
        reply(qb::replyTopic()),
        user(qb::userId()) {}
  std::string messageId, sessionId, target, type, reply, user;
};

// The arrival's heap blocks: both identifiers and the texts that do not fit in place.
int arrivalAllocations() {
  return 2 + qb::isHeapText(qb::targetTopic().size()) + qb::isHeapText(qb::replyTopic().size()) +
         qb::isHeapText(qb::messageType().size()) + qb::isHeapText(qb::userId().size());
}

template <class State>
void BM_ReceiveQuillnote(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    Arrival in;
    Quillnote message(
        CommonMessageProperties(UUId(std::move(in.messageId)), UUId(std::move(in.sessionId)),
                                std::move(in.target), std::move(in.type), std::move(in.reply),
                                std::move(in.user)),
        boost::make_shared<Payload>(qb::payloadBytes()));
    benchmark::DoNotOptimize(&message);
  }
  // The arrival's blocks, moved into the record, and the payload's.
  qb::reportAllocations(state, before, arrivalAllocations() + 1);
}
QN_CASE(BM_ReceiveQuillnote, "Receive", "quillnote");

template <class State>
void BM_ReceiveToday(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    Arrival in;
    CommonMessageProperties record(in.target, in.type, in.reply, in.user);
    record.setMessageId(UUId(in.messageId));
    record.setSessionId(UUId(in.sessionId));
    Quillnote message(std::move(record), boost::make_shared<Payload>(qb::payloadBytes()));
    benchmark::DoNotOptimize(&message);
  }
  qb::reportAllocations(state, before, -1);
}
QN_CASE(BM_ReceiveToday, "Receive", "build, then setMessageId and setSessionId");

// The floor: the arrival moved into a struct of the record's layout, and the payload block.
template <class State>
void BM_ReceiveFloor(State& state) {
  struct Received {
    std::string messageId, type;
    int priority;
    std::string reply, target;
    boost::shared_ptr<Quillnote> related;
    std::string sessionId, user;
    int deliveryMode;
    boost::shared_ptr<ISerializable> payload;
  };
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    Arrival in;
    Received message{std::move(in.messageId),
                     std::move(in.type),
                     1,
                     std::move(in.reply),
                     std::move(in.target),
                     boost::shared_ptr<Quillnote>(),
                     std::move(in.sessionId),
                     std::move(in.user),
                     0,
                     boost::make_shared<Payload>(qb::payloadBytes())};
    benchmark::DoNotOptimize(&message);
  }
  qb::reportAllocations(state, before, arrivalAllocations() + 1);
}
QN_CASE(BM_ReceiveFloor, "Receive", "floor: arrival moved in, payload");

// --- Whole records across text transports: a typical record (with a related message, so that
// all nine fields are written) given out as headers, and read back from its nine pairs. A
// header is appended to a block as a text transport lays it out ("key: value" and CR LF), in
// both subjects of the pair.

CommonMessageProperties typicalRecord() {
  CommonMessageProperties record(UUId(std::string(kMessageId)), UUId(std::string(kSessionId)),
                                 qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                 qb::userId());
  record.setRelatedToMessage(quillnote::placeholder(UUId(std::string(kSessionId))));
  return record;
}

struct HeaderBlock {
  std::string text;
  void operator()(quillnote::RecordField field, const char* data, std::size_t size) {
    text.append(quillnote::fieldKey(field)).append(": ", 2).append(data, size).append("\r\n", 2);
  }
};

// Each value copied into a buffer, end to end: a visitor that costs next to nothing beside the
// walk, so that the pair shows the walk's own price.
struct ValueCopy {
  char buffer[1024];
  char* out = buffer;
  void operator()(quillnote::RecordField, const char* data, std::size_t size) {
    std::memcpy(out, data, size);
    out += size;
  }
};

// Both forms of the walk with one visitor, the only difference the form's tag.
template <class Visitor, class State, class... Form>
void headerFields(State& state, Form... form) {
  const CommonMessageProperties record = typicalRecord();
  Visitor visitor;
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    visitor.reset();
    quillnote::forEachField(record, visitor, form...);
    visitor.keep();
  }
  qb::reportAllocations(state, before, 0);
}

struct BlockVisitor : HeaderBlock {
  BlockVisitor() { text.reserve(1024); }
  void reset() { text.clear(); }
  void keep() { benchmark::DoNotOptimize(text.data()); }
};

struct CopyVisitor : ValueCopy {
  void reset() { out = buffer; }
  void keep() {
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
};

template <class State>
void BM_HeaderFieldsQuillnote(State& state) {
  headerFields<BlockVisitor>(state, quillnote::HeaderSafe());
}
QN_CASE(BM_HeaderFieldsQuillnote, "Header fields", "quillnote");

template <class State>
void BM_HeaderFieldsPlain(State& state) {
  headerFields<BlockVisitor>(state);
}
QN_CASE(BM_HeaderFieldsPlain, "Header fields", "plain forEachField");

template <class State>
void BM_HeaderFieldsCopyQuillnote(State& state) {
  headerFields<CopyVisitor>(state, quillnote::HeaderSafe());
}
QN_CASE(BM_HeaderFieldsCopyQuillnote, "Header fields, light visitor", "quillnote");

template <class State>
void BM_HeaderFieldsCopyPlain(State& state) {
  headerFields<CopyVisitor>(state);
}
QN_CASE(BM_HeaderFieldsCopyPlain, "Header fields, light visitor", "plain forEachField");

// The typical record's nine pairs, as plain forEachField gives them.
std::vector<std::pair<std::string, std::string>> typicalPairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  quillnote::forEachField(
      typicalRecord(), [&pairs](quillnote::RecordField field, const char* data, std::size_t size) {
        pairs.emplace_back(quillnote::fieldKey(field), std::string(data, size));
      });
  return pairs;
}

// Both identifiers, the texts that do not fit in place, the placeholder and its identifier.
int readAllocations() { return arrivalAllocations() + 2; }

template <class State>
void BM_ReadRecordQuillnote(State& state) {
  const auto pairs = typicalPairs();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    quillnote::RecordReader reader;
    for (const auto& pair : pairs)
      reader.add(pair.first.data(), pair.first.size(), pair.second.data(), pair.second.size());
    CommonMessageProperties record = quillnote::emptyRecord();
    reader.finish(record);
    benchmark::DoNotOptimize(&record);
  }
  qb::reportAllocations(state, before, readAllocations());
}
QN_CASE(BM_ReadRecordQuillnote, "Read record", "quillnote");

template <class State>
void BM_ReadRecordBySetField(State& state) {
  const auto pairs = typicalPairs();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties record = quillnote::emptyRecord();
    for (const auto& pair : pairs)
      quillnote::setField(record, quillnote::fieldFromKey(pair.first.data(), pair.first.size()),
                          pair.second.data(), pair.second.size());
    benchmark::DoNotOptimize(&record);
  }
  qb::reportAllocations(state, before, readAllocations());
}
QN_CASE(BM_ReadRecordBySetField, "Read record", "emptyRecord, then nine setField");

// --- Releases

// Number of iterations the loop will run, known before it starts: the messages it releases are
// built beforehand, untimed.
std::size_t plannedIterations(const benchmark::State& state) {
  return static_cast<std::size_t>(state.max_iterations);
}
std::size_t plannedIterations(const qb::Batch& batch) {
  return static_cast<std::size_t>(batch.iterations());
}

// Every text fits in place and there is no payload, so each message is one block (its own and
// its count's) and a release is the destructors' code and one free: what a change to the walk
// changes. The floor's struct is a block of the same size, with the same members.
CommonMessageProperties shortRecord() {
  return CommonMessageProperties(UUId(std::string("m")), UUId(std::string("s")), "t", "x");
}

struct PlainMessage {
  std::string messageId, type, reply, target, sessionId, user;
  boost::shared_ptr<PlainMessage> related;
  boost::shared_ptr<ISerializable> payload;
  int priority, deliveryMode;
  unsigned char vtablePointers[sizeof(Quillnote) - 6 * sizeof(std::string) -
                               2 * sizeof(boost::shared_ptr<ISerializable>) - 2 * sizeof(int)];
};
static_assert(sizeof(PlainMessage) == sizeof(Quillnote), "the floor's block is the message's");

boost::shared_ptr<PlainMessage> plainMessage(boost::shared_ptr<PlainMessage> related) {
  const auto message = boost::make_shared<PlainMessage>();
  message->messageId = "m";
  message->sessionId = "s";
  message->target = "t";
  message->type = "x";
  message->related = std::move(related);
  return message;
}

// A chain of `links` messages, each related to the one before; the newest is returned, and the
// oldest also goes to `kept` if it is given (a request that lives on).
boost::shared_ptr<Quillnote> quillnoteChain(std::size_t links,
                                            std::vector<boost::shared_ptr<Quillnote>>* kept) {
  boost::shared_ptr<Quillnote> newest = boost::make_shared<Quillnote>(shortRecord());
  if (kept != nullptr) kept->push_back(newest);
  for (std::size_t i = 1; i < links; ++i) {
    CommonMessageProperties fields = shortRecord();
    fields.setRelatedToMessage(std::move(newest));
    newest = boost::make_shared<Quillnote>(std::move(fields));
  }
  return newest;
}

boost::shared_ptr<PlainMessage> plainChain(std::size_t links,
                                           std::vector<boost::shared_ptr<PlainMessage>>* kept) {
  boost::shared_ptr<PlainMessage> newest = plainMessage(nullptr);
  if (kept != nullptr) kept->push_back(newest);
  for (std::size_t i = 1; i < links; ++i) newest = plainMessage(std::move(newest));
  return newest;
}

// arg: links * 2 + (1 if the oldest lives on).
template <class State, class Message, class Make>
void releaseCase(State& state, Make make) {
  const std::size_t links = static_cast<std::size_t>(state.range(0) / 2);
  const bool keepOldest = state.range(0) % 2 == 1;
  const std::size_t count = plannedIterations(state);
  std::vector<boost::shared_ptr<Message>> newest, kept;
  newest.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    newest.push_back(make(links, keepOldest ? &kept : nullptr));
  std::size_t next = 0;
  for ([[maybe_unused]] auto _ : state) {
    newest[next++].reset();
  }
  benchmark::DoNotOptimize(kept.data());
}

template <class State>
void BM_ReleaseQuillnote(State& state) {
  releaseCase<State, Quillnote>(state, quillnoteChain);
}
template <class State>
void BM_ReleaseFloor(State& state) {
  releaseCase<State, PlainMessage>(state, plainChain);
}
// Google Benchmark would otherwise pick iteration counts whose messages, all built before the
// loop, fill gigabytes; the paired runner's batches of a millisecond hold a few megabytes.
QN_CASE_ARG(BM_ReleaseQuillnote, "Release message", "quillnote", 2)->Iterations(20000);
QN_CASE_ARG(BM_ReleaseFloor, "Release message", "floor: plain struct", 2)->Iterations(20000);
QN_CASE_ARG(BM_ReleaseQuillnote, "Release reply, request lives on", "quillnote", 5)
    ->Iterations(20000);
QN_CASE_ARG(BM_ReleaseFloor, "Release reply, request lives on", "floor: plain struct", 5)
    ->Iterations(20000);
QN_CASE_ARG(BM_ReleaseQuillnote, "Release reply and request", "quillnote", 4)->Iterations(10000);
QN_CASE_ARG(BM_ReleaseFloor, "Release reply and request", "floor: plain struct", 4)
    ->Iterations(10000);
QN_CASE_ARG(BM_ReleaseQuillnote, "Release chain of 64", "quillnote", 128)->Iterations(500);
QN_CASE_ARG(BM_ReleaseFloor, "Release chain of 64", "floor: plain struct", 128)->Iterations(500);

}  // namespace
