// Qpid Proton C++: its identifier, and a proton::message carrying the same
// contents as ours. Built only when the library is found.
#include <proton/binary.hpp>
#include <proton/message.hpp>
#include <proton/message_id.hpp>
#include <proton/uuid.hpp>
#include <proton/value.hpp>
#include <string>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

void BM_IdentifierProton(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = proton::uuid::random().str();
    benchmark::DoNotOptimize(text.data());
  }
}
QN_BENCHMARK(BM_IdentifierProton, "Identifier", "proton uuid::random().str()")
    ->Threads(1)
    ->Threads(8);

void fill(proton::message& message) {
  message.id(proton::uuid::random());
  message.to(qb::targetTopic());
  message.subject(qb::messageType());
  message.reply_to(qb::replyTopic());
  message.user(qb::userId());
  message.priority(qb::kPriority);
  message.body(proton::binary(qb::payloadBytes(), qb::payloadBytes() + qb::kPayloadBytes));
}

void BM_BuildProton(benchmark::State& state) {
  for (auto _ : state) {
    proton::message message;
    fill(message);
    benchmark::DoNotOptimize(&message);
  }
}
QN_BENCHMARK(BM_BuildProton, "Build", "proton::message");

void BM_CloneProton(benchmark::State& state) {
  proton::message source;
  fill(source);
  for (auto _ : state) {
    proton::message copy(source);
    copy.id(proton::uuid::random());
    benchmark::DoNotOptimize(&copy);
  }
}
QN_BENCHMARK(BM_CloneProton, "Clone", "proton::message");

void BM_ReadProton(benchmark::State& state) {
  proton::message message;
  fill(message);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&message);
    std::size_t sum = proton::to_string(message.id()).size() + message.to().size() +
                      message.subject().size() + message.reply_to().size() + message.user().size() +
                      message.priority();
    sum += proton::get<proton::binary>(message.body()).size();
    benchmark::DoNotOptimize(sum);
  }
}
QN_BENCHMARK(BM_ReadProton, "Read", "proton::message");

}  // namespace
