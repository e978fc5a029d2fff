// The sentinel rule (sentinels.h): a placeholder is known by its class's name and the null
// message by its identifier text, so every copy of the library in a process agrees on both.
// This test program has a copy of the placeholder class of its own (it includes the library's
// private header, and the shared library keeps its type information to itself): the placeholder
// another copy of the library would make.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include <boost/make_shared.hpp>
#include <string>
#include <typeinfo>

#include "internal/sentinels.h"

namespace {

// A class of the same short name in another namespace is no placeholder.
namespace elsewhere {
class Placeholder : public Quillnote {
 public:
  explicit Placeholder(CommonMessageProperties record) : Quillnote(std::move(record)) {}
};
}  // namespace elsewhere

const char kNullText[] = "00000000-00000-00000-0000";

CommonMessageProperties standIn(const char* id) {
  CommonMessageProperties record{UUId(id), UUId(std::string{}), std::string{}, std::string{}};
  return record;
}

TEST(SentinelRule, EveryCopyOfTheLibraryAgrees) {
  const UUId id("0190a6f3-1c2b-7d4e-8f5a-6b7c8d9e0f1a");
  const boost::shared_ptr<Quillnote> ours = quillnote::placeholder(id);
  const boost::shared_ptr<Quillnote> theirs =
      boost::make_shared<quillnote::detail::Placeholder>(standIn(id.getValue().c_str()));
  const Quillnote& oursRef = *ours;
  const Quillnote& theirsRef = *theirs;
  ASSERT_NE(typeid(oursRef).name(), typeid(theirsRef).name())
      << "the test shares the library's type information: this case needs a shared library";

  struct Case {
    const char* what;
    boost::shared_ptr<Quillnote> message;
    bool placeholder, null;
  };
  const Case cases[] = {
      {"a placeholder", ours, true, false},
      {"another copy's placeholder", theirs, true, false},
      {"a clone of a placeholder", ours->clone(), false, false},
      {"a clone of another copy's placeholder", theirs->clone(), false, false},
      {"a placeholder of the null identifier", quillnote::placeholder(UUId(kNullText)), true, true},
      {"a message", boost::make_shared<Quillnote>(standIn(id.getValue().c_str())), false, false},
      {"a null message", boost::make_shared<NullMessage>(), false, true},
      {"a clone of a null message", NullMessage().clone(), false, false},
      {"a class of the same short name",
       boost::make_shared<elsewhere::Placeholder>(standIn(id.getValue().c_str())), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(quillnote::isPlaceholder(*c.message), c.placeholder);
    EXPECT_EQ(quillnote::isNull(*c.message), c.null);
  }
  EXPECT_TRUE(*theirs == *ours);
}

}  // namespace
