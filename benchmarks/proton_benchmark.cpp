// Qpid Proton C++: its identifier, and a proton::message carrying the same
// contents as ours. Built only when the library is found.
#include <proton/binary.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/uuid.hpp>
#include <proton/value.hpp>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

template <class State>
void BM_IdentifierProton(State& state) {
  for ([[maybe_unused]] auto _ : state) {
    // The text has 36 characters, too long for the usual in-place buffer of std::string, so the
    // time includes a heap block and its release.
    std::string text = proton::uuid::random().str();
    benchmark::DoNotOptimize(text.data());
  }
}
QN_CASE(BM_IdentifierProton, "Identifier", "proton uuid::random().str()")
    ->Apply(::quillnote::bench::applyPeerThreads);

// Shared by the build, clone and read cases so that they carry the same contents. The random
// identifier is drawn on each call: Build pays for it in every iteration, Clone and Read before
// their loops.
void fill(proton::message& message) {
  message.id(proton::uuid::random());
  message.to(qb::targetTopic());
  message.subject(qb::messageType());
  message.reply_to(qb::replyTopic());
  message.user(qb::userId());
  message.priority(qb::kPriority);
  message.body(proton::binary(qb::payloadBytes(), qb::payloadBytes() + qb::kPayloadBytes));
}

template <class State>
void BM_BuildProton(State& state) {
  for ([[maybe_unused]] auto _ : state) {
    // Declared inside the loop, so destroying the message is timed along with building it.
    proton::message message;
    fill(message);
    benchmark::DoNotOptimize(&message);
  }
}
QN_CASE(BM_BuildProton, "Build", "proton::message");

template <class State>
void BM_CloneProton(State& state) {
  proton::message source;
  fill(source);
  for ([[maybe_unused]] auto _ : state) {
    proton::message copy(source);
    // The copy starts with the source's identifier; a clone needs one of its own, so this replaces
    // it.
    copy.id(proton::uuid::random());
    benchmark::DoNotOptimize(&copy);
  }
}
QN_CASE(BM_CloneProton, "Clone", "proton::message");

template <class State>
void BM_ReadProton(State& state) {
  proton::message message;
  fill(message);
  for ([[maybe_unused]] auto _ : state) {
    // Makes the compiler assume the message may have changed, so the reads below cannot be moved
    // out of the loop.
    benchmark::DoNotOptimize(&message);
    std::size_t sum = proton::to_string(message.id()).size() + message.to().size() +
                      message.subject().size() + message.reply_to().size() + message.user().size() +
                      message.priority();
    // The typed get throws unless the body holds a binary, which is what fill stores.
    sum += proton::get<proton::binary>(message.body()).size();
    benchmark::DoNotOptimize(sum);
  }
}
QN_CASE(BM_ReadProton, "Read", "proton::message");

// Memory per message: proton::message values, with the four 20-character texts, a fresh
// identifier and an 8-byte body.
void keepProton(std::size_t n, qb::MemoryProbe& probe) {
  std::vector<proton::message> messages;
  // Reserved before the probe starts, so the array of n slots is allocated outside the measured
  // span and never regrows within it.
  messages.reserve(n);
  probe.start();
  for (std::size_t i = 0; i < n; ++i) {
    messages.emplace_back();
    proton::message& message = messages.back();
    message.id(proton::uuid::random());
    message.to(qb::memoryText(0));
    message.subject(qb::memoryText(1));
    message.reply_to(qb::memoryText(2));
    message.user(qb::memoryText(3));
    message.priority(qb::kPriority);
    message.body(proton::binary(qb::payloadBytes(), qb::payloadBytes() + 8));
  }
  // Measured while the vector still holds all n messages; they are destroyed on return.
  probe.measure();
}
// The initializer does the registering at program start; the bool itself is not read.
__attribute__((unused)) const bool kProtonMemory =
    qb::registerMemory("proton::message", sizeof(proton::message), keepProton);

}  // namespace
