// The floors (support.h): the keystream they draw from and the work each operation cannot avoid.
#include <quillnote/message.h>

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "support.h"

namespace quillnote {
namespace bench {

Keystream::Keystream() : key_(), stream_() {
  if (sodium_init() < 0) {
    std::fprintf(stderr, "libsodium could not be initialised\n");
    std::abort();
  }
  randombytes_buf(key_, sizeof key_);
}

void Keystream::refill() {
  static const unsigned char kNonce[crypto_stream_chacha20_ietf_NONCEBYTES] = {};
  crypto_stream_chacha20_ietf(stream_, sizeof stream_, kNonce, key_);
  std::memcpy(key_, stream_, sizeof key_);
  sodium_memzero(stream_, sizeof key_);
  position_ = sizeof key_;
}

namespace {

struct HexPairs {
  char digits[512]{};
  constexpr HexPairs() {
    for (std::size_t i = 0; i < 256; ++i) {
      digits[2 * i] = "0123456789abcdef"[i >> 4];
      digits[2 * i + 1] = "0123456789abcdef"[i & 15];
    }
  }
};
constexpr HexPairs kHex{};

// What a message holds, with the 64-byte payload of the cases.
struct FloorPayload {
  void* vtable;  // the payload object's own pointer to its type
  unsigned char data[kPayloadBytes];
};
struct MessageSized {
  unsigned char bytes[sizeof(Quillnote)];
};

}  // namespace

__attribute__((noinline)) void Floors::identifierText(std::uint64_t millis, char* out) {
  const std::uint64_t fresh = keystream_.take(6);
  const std::uint32_t counter = counter_++ & 0x3ffffffu;
  unsigned char bytes[16];
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned char>(millis >> (40 - 8 * i));
  bytes[6] = static_cast<unsigned char>(0x70u | (counter >> 22));
  bytes[7] = static_cast<unsigned char>(counter >> 14);
  bytes[8] = static_cast<unsigned char>(0x80u | ((counter >> 8) & 0x3fu));
  bytes[9] = static_cast<unsigned char>(counter);
  for (int i = 10; i < 16; ++i) bytes[i] = static_cast<unsigned char>(fresh >> (8 * (15 - i)));
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    std::memcpy(out, &kHex.digits[2 * std::size_t{bytes[i]}], 2);
    out += 2;
  }
}

__attribute__((noinline)) std::string Floors::identifier() {
  char text[36];
  identifierText(readClock(), text);
  return std::string(text, sizeof text);
}

__attribute__((noinline)) Floors::Build Floors::build() {
  const std::uint64_t millis = readClock();
  char texts[72];
  identifierText(millis, texts);
  identifierText(millis, texts + 36);
  return Build{std::string(texts, 36),
               messageType(),
               replyTopic(),
               targetTopic(),
               std::string(texts + 36, 36),
               userId(),
               std::make_shared<FloorPayload>(FloorPayload{nullptr, {}})};
}

__attribute__((noinline)) Floors::SharedBuild Floors::sharedBuild() {
  return SharedBuild{build(), std::make_shared<MessageSized>()};
}

__attribute__((noinline)) Floors::Clone Floors::clone(const std::string& sessionId,
                                                      const std::shared_ptr<void>& payload) {
  char text[36];
  identifierText(readClock(), text);
  return Clone{std::string(text, sizeof text),
               messageType(),
               replyTopic(),
               targetTopic(),
               sessionId,
               userId(),
               std::make_shared<MessageSized>(),
               payload};
}

__attribute__((noinline)) Floors::Reply Floors::reply(const std::string& sessionId,
                                                      const std::string& replyTopic,
                                                      const std::string& userId,
                                                      const std::string& messageType,
                                                      const std::shared_ptr<void>& request) {
  char text[36];
  identifierText(readClock(), text);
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
    used += sizeof kLabel - 1;
    for (const char c : text) {  // no early exit, so the loop vectorises
      const auto byte = static_cast<unsigned char>(c);
      bad |= static_cast<unsigned>(byte < 0x20 || byte > 0x7e || byte == '"' || byte == '\\');
    }
    std::memcpy(line + used, text.data(), text.size());
    used += text.size();
    line[used++] = '"';
  }
  line[used++] = static_cast<char>('0' + (bad & 1));
  out.write(line, static_cast<std::streamsize>(used));
}

}  // namespace bench
}  // namespace quillnote
