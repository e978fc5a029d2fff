// The floors (support.h): the keystream they draw from and the work each operation cannot avoid.
#include <quillnote/message.h>
#include <quillnote/serializable.h>

#include <sodium.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>

#include "sequence/sequence.h"
#include "support.h"
#include "text/text.h"

namespace quillnote {
namespace bench {

Keystream::Keystream() : key_(), stream_() {
  // sodium_init returns 1 when the library is already initialised, so just a negative result
  // counts as failure and later instances pass.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "libsodium could not be initialised\n");
    std::abort();
  }
  randombytes_buf(key_, sizeof key_);
}

// Each key generates one buffer and is then replaced by the first bytes of that buffer, which is
// why a constant nonce does not repeat a stream. The copy must come before the wipe, and position_
// then starts past the wiped bytes so that they are not handed out as output.
void Keystream::refill() {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  crypto_stream_chacha20_ietf(stream_, sizeof stream_, kNonce, key_);
  std::memcpy(key_, stream_, sizeof key_);
  sodium_memzero(stream_, sizeof key_);
  position_ = sizeof key_;
}

namespace {

// The payload the cases give a message: 64 bytes copied in.
struct FloorPayload : ISerializable {
  // Copies kPayloadBytes whatever the caller has, so the pointer must have that many readable
  // bytes behind it.
  explicit FloorPayload(const unsigned char* bytes) { std::memcpy(data, bytes, sizeof data); }
  unsigned char data[kPayloadBytes];
};
// Raw storage as large as a message: with make_shared_noinit it costs the allocation without
// constructing any fields.
struct MessageSized {
  unsigned char bytes[sizeof(Quillnote)];
};

}  // namespace

// This is the wall clock, so two readings can be equal or even go backwards.
std::uint64_t Floors::readTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return detail::ticksFromClock(now.tv_sec, now.tv_nsec);
}

// Advances a local copy of the tick and counter, then stores both back so the next call continues
// from them. The seed bytes are drawn inside the callback, when advance asks for them, and the
// fresh bytes after it. The callers give out room for 36 characters and take no terminator from
// it.
__attribute__((noinline)) void Floors::identifierText(std::uint64_t ticks, char* out) {
  detail::Sequence sequence{lastTick_, counter_};
  sequence.advance(ticks, [this] { return keystream_.take(detail::kSeedBytes); });
  lastTick_ = sequence.lastTick;
  counter_ = sequence.counter;
  detail::writeIdentifier(out, sequence, keystream_.take(detail::kFreshBytes));
}

__attribute__((noinline)) std::string Floors::identifier() {
  char text[36];
  identifierText(readTicks(), text);
  return std::string(text, sizeof text);
}

__attribute__((noinline)) Floors::Build Floors::build(const unsigned char* payloadBytes) {
  const std::uint64_t ticks = readTicks();
  char texts[72];
  // Both identifiers share one clock reading; the second call starts from the state the first
  // stored. Their texts fill characters 0 to 35 and 36 to 71.
  identifierText(ticks, texts);
  identifierText(ticks, texts + 36);
  return Build{std::string(texts, 36),
               messageType(),
               replyTopic(),
               targetTopic(),
               std::string(texts + 36, 36),
               userId(),
               boost::make_shared<FloorPayload>(payloadBytes)};
}

__attribute__((noinline)) Floors::SharedBuild Floors::sharedBuild(
    const unsigned char* payloadBytes) {
  return SharedBuild{build(payloadBytes), boost::make_shared_noinit<MessageSized>()};
}

// The session identifier comes from the caller, so one identifier is generated here where build
// makes two.
__attribute__((noinline)) Floors::Clone Floors::clone(const std::string& sessionId,
                                                      const Payload& payload) {
  char text[36];
  identifierText(readTicks(), text);
  return Clone{std::string(text, sizeof text),
               messageType(),
               replyTopic(),
               targetTopic(),
               sessionId,
               userId(),
               boost::make_shared_noinit<MessageSized>(),
               payload};
}

// The parameters replyTopic, userId and messageType hide the functions of those names that build
// and clone call.
__attribute__((noinline)) Floors::Reply Floors::reply(const std::string& sessionId,
                                                      const std::string& replyTopic,
                                                      const std::string& userId,
                                                      const std::string& messageType,
                                                      const Message& request) {
  char text[36];
  identifierText(readTicks(), text);
  return Reply{std::string(text, sizeof text), messageType, replyTopic, sessionId, userId, request};
}

__attribute__((noinline)) void Floors::print(std::ostream& out, const std::string* const* texts,
                                             std::size_t count) {
  static const char kLabel[] = ", someField=\"";
  char line[1024];
  std::size_t used = 0;
  unsigned bad = 0;
  for (std::size_t t = 0; t < count; ++t) {
    const std::string& text = *texts[t];
    std::memcpy(line + used, kLabel, sizeof kLabel - 1);
    // sizeof counts the terminating null, so one less gives the label's 13 characters.
    used += sizeof kLabel - 1;
    for (const char c : text) {  // no early exit, so the loop vectorises
      const auto byte = static_cast<unsigned char>(c);
      // Once set, the flag stays set for the remaining texts: a tab (0x09) in the first one still
      // gives '1' at the end.
      bad |= static_cast<unsigned>(byte < 0x20 || byte > 0x7e || byte == '"' || byte == '\\');
    }
    std::memcpy(line + used, text.data(), text.size());
    used += text.size();
    line[used++] = '"';
  }
  // Writing the flag into the output makes the scan's result used, so the compiler cannot drop the
  // loop.
  line[used++] = static_cast<char>('0' + (bad & 1));
  out.write(line, static_cast<std::streamsize>(used));
}

}  // namespace bench
}  // namespace quillnote
