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
