// payloadAs: the payload as its own type.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/serializable.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::validRecord;

// Shares only the ISerializable base with the stored payload, so asking for it must fail.
struct OtherPayload : ISerializable {};
struct DerivedPayload : quillnote_test::Payload {};

TEST(PayloadAs, GivesThePayloadOnlyAsItsOwnType) {
  auto payload = boost::make_shared<DerivedPayload>();
  const Quillnote withPayload(validRecord(), payload);
  const Quillnote without(validRecord());

  EXPECT_EQ(quillnote::payloadAs<DerivedPayload>(withPayload), payload);
  EXPECT_EQ(quillnote::payloadAs<quillnote_test::Payload>(withPayload).get(), payload.get());
  // A payload of another type gives an empty pointer, just as a missing payload does below, so the
  // result alone does not tell the two apart.
  EXPECT_EQ(quillnote::payloadAs<OtherPayload>(withPayload), nullptr);
  EXPECT_EQ(quillnote::payloadAs<DerivedPayload>(without), nullptr);
  // The pointers returned earlier were temporaries that ended with their statements, so only this
  // one adds to the count.
  const auto held = quillnote::payloadAs<DerivedPayload>(withPayload);
  EXPECT_EQ(payload.use_count(), 3);  // ours, the message's and the one just returned
}

}  // namespace
