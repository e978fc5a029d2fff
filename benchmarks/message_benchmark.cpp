// Our message paths: build (record, message and payload), clone, reading every
// property, and topic validation beside a plain byte-by-byte loop and
// std::regex doing the same check.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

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

void BM_BuildQuillnote(benchmark::State& state) {
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
    Quillnote message(CommonMessageProperties(qb::targetTopic(), qb::messageType(),
                                              qb::replyTopic(), qb::userId()),
                      boost::make_shared<Payload>(qb::payloadBytes()));
    benchmark::DoNotOptimize(&message);
  }
  // The record's own blocks, one for payload and its count, and nothing for the
  // message.
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_BENCHMARK(BM_BuildQuillnote, "Build", "quillnote");

void BM_CloneQuillnote(benchmark::State& state) {
  const Quillnote source(
      CommonMessageProperties(qb::targetTopic(), qb::messageType(), qb::replyTopic(), qb::userId()),
      boost::make_shared<Payload>(qb::payloadBytes()));
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
    boost::shared_ptr<Quillnote> copy = source.clone();
    benchmark::DoNotOptimize(copy.get());
  }
  // Copies of the long texts, the copied session id and the new message id, and
  // one block for message and count together.
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_BENCHMARK(BM_CloneQuillnote, "Clone", "quillnote");

// The floors: what any model holding these texts as std::string must spend. Build: one clock
// read per identifier (two), the two 36-character identifier texts, the four texts and the
// payload block, all made and freed. Clone: one clock read, the new identifier text, copies of
// the texts and of the session identifier, one block of the message's size and one more payload
// reference.
const char kIdentifierText[] = "0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d";

std::uint64_t readClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec);
}

void BM_BuildFloor(benchmark::State& state) {
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
    benchmark::DoNotOptimize(readClock());
    std::string messageId(kIdentifierText, sizeof kIdentifierText - 1);
    benchmark::DoNotOptimize(readClock());
    std::string sessionId(kIdentifierText, sizeof kIdentifierText - 1);
    std::string target(qb::targetTopic()), type(qb::messageType()), reply(qb::replyTopic()),
        user(qb::userId());
    boost::shared_ptr<Payload> payload = boost::make_shared<Payload>(qb::payloadBytes());
    benchmark::DoNotOptimize(messageId.data());
    benchmark::DoNotOptimize(sessionId.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::DoNotOptimize(type.data());
    benchmark::DoNotOptimize(reply.data());
    benchmark::DoNotOptimize(user.data());
    benchmark::DoNotOptimize(payload.get());
  }
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_BENCHMARK(BM_BuildFloor, "Build", "floor: texts, payload, 2 clock reads");

void BM_CloneFloor(benchmark::State& state) {
  struct MessageSized {
    unsigned char bytes[sizeof(Quillnote)];
  };
  const boost::shared_ptr<ISerializable> source = boost::make_shared<Payload>(qb::payloadBytes());
  const std::string sourceSession(kIdentifierText, sizeof kIdentifierText - 1);
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
    benchmark::DoNotOptimize(readClock());
    std::string messageId(kIdentifierText, sizeof kIdentifierText - 1);
    std::string target(qb::targetTopic()), type(qb::messageType()), reply(qb::replyTopic()),
        user(qb::userId()), session(sourceSession);
    boost::shared_ptr<MessageSized> block = boost::make_shared<MessageSized>();
    boost::shared_ptr<ISerializable> payload = source;
    benchmark::DoNotOptimize(messageId.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::DoNotOptimize(type.data());
    benchmark::DoNotOptimize(reply.data());
    benchmark::DoNotOptimize(user.data());
    benchmark::DoNotOptimize(session.data());
    benchmark::DoNotOptimize(block.get());
    benchmark::DoNotOptimize(payload.get());
  }
  qb::reportAllocations(state, before, recordAllocations() + 1);
}
QN_BENCHMARK(BM_CloneFloor, "Clone", "floor: texts, block, 1 clock read");

void BM_ReadQuillnote(benchmark::State& state) {
  Quillnote message(
      CommonMessageProperties(qb::targetTopic(), qb::messageType(), qb::replyTopic(), qb::userId()),
      boost::make_shared<Payload>(qb::payloadBytes()));
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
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
QN_BENCHMARK(BM_ReadQuillnote, "Read", "quillnote");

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

const std::string& topicOf(const benchmark::State& state) {
  return state.range(0) == 20 ? qb::topic20() : qb::topic255();
}

void BM_ValidateQuillnote(benchmark::State& state) {
  const std::string& topic = topicOf(state);
  const auto before = qb::allocationsOnThisThread();
  for (auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = CommonMessageProperties::validateTopic(topic, false);
    benchmark::DoNotOptimize(result);
  }
  qb::reportAllocations(state, before, 0);
  if (CommonMessageProperties::validateTopic(topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_BENCHMARK(BM_ValidateQuillnote, "Validate 20 bytes", "quillnote")->Arg(20);
QN_BENCHMARK(BM_ValidateQuillnote, "Validate 255 bytes", "quillnote")->Arg(255);

void BM_ValidatePlainLoop(benchmark::State& state) {
  const std::string& topic = topicOf(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = plainValidateTopic(topic, false);
    benchmark::DoNotOptimize(result);
  }
  if (plainValidateTopic(topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_BENCHMARK(BM_ValidatePlainLoop, "Validate 20 bytes", "plain loop")->Arg(20);
QN_BENCHMARK(BM_ValidatePlainLoop, "Validate 255 bytes", "plain loop")->Arg(255);

void BM_ValidateRegex(benchmark::State& state) {
  const std::string& topic = topicOf(state);
  const std::regex allowed("[\\x21-\\x7f]*");
  for (auto _ : state) {
    benchmark::DoNotOptimize(topic.data());
    ErrorCode result = regexValidateTopic(allowed, topic, false);
    benchmark::DoNotOptimize(result);
  }
  if (regexValidateTopic(allowed, topic, false) != CommonMessageProperties::NoError)
    state.SkipWithError("the test topic is not valid");
}
QN_BENCHMARK(BM_ValidateRegex, "Validate 20 bytes", "std::regex")->Arg(20);
QN_BENCHMARK(BM_ValidateRegex, "Validate 255 bytes", "std::regex")->Arg(255);

}  // namespace
