// NATS C: a natsMsg with the same contents as ours, type, user, priority and a
// fresh identifier in headers. Built only when the library is found.
#include <nats/nats.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

// Opens the library on first use and tells the caller whether it may go on. The local static keeps
// the outcome, so later runs with the same State type don't call nats_Open again, yet a failure is
// still reported to each of them.
template <class State>
bool openNats(State& state) {
  static const bool opened = nats_Open(-1) == NATS_OK;
  if (!opened) state.SkipWithError("nats_Open failed");
  return opened;
}

// The caller owns the returned message and has to pass it to natsMsg_Destroy. Setting a header
// copies its text, so the local id may go out of scope on return.
natsMsg* build(boost::uuids::random_generator& generate) {
  natsMsg* message = nullptr;
  natsMsg_Create(&message, qb::targetTopic().c_str(), qb::replyTopic().c_str(),
                 reinterpret_cast<const char*>(qb::payloadBytes()),
                 static_cast<int>(qb::kPayloadBytes));
  const std::string id = boost::uuids::to_string(generate());
  natsMsgHeader_Set(message, "Nats-Msg-Id", id.c_str());
  natsMsgHeader_Set(message, "Type", qb::messageType().c_str());
  natsMsgHeader_Set(message, "User", qb::userId().c_str());
  natsMsgHeader_Set(message, "Priority", "1");
  return message;
}

template <class State>
void BM_BuildNats(State& state) {
  // SkipWithError doesn't leave the function, so this return is what keeps a message from being
  // built without the library.
  if (!openNats(state)) return;
  boost::uuids::random_generator generate;
  for ([[maybe_unused]] auto _ : state) {
    natsMsg* message = build(generate);
    benchmark::DoNotOptimize(message);
    natsMsg_Destroy(message);
  }
}
QN_CASE(BM_BuildNats, "Build", "nats natsMsg");

// natsMsg has no copy: a new message from the source's subject, reply, data and
// headers.
template <class State>
void BM_CloneNats(State& state) {
  if (!openNats(state)) return;
  boost::uuids::random_generator generate;
  natsMsg* source = build(generate);
  for ([[maybe_unused]] auto _ : state) {
    natsMsg* copy = nullptr;
    natsMsg_Create(&copy, natsMsg_GetSubject(source), natsMsg_GetReply(source),
                   natsMsg_GetData(source), natsMsg_GetDataLength(source));
    const char** keys = nullptr;
    int count = 0;
    // The call allocates the array of keys, while the names in it and the values read below still
    // belong to source. That is why the array alone is freed, and source has to outlive the loop.
    natsMsgHeader_Keys(source, &keys, &count);
    for (int i = 0; i < count; ++i) {
      const char* value = nullptr;
      natsMsgHeader_Get(source, keys[i], &value);
      natsMsgHeader_Set(copy, keys[i], value);
    }
    std::free(keys);
    const std::string id = boost::uuids::to_string(generate());
    // The loop above has already copied the source's identifier. Setting the same key replaces it,
    // so five sets leave four headers.
    natsMsgHeader_Set(copy, "Nats-Msg-Id", id.c_str());
    benchmark::DoNotOptimize(copy);
    natsMsg_Destroy(copy);
  }
  natsMsg_Destroy(source);
}
QN_CASE(BM_CloneNats, "Clone", "nats natsMsg");

template <class State>
void BM_ReadNats(State& state) {
  if (!openNats(state)) return;
  boost::uuids::random_generator generate;
  natsMsg* message = build(generate);
  for ([[maybe_unused]] auto _ : state) {
    // The compiler has to assume the message may have changed here, so it can't move the reads out
    // of the loop.
    benchmark::DoNotOptimize(message);
    std::size_t sum = std::char_traits<char>::length(natsMsg_GetSubject(message)) +
                      std::char_traits<char>::length(natsMsg_GetReply(message)) +
                      static_cast<std::size_t>(natsMsg_GetDataLength(message));
    for (const char* key : {"Nats-Msg-Id", "Type", "User", "Priority"}) {
      const char* value = nullptr;
      if (natsMsgHeader_Get(message, key, &value) == NATS_OK)
        sum += std::char_traits<char>::length(value);
    }
    benchmark::DoNotOptimize(sum);
  }
  natsMsg_Destroy(message);
}
QN_CASE(BM_ReadNats, "Read", "nats natsMsg");

// Memory per message: natsMsg objects with the four 20-character texts (subject, reply and two
// headers), an identifier header and an 8-byte body.
void keepNats(std::size_t n, qb::MemoryProbe& probe) {
  if (nats_Open(-1) != NATS_OK) return;  // not measured: the table says so
  boost::uuids::random_generator generate;
  std::vector<natsMsg*> messages;
  // Reserved before the probe starts, so the pointer array isn't counted as heap use; the
  // pointer's size is given at registration instead.
  messages.reserve(n);
  probe.start();
  for (std::size_t i = 0; i < n; ++i) {
    natsMsg* message = nullptr;
    natsMsg_Create(&message, qb::memoryText(0).c_str(), qb::memoryText(2).c_str(),
                   reinterpret_cast<const char*>(qb::payloadBytes()), 8);
    const std::string id = boost::uuids::to_string(generate());
    natsMsgHeader_Set(message, "Nats-Msg-Id", id.c_str());
    natsMsgHeader_Set(message, "Type", qb::memoryText(1).c_str());
    natsMsgHeader_Set(message, "User", qb::memoryText(3).c_str());
    messages.push_back(message);
  }
  // Measured while the n messages are still alive, then they are destroyed.
  probe.measure();
  for (natsMsg* message : messages) natsMsg_Destroy(message);
}
// The initializer registers keepNats during static initialization. The name has to equal the
// subject of the Build case, because printPairedFigures compares the two texts to find the memory
// of the fastest build peer.
__attribute__((unused)) const bool kNatsMemory =
    qb::registerMemory("nats natsMsg", sizeof(natsMsg*), keepNats);

}  // namespace
