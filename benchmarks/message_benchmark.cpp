// Our message paths: build (record, message and payload), clone, reading every
// property, and topic validation beside a plain byte-by-byte loop and
// std::regex doing the same check.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

// The 64-byte payload every build carries, copied in as the peers copy theirs.
struct Payload : ISerializable {
  explicit Payload(const unsigned char* bytes) { std::memcpy(data, bytes, sizeof data); }
  unsigned char data[qb::kPayloadBytes];
};

// Heap blocks a record built from the shared texts needs: its long texts and
// both identifiers.
int recordAllocations() {
  return qb::isHeapText(qb::targetTopic().size()) + qb::isHeapText(qb::replyTopic().size()) +
         qb::isHeapText(qb::messageType().size()) + qb::isHeapText(qb::userId().size()) + 2;
}

// The build as the send side writes it: the record's fields built where the message keeps them.
template <class State>
void BM_BuildQuillnote(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    Quillnote message(quillnote::InPlace(), qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                      qb::userId(), boost::make_shared<Payload>(qb::payloadBytes()));
    benchmark::DoNotOptimize(&message);
  }
  // The record's own blocks, one for payload and its count, and nothing for the
  // message.
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_CASE_SCALING(BM_BuildQuillnote, "Build", "quillnote");

template <class State>
void BM_BuildFloor(State& state) {
  qb::Floors floors;
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    qb::Floors::Build fields = floors.build(qb::payloadBytes());
    benchmark::DoNotOptimize(&fields);
  }
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_CASE(BM_BuildFloor, "Build", "floor: build");

// A record from its texts, through the private constructor that moves a pair's identifiers into
// place, against what the public constructors alone allow: the pair moved into the
// received-values constructor, whose texts are copied into its arguments and moved on.
template <class State>
void BM_RecordQuillnote(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties record(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                   qb::userId());
    benchmark::DoNotOptimize(&record);
  }
  qb::reportAllocations(state, before, recordAllocations());
}
QN_CASE(BM_RecordQuillnote, "Record", "quillnote");

template <class State>
void BM_RecordPublicOnly(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    quillnote::IdentifierPair ids;
    CommonMessageProperties record(std::move(ids.first), std::move(ids.second), qb::targetTopic(),
                                   qb::messageType(), qb::replyTopic(), qb::userId());
    benchmark::DoNotOptimize(&record);
  }
  qb::reportAllocations(state, before, recordAllocations());
}
QN_CASE(BM_RecordPublicOnly, "Record", "public constructors only");

// Releasing a reply's record, whose related message (the request) others hold: it should cost
// what the link itself requires, one locked increment when it is stored and one decrement when
// it goes, and nothing of the release walk. Paired with the same record without a link beside a
// copy of that pointer. The record's texts are empty, so nothing else allocates or frees.
template <class State>
void BM_RecordReleaseQuillnote(State& state) {
  const auto request = boost::make_shared<Quillnote>(CommonMessageProperties());
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties record{UUId(std::string{}), UUId(std::string{}), std::string{},
                                   std::string{}};
    record.setRelatedToMessage(request);
    benchmark::DoNotOptimize(&record);
  }
}
QN_CASE(BM_RecordReleaseQuillnote, "Record release", "quillnote");

template <class State>
void BM_RecordReleaseFloor(State& state) {
  const auto request = boost::make_shared<Quillnote>(CommonMessageProperties());
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties record{UUId(std::string{}), UUId(std::string{}), std::string{},
                                   std::string{}};
    boost::shared_ptr<Quillnote> link(request);
    benchmark::DoNotOptimize(&record);
    benchmark::DoNotOptimize(&link);
  }
}
QN_CASE(BM_RecordReleaseFloor, "Record release", "floor: no link, and a copy of the pointer");

// A shared message, in one block with its counts.
template <class State>
void BM_SharedBuildQuillnote(State& state) {
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    boost::shared_ptr<Quillnote> message =
        quillnote::makeMessage(qb::targetTopic(), qb::messageType(), qb::replyTopic(), qb::userId(),
                               boost::make_shared<Payload>(qb::payloadBytes()));
    benchmark::DoNotOptimize(message.get());
  }
  qb::reportAllocations(state, before, recordAllocations() + 2);
}
QN_CASE(BM_SharedBuildQuillnote, "Shared build", "quillnote");

