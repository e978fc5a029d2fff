// What every build, clone, read and print case carries, shared by the cases and the drivers
// (releases/driver.cpp), so that today's library and a release's do the same job. Both topics are
// longer than the small-string buffer, so they are heap strings; the type and the user fit in it.
// Also the stream the printing cases write to.
#ifndef QUILLNOTE_BENCHMARKS_TEXTS_H
#define QUILLNOTE_BENCHMARKS_TEXTS_H

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace quillnote {
namespace bench {

inline const std::string& targetTopic() {
  static const std::string text = "target://orders.created.eu-west";
  return text;
}
inline const std::string& replyTopic() {
  static const std::string text = "event://orders.replies.eu-west";
  return text;
}
inline const std::string& messageType() {
  static const std::string text = "order.created";
  return text;
}
inline const std::string& userId() {
  static const std::string text = "user-4711";
  return text;
}
constexpr int kPriority = 1;
constexpr std::size_t kPayloadBytes = 64;

// 64 bytes of payload, copied into each message that is built.
inline const unsigned char* payloadBytes() {
  static const unsigned char bytes[kPayloadBytes] = {
      0x51, 0x75, 0x69, 0x6c, 0x6c, 0x6e, 0x6f, 0x74, 0x65, 0x20, 0x70, 0x61, 0x79,
      0x6c, 0x6f, 0x61, 0x64, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
      0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
      0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x20, 0x21, 0x22,
      0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e};
  return bytes;
}

// The identifiers and texts of a received message, as a transport hands them over.
constexpr char kReceivedMessageId[] = "01a29fa3-0a44-731b-9777-5b3326c454f0";
constexpr char kReceivedSessionId[] = "01a29fa3-0a44-731c-a489-ac8f59304816";

// A stream that takes every byte and keeps none: the printing cases measure the printer, not a
// buffer's growth. It counts what it was given, so nothing written can be left out.
class NullBuffer : public std::streambuf {
 public:
  std::size_t written = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    written += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    ++written;
    return traits_type::not_eof(c);
  }
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}
  std::size_t written() const { return buffer_.written; }

 private:
  NullBuffer buffer_;
};

}  // namespace bench
}  // namespace quillnote

#endif  // QUILLNOTE_BENCHMARKS_TEXTS_H
