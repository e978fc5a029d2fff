// Runs one operation a given number of times, for callgrind: instruction counts do not move with
// the load on a shared machine the way times do. scripts/instruction-counts.sh runs each
// operation under callgrind, collecting only inside the count* function, and divides by n.
//   instruction_counts OPERATION n   (the operations are listed in main below)
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "previous_printer.h"
#include "support.h"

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

__attribute__((noinline)) std::size_t countBuildInPlace(long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) {
    Quillnote message(quillnote::InPlace(), kTarget, kType, kReply, kUser,
                      boost::make_shared<Payload>());
    sum += message.getMessageId().getValue()[35];
  }
  return sum;
}

__attribute__((noinline)) std::size_t countSharedBuild(long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i)
    sum += quillnote::makeMessage(kTarget, kType, kReply, kUser, boost::make_shared<Payload>())
               ->getMessageId()
               .getValue()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countSharedBuildByValue(long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i)
    sum += boost::make_shared<Quillnote>(CommonMessageProperties(kTarget, kType, kReply, kUser),
                                         boost::make_shared<Payload>())
               ->getMessageId()
               .getValue()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countReply(const boost::shared_ptr<Quillnote>& request,
                                                 long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i)
    sum += quillnote::replyTo(request, kType).getMessageId().getValue()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countReplyByHand(const boost::shared_ptr<Quillnote>& request,
                                                       long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) {
    CommonMessageProperties reply(request->getReplyTopic(), kType);
    reply.setRelatedToMessage(request);
    reply.setSessionId(request->getSessionId());
    reply.setUserId(request->getUserId());
    reply.setPriority(request->getPriority());
    reply.setDeliveryMode(request->getDeliveryMode());
    sum += reply.getMessageId().getValue()[35];
  }
  return sum;
}

__attribute__((noinline)) std::size_t countPrint(const Quillnote& message, std::ostringstream& out,
                                                 long n) {
  for (long i = 0; i < n; ++i) {
    out.seekp(0);
    out << message;
  }
  return static_cast<std::size_t>(out.tellp());
}

__attribute__((noinline)) std::size_t countPrintPrevious(const Quillnote& message,
                                                         std::ostringstream& out, long n) {
  for (long i = 0; i < n; ++i) {
    out.seekp(0);
    quillnote::bench::previousPrint(out, message);
  }
  return static_cast<std::size_t>(out.tellp());
}

__attribute__((noinline)) std::size_t countIdentifierFloor(quillnote::bench::Floors& floors,
                                                           long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += floors.identifier()[35];
  return sum;
}

__attribute__((noinline)) std::size_t countBuildFloor(quillnote::bench::Floors& floors, long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += floors.build().messageId[35];
  return sum;
}

__attribute__((noinline)) std::size_t countSharedBuildFloor(quillnote::bench::Floors& floors,
                                                            long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += floors.sharedBuild().fields.messageId[35];
  return sum;
}

__attribute__((noinline)) std::size_t countCloneFloor(quillnote::bench::Floors& floors,
                                                      const std::string& session,
                                                      const std::shared_ptr<void>& payload,
                                                      long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i) sum += floors.clone(session, payload).messageId[35];
  return sum;
}

__attribute__((noinline)) std::size_t countReplyFloor(quillnote::bench::Floors& floors,
                                                      const boost::shared_ptr<Quillnote>& request,
                                                      const std::shared_ptr<void>& held, long n) {
  std::size_t sum = 0;
  for (long i = 0; i < n; ++i)
    sum += floors
               .reply(request->getSessionId().getValue(), request->getReplyTopic(),
                      request->getUserId(), kType, held)
               .messageId[35];
  return sum;
}

__attribute__((noinline)) std::size_t countPrintFloor(quillnote::bench::Floors& floors,
                                                      const std::string* const* texts,
                                                      std::ostringstream& out, long n) {
  for (long i = 0; i < n; ++i) {
    out.seekp(0);
    floors.print(out, texts, 7);
  }
  return static_cast<std::size_t>(out.tellp());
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
  quillnote::bench::Floors floors;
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
  } else if (what == "build-in-place") {
    sum += countBuildInPlace(n);
  } else if (what == "shared-build") {
    sum += countSharedBuild(n);
  } else if (what == "shared-build-by-value") {
    sum += countSharedBuildByValue(n);
  } else if (what == "reply" || what == "reply-by-hand" || what == "reply-floor") {
    const auto request = quillnote::makeMessage(kTarget, kType, kReply, kUser, nullptr);
    const std::shared_ptr<void> held(request.get(), [request](void*) {});
    sum += what == "reply"           ? countReply(request, n)
           : what == "reply-by-hand" ? countReplyByHand(request, n)
                                     : countReplyFloor(floors, request, held, n);
  } else if (what == "print" || what == "print-previous" || what == "print-floor") {
    CommonMessageProperties record(kTarget, kType, kReply, kUser);
    const auto related = quillnote::makeMessage(kTarget, kType, nullptr);
    record.setRelatedToMessage(related);
    const Quillnote message(record, boost::make_shared<Payload>());
    const std::string* const texts[] = {&message.getMessageId().getValue(),
                                        &message.getMessageType(),
                                        &message.getReplyTopic(),
                                        &message.getTargetTopic(),
                                        &related->getMessageId().getValue(),
                                        &message.getSessionId().getValue(),
                                        &message.getUserId()};
    std::ostringstream out;
    out << message;  // grows the stream once, outside the counted part
    sum += what == "print"            ? countPrint(message, out, n)
           : what == "print-previous" ? countPrintPrevious(message, out, n)
                                      : countPrintFloor(floors, texts, out, n);
  } else if (what == "identifier-floor") {
    sum += countIdentifierFloor(floors, n);
  } else if (what == "build-floor") {
    sum += countBuildFloor(floors, n);
  } else if (what == "shared-build-floor") {
    sum += countSharedBuildFloor(floors, n);
  } else if (what == "clone-floor") {
    const std::string session = floors.identifier();
    const std::shared_ptr<void> payload = std::make_shared<Payload>();
    sum += countCloneFloor(floors, session, payload, n);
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