template <class State>
void BM_SharedBuildFloor(State& state) {
  qb::Floors floors;
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    qb::Floors::SharedBuild fields = floors.sharedBuild(qb::payloadBytes());
    benchmark::DoNotOptimize(&fields);
  }
  qb::reportAllocations(state, before, recordAllocations() + 2);
}
QN_CASE(BM_SharedBuildFloor, "Shared build", "floor: shared build");

template <class State>
void BM_CloneQuillnote(State& state) {
  const Quillnote source(quillnote::InPlace(), qb::targetTopic(), qb::messageType(),
                         qb::replyTopic(), qb::userId(),
                         boost::make_shared<Payload>(qb::payloadBytes()));
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    boost::shared_ptr<Quillnote> copy = source.clone();
    benchmark::DoNotOptimize(copy.get());
  }
  // Copies of the long texts, the copied session id and the new message id, and
  // one block for message and count together.
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_CASE_SCALING(BM_CloneQuillnote, "Clone", "quillnote");

template <class State>
void BM_CloneFloor(State& state) {
  qb::Floors floors;
  const qb::Floors::Payload payload = boost::make_shared<Payload>(qb::payloadBytes());
  const std::string session = floors.identifier();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    qb::Floors::Clone copy = floors.clone(session, payload);
    benchmark::DoNotOptimize(&copy);
  }
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_CASE(BM_CloneFloor, "Clone", "floor: clone");

// Clone of one message shared by every thread, as when a message is fanned out: each clone
// takes a reference to the source's payload and related message, so all threads write the same
// two counts. A consequence of sharing payloads, shown here rather than removed.
const Quillnote& sharedSource() {
  static const Quillnote source = [] {
    CommonMessageProperties record(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                   qb::userId());
    record.setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties()));
    return Quillnote(std::move(record), boost::make_shared<Payload>(qb::payloadBytes()));
  }();
  return source;
}

template <class State>
void BM_CloneSharedQuillnote(State& state) {
  const Quillnote& source = sharedSource();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    boost::shared_ptr<Quillnote> copy = source.clone();
    benchmark::DoNotOptimize(copy.get());
  }
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_CASE_SCALING(BM_CloneSharedQuillnote, "Clone of one shared message", "quillnote");

