// What the release walk's tests share (release_walk_test.cpp, and the allocation test program's
// release_allocation_test.cpp): chains of messages, a check that all of them are gone, and a
// thread with a small stack to release them on.
#ifndef QUILLNOTE_RELEASE_RELEASE_TEST_SUPPORT_H
#define QUILLNOTE_RELEASE_RELEASE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <pthread.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace quillnote_release_test {

using Link = boost::shared_ptr<Quillnote>;
using Watch = std::vector<boost::weak_ptr<Quillnote>>;

// The newest of `links` messages, each related to the one before; every one goes to `watch`.
// The texts fit the small-string buffer: a message is one allocation.
inline Link chainOf(std::size_t links, Watch& watch) {
  CommonMessageProperties record(UUId("walk"), UUId("walk"), std::string(), std::string());
  Link newest;
  for (std::size_t i = 0; i < links; ++i) {
    record.setRelatedToMessage(std::move(newest));
    newest = boost::make_shared<Quillnote>(record);
    watch.push_back(newest);
  }
  return newest;
}

// A payload that releases its chains in order when it goes: each chain's newest message puts
// off its link at once, so as many links wait together as there are chains.
struct Fan : ISerializable {
  ~Fan() override {
    for (Link& chain : chains) chain.reset();
  }
  std::vector<Link> chains;
};

// A message related to a carrier whose payload is a Fan of `chains` chains of `links` links:
// releasing it releases the carrier by a walk, inside which `chains` links wait at once.
inline Link fanOf(std::size_t chains, std::size_t links, Watch& watch) {
  auto fan = boost::make_shared<Fan>();
  for (std::size_t i = 0; i < chains; ++i) fan->chains.push_back(chainOf(links, watch));
  CommonMessageProperties record;
  record.setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties(), fan));
  watch.push_back(record.getRelatedToMessage());
  return boost::make_shared<Quillnote>(record);
}

// A payload holding one message, which its own destructor releases, as a user's payload would.
struct Holder : ISerializable {
  explicit Holder(Link held) : message(std::move(held)) {}
  Link message;
};

// A message related to `related` whose payload, if `held` is given, is a Holder of it; it goes
// to `watch`. One block for the message, one for its payload.
inline Link messageOf(Link related, Link held, Watch& watch) {
  CommonMessageProperties record(UUId("walk"), UUId("walk"), std::string(), std::string());
  record.setRelatedToMessage(std::move(related));
  boost::shared_ptr<ISerializable> payload;
  if (held) payload = boost::make_shared<Holder>(std::move(held));
  Link message = boost::make_shared<Quillnote>(std::move(record), std::move(payload));
  watch.push_back(message);
  return message;
}

// The graphs related links and payload-held messages can form.
enum class Shape {
  kComb,         // a chain whose every message's payload holds a message with a link of its own
  kPayloadComb,  // a chain through payloads, every message with a related message of its own
  kTree,         // every message's payload holds one subtree and its link leads to another
  kMixed,        // links and payloads drawn at random, as deep as the draw makes them
};

struct ShapeCase {
  Shape shape;
  const char* name;
};

constexpr ShapeCase kShapes[] = {{Shape::kComb, "comb"},
                                 {Shape::kPayloadComb, "comb through payloads"},
                                 {Shape::kTree, "tree"},
                                 {Shape::kMixed, "mixed"}};

// A graph of `shape` of about `messages` messages (at least), every one watched; the message
// that holds it all is returned. Built from the far end, so building needs no recursion either.
inline Link shapeOf(Shape shape, std::size_t messages, Watch& watch) {
  watch.reserve(watch.size() + messages + 2);
  const std::size_t start = watch.size();
  auto built = [&] { return watch.size() - start; };
  Link root;
  switch (shape) {
    case Shape::kComb:
      while (built() < messages) {
        Link tooth = messageOf(messageOf(Link(), Link(), watch), Link(), watch);
        root = messageOf(std::move(root), std::move(tooth), watch);
      }
      break;
    case Shape::kPayloadComb:
      while (built() < messages) {
        root = messageOf(messageOf(Link(), Link(), watch), std::move(root), watch);
      }
      break;
    case Shape::kTree: {
      std::vector<Link> level;
      while (built() < messages / 2) level.push_back(messageOf(Link(), Link(), watch));
      while (level.size() > 1) {
        std::vector<Link> above;
        for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
          above.push_back(messageOf(std::move(level[i]), std::move(level[i + 1]), watch));
        }
        if (level.size() % 2 == 1) above.push_back(std::move(level.back()));
        level.swap(above);
      }
      root = std::move(level.front());
      break;
    }
    case Shape::kMixed: {
      std::vector<Link> pool;
      auto take = [&pool] {
        Link taken;
        if (!pool.empty()) {
          taken = std::move(pool.back());
          pool.pop_back();
        }
        return taken;
      };
      unsigned long long draw = 0x9e3779b97f4a7c15ull;
      while (built() < messages) {
        draw = draw * 6364136223846793005ull + 1442695040888963407ull;
        switch ((draw >> 33) % 5) {
          case 0:
            pool.push_back(messageOf(Link(), Link(), watch));
            break;
          case 1:
            pool.push_back(messageOf(take(), Link(), watch));
            break;
          case 2:
            pool.push_back(messageOf(Link(), take(), watch));
            break;
          default: {
            Link related = take();
            pool.push_back(messageOf(std::move(related), take(), watch));
          }
        }
      }
      while (pool.size() > 1) {
        Link related = take();
        pool.push_back(messageOf(std::move(related), take(), watch));
      }
      root = take();
      break;
    }
  }
  return root;
}

// True when every message watched is gone.
inline bool released(const Watch& watch) {
  for (const boost::weak_ptr<Quillnote>& message : watch) {
    if (!message.expired()) return false;
  }
  return true;
}

// Runs body(argument) on a thread with a 256 KiB stack.
inline void onSmallStack(void* (*body)(void*), void* argument) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, body, argument), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

}  // namespace quillnote_release_test

#endif  // QUILLNOTE_RELEASE_RELEASE_TEST_SUPPORT_H
