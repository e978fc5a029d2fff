// Runs one operation a given number of times, for callgrind: instruction counts do not move with
// the load on a shared machine the way times do. scripts/instruction-counts.sh runs each
// operation under callgrind, collecting only inside the count* function, and divides by n.
//   instruction_counts identifier|build|clone|validate20|validate255 n
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Payload : ISerializable {
  unsigned char data[64] = {};
};

const std::string kTarget = "target://orders.created.eu-west";
const std::string kReply = "event://orders.replies.eu-west";
const std::string kType = "order.created";
const std::string kUser = "user-4711";

}  // namespace

// extern "C" so that callgrind's --toggle-collect can name them plainly.
extern "C" {

__attribute__((noinline)) std::size_t countIdentifier(long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += UUId().getValue()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countBuild(long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) {
    Quillnote message(CommonMessageProperties(kTarget, kType, kReply, kUser),
                      boost::make_shared<Payload>());
    sum += message.getMessageId().getValue()[35];
  }
  return sum;
}

__attribute__((noinline)) std::size_t countClone(const Quillnote& source, long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += source.clone()->getMessageId().getValue()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countValidate(const std::string& topic, long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) {
    asm volatile("" : : "r"(topic.data()) : "memory");  // keeps the call in the loop
    sum += static_cast<std::size_t>(CommonMessageProperties::validateTopic(topic, false));
  }
  return sum;
}
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s identifier|build|clone|validate20|validate255 n\n", argv[0]);
    return 2;
  }
  const long n = std::atol(argv[2]);
  const std::string what = argv[1];
  std::size_t sum = 0;
  UUId warm;  // the thread's generator state is set up once, outside the counted part
  sum += warm.getValue().size();
  if (what == "identifier") {
    sum += countIdentifier(n);
  } else if (what == "build") {
    sum += countBuild(n);
  } else if (what == "clone") {
    Quillnote source(CommonMessageProperties(kTarget, kType, kReply, kUser),
                     boost::make_shared<Payload>());
    sum += countClone(source, n);
  } else if (what == "validate20" || what == "validate255") {
    std::string topic = "target://";
    const std::size_t length = what == "validate20" ? 20 : 255;
    while (topic.size() < length) topic += 'a' + static_cast<char>(topic.size() % 26);
    sum += countValidate(topic, n);
  } else {
    std::fprintf(stderr, "unknown operation %s\n", what.c_str());
    return 2;
  }
  std::printf("%zu\n", sum);
  return 0;
}