template <class State>
void BM_ReadQuillnote(State& state) {
  Quillnote message(
      CommonMessageProperties(qb::targetTopic(), qb::messageType(), qb::replyTopic(), qb::userId()),
      boost::make_shared<Payload>(qb::payloadBytes()));
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(&message);
    std::size_t sum = message.getMessageId().getValue().size() + message.getMessageType().size() +
                      static_cast<std::size_t>(message.getPriority()) +
                      message.getReplyTopic().size() + message.getTargetTopic().size() +
                      message.getSessionId().getValue().size() + message.getUserId().size() +
                      static_cast<std::size_t>(message.getDeliveryMode());
    sum += message.getRelatedToMessage() != nullptr;
    const boost::shared_ptr<ISerializable> payload = message.getPayload();
    sum += static_cast<const Payload*>(payload.get())->data[0];
    benchmark::DoNotOptimize(sum);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE_SCALING(BM_ReadQuillnote, "Read", "quillnote");

using ErrorCode = CommonMessageProperties::ErrorCode;

// The obvious implementation of the topic rules, for comparison: a loop over every byte with no
// early exit, which compilers may vectorise (an early return would stop them). Out of line, as
// ours is.
__attribute__((noinline)) ErrorCode plainValidateTopic(const std::string& topic, bool allowEmpty) {
  if (!allowEmpty && topic.empty()) return CommonMessageProperties::EmptyValue;
  if (topic.size() > 255) return CommonMessageProperties::ValueTooLong;
  unsigned bad = 0;
  for (const char c : topic) {
    const auto byte = static_cast<unsigned char>(c);
    bad |= byte < 0x21 || byte > 0x7f;
  }
  return bad == 0 ? CommonMessageProperties::NoError : CommonMessageProperties::InvalidCharacter;
}

__attribute__((noinline)) ErrorCode regexValidateTopic(const std::regex& allowed,
                                                       const std::string& topic, bool allowEmpty) {
  if (!allowEmpty && topic.empty()) return CommonMessageProperties::EmptyValue;
  if (topic.size() > 255) return CommonMessageProperties::ValueTooLong;
  return std::regex_match(topic, allowed) ? CommonMessageProperties::NoError
                                          : CommonMessageProperties::InvalidCharacter;
}

template <class State>
const std::string& topicOf(const State& state) {
  return state.range(0) == 20 ? qb::topic20() : qb::topic255();
}

template <class State>
void BM_ValidateQuillnote(State& state) {
  const std::string& topic = topicOf(state);
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = CommonMessageProperties::validateTopic(topic, false);
    benchmark::DoNotOptimize(result);
  }
  qb::reportAllocations(state, before, 0);
  if (CommonMessageProperties::validateTopic(topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_CASE_ARG(BM_ValidateQuillnote, "Validate 20 bytes", "quillnote", 20);
QN_CASE_ARG(BM_ValidateQuillnote, "Validate 255 bytes", "quillnote", 255);

template <class State>
void BM_ValidatePlainLoop(State& state) {
  const std::string& topic = topicOf(state);
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = plainValidateTopic(topic, false);
    benchmark::DoNotOptimize(result);
  }
  if (plainValidateTopic(topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_CASE_ARG(BM_ValidatePlainLoop, "Validate 20 bytes", "plain loop", 20);
QN_CASE_ARG(BM_ValidatePlainLoop, "Validate 255 bytes", "plain loop", 255);

template <class State>
void BM_ValidateRegex(State& state) {
  const std::string& topic = topicOf(state);
  const std::regex allowed("[\\x21-\\x7f]*");
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = regexValidateTopic(allowed, topic, false);
    benchmark::DoNotOptimize(result);
  }
  if (regexValidateTopic(allowed, topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_CASE_ARG(BM_ValidateRegex, "Validate 20 bytes", "std::regex", 20);
QN_CASE_ARG(BM_ValidateRegex, "Validate 255 bytes", "std::regex", 255);

// Memory per message: messages kept alive as the system keeps them, through
// boost::shared_ptr from make_shared, each with four 20-character texts and an 8-byte payload
// object of its own.
struct SmallPayload : ISerializable {
  explicit SmallPayload(const unsigned char* bytes) { std::memcpy(data, bytes, sizeof data); }
  unsigned char data[8];
};

void keepQuillnote(std::size_t n, qb::MemoryProbe& probe) {
  std::vector<boost::shared_ptr<Quillnote>> messages;
  messages.reserve(n);
  probe.start();
  for (std::size_t i = 0; i < n; ++i)
    messages.push_back(
        boost::make_shared<Quillnote>(CommonMessageProperties(qb::memoryText(0), qb::memoryText(1),
                                                              qb::memoryText(2), qb::memoryText(3)),
                                      boost::make_shared<SmallPayload>(qb::payloadBytes())));
  probe.measure();
}
__attribute__((unused)) const bool kQuillnoteMemory =
    qb::registerMemory("quillnote", sizeof(boost::shared_ptr<Quillnote>), keepQuillnote);

// The floor of our fixed layout: the same blocks with nothing around them. One block of the
// message's size and its two counts with the control block's pointer to its type (16 bytes),
// the four texts and two identifiers at their length plus the terminating byte, and the payload
// object with its counts; held, one shared_ptr.
void keepFloor(std::size_t n, qb::MemoryProbe& probe) {
  constexpr std::size_t kBlocks = 8;
  const std::size_t sizes[kBlocks] = {sizeof(Quillnote) + 16,
                                      qb::memoryText(0).size() + 1,
                                      qb::memoryText(1).size() + 1,
                                      qb::memoryText(2).size() + 1,
                                      qb::memoryText(3).size() + 1,
                                      37,
                                      37,
                                      sizeof(SmallPayload) + 16};
  std::vector<void*> blocks;
  blocks.reserve(n * kBlocks);
  probe.start();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t size : sizes) blocks.push_back(::operator new(size));
  probe.measure();
  for (void* block : blocks) ::operator delete(block);
}
__attribute__((unused)) const bool kFloorMemory =
    qb::registerMemory("floor: our fixed layout", sizeof(boost::shared_ptr<Quillnote>), keepFloor);

}  // namespace
