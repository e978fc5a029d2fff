// Runs one operation a given number of times, for callgrind: instruction counts do not move with
// the load on a shared machine the way times do. An operation is a driver's (releases/driver.h),
// run on today's build or a before side, or a floor's (floors.cpp); every one is called through
// the same function pointer in countLoop, the one function scripts/instruction-counts.sh has
// callgrind collect in, so each side pays the same call.
//   quillnote_instruction_counts SIDE OPERATION n    (SIDE: today, a before side, or floor)
//   quillnote_instruction_counts --sides             (the sides this build has, one a line)
// Like the benchmark program, it links no Quillnote library itself: each build is in its
// driver's load group.
#include <quillnote/message.h>
#include <quillnote/serializable.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "releases/sides.h"
#include "support.h"

namespace {

namespace qb = quillnote::bench;

// What a floor works on: the inputs its operation reads, made once.
struct FloorInputs {
  qb::Floors floors;
  qb::Floors::Payload payload = boost::make_shared<ISerializable>();
  qb::Floors::Message request;  // empty: the count of a shared_ptr copy does not need a message
  std::string session = floors.identifier();
  std::string texts[7] = {session,           qb::messageType(),   qb::replyTopic(),
                          qb::targetTopic(), floors.identifier(), session,
                          qb::userId()};
  const std::string* pointers[7] = {&texts[0], &texts[1], &texts[2], &texts[3],
                                    &texts[4], &texts[5], &texts[6]};
  qb::NullStream out;
};

FloorInputs& inputs(void* context) { return *static_cast<FloorInputs*>(context); }

template <class T>
void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

const quillnote_bench_operation kFloors[] = {
    {"Identifier", [](void* c) { keep(inputs(c).floors.identifier()[35]); }},
    {"Build", [](void* c) { keep(inputs(c).floors.build(qb::payloadBytes()).messageId[35]); }},
    {"Shared build",
     [](void* c) { keep(inputs(c).floors.sharedBuild(qb::payloadBytes()).fields.messageId[35]); }},
    {"Clone",
     [](void* c) {
       FloorInputs& in = inputs(c);
       keep(in.floors.clone(in.session, in.payload).messageId[35]);
     }},
    {"Reply",
     [](void* c) {
       FloorInputs& in = inputs(c);
       keep(in.floors
                .reply(in.session, qb::replyTopic(), qb::userId(), qb::messageType(), in.request)
                .messageId[35]);
     }},
    {"Print message",
     [](void* c) {
       FloorInputs& in = inputs(c);
       in.floors.print(in.out, in.pointers, 7);
     }},
    {nullptr, nullptr},
};

}  // namespace

// extern "C" so that callgrind's --toggle-collect can name it plainly.
extern "C" __attribute__((noinline)) void countLoop(void (*run)(void*), void* context, long n) {
  for (long i = 0; i < n; ++i) run(context);
}

int main(int argc, char** argv) {
  std::string error;
  const std::vector<qb::Side>& sides = qb::loadSides(error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--sides") == 0) {
    for (const qb::Side& side : sides) std::printf("%s\n", side.name.c_str());
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SIDE OPERATION n | --sides\n", argv[0]);
    return 2;
  }
  const std::string sideName = argv[1], operation = argv[2];
  const long n = std::atol(argv[3]);
  const quillnote_bench_operation* operations = kFloors;
  void* context = nullptr;
  void (*freeContext)(void*) = [](void* c) { delete static_cast<FloorInputs*>(c); };
  if (sideName == "floor") {
    context = new FloorInputs;
  } else {
    for (const qb::Side& side : sides) {
      if (side.name != sideName) continue;
      operations = side.driver->operations;
      context = side.driver->make_fixture();
      freeContext = side.driver->free_fixture;
    }
    if (context == nullptr) {
      std::fprintf(stderr, "no side %s in this build\n", sideName.c_str());
      return 2;
    }
  }
  for (const quillnote_bench_operation* op = operations; op->name != nullptr; ++op) {
    if (operation != op->name) continue;
    op->run(context);  // the thread's identifier state and the stream set up, uncounted
    countLoop(op->run, context, n);
    freeContext(context);
    return 0;
  }
  std::fprintf(stderr, "%s has no operation '%s'\n", sideName.c_str(), operation.c_str());
  freeContext(context);
  return 3;  // not an error of the build: the script leaves the cell empty
}
