// The sentinels: isNull, and placeholders for related messages known by identifier.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::kV4;
using quillnote_test::kV7;
using quillnote_test::validRecord;
using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

const char kNullId[] = "00000000-00000-00000-0000";

TEST(IsNull, TrueExactlyForTheNullIdentifier) {
  const NullMessage none;
  // A clone gets an identifier of its own, so a copy made this way is no longer null.
  const boost::shared_ptr<Quillnote> nullClone = none.clone();
  const Quillnote ordinary(validRecord());
  CommonMessageProperties nullIdRecord = validRecord();
  // An ordinary Quillnote with the null identifier counts as null: isNull reads the identifier's
  // text and not the class.
  nullIdRecord.setMessageId(none.getMessageId());
  const Quillnote carriesNullId(nullIdRecord);

  // The cases hold references, so the messages are named locals that outlive the array.
  struct Case {
    const char* name;
    const Quillnote& message;
    bool expected;
  };
  const Case cases[] = {
      {"null message", none, true},
      {"clone of a null message", *nullClone, false},
      {"ordinary message", ordinary, false},
      {"message given the null identifier", carriesNullId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quillnote::isNull(c.message), c.expected);
    // isNull must give the same answer as comparing with a real null message, which it replaces
    // without building one.
    EXPECT_EQ(quillnote::isNull(c.message), c.message == none);
  }
  // Texts one byte off the null identifier: shorter, longer, one digit changed.
  const std::string nullText = none.getMessageId().getValue();
  // The null text has 25 bytes; these have 24, 26, 25, 25 and 0. The first is a prefix of it and
  // the second begins with it, so a comparison that ignored the lengths would take both for null.
  for (const std::string& text :
       {nullText.substr(0, nullText.size() - 1), nullText + "0", "1" + nullText.substr(1),
        nullText.substr(0, nullText.size() - 1) + "1", std::string()}) {
    SCOPED_TRACE(text);
    CommonMessageProperties record = validRecord();
    record.setMessageId(UUId(text));
    EXPECT_FALSE(quillnote::isNull(Quillnote(record)));
  }
}

TEST(Placeholder, CarriesTheIdentifierAndNothingElse) {
  const UUId id(kV7);
  const boost::shared_ptr<Quillnote> stand = quillnote::placeholder(id);
  ASSERT_TRUE(stand);
  EXPECT_EQ(stand.use_count(), 1);
  EXPECT_EQ(stand->getMessageId(), id);
  // The session is an empty text and not a generated identifier, unlike the null message's.
  EXPECT_EQ(stand->getSessionId().getValue(), "");
  EXPECT_EQ(stand->getMessageType(), "");
  EXPECT_EQ(stand->getTargetTopic(), "");
  EXPECT_EQ(stand->getReplyTopic(), "");
  EXPECT_EQ(stand->getUserId(), "");
  // makePlaceholder sets no priority, so this is the record's default; the null message's record
  // sets 2.
  EXPECT_EQ(stand->getPriority(), 1);
  EXPECT_EQ(stand->getDeliveryMode(), Props::DefaultDelivery);
  EXPECT_FALSE(stand->getRelatedToMessage());
  EXPECT_FALSE(stand->getPayload());
}

TEST(Placeholder, EqualsTheMessageItStandsForAndIsToldApart) {
  CommonMessageProperties record = quillnote_test::addressedRecord();
  const auto original = boost::make_shared<Quillnote>(record);
  const boost::shared_ptr<Quillnote> stand = quillnote::placeholder(original->getMessageId());
  EXPECT_TRUE(*stand == *original);
  EXPECT_TRUE(*original == *stand);
  EXPECT_FALSE(*stand != *original);
  // Equality goes by identifier across classes: this placeholder equals a null message without
  // being a NullMessage.
  EXPECT_TRUE(*quillnote::placeholder(UUId(kNullId)) == NullMessage());

  const NullMessage none;
  const boost::shared_ptr<Quillnote> standClone = stand->clone();
  // The record carries the identifier but not the class, so a message built from it is a plain
  // one.
  const Quillnote fromItsRecord(stand->getProperties());
  struct Case {
    const char* name;
    const Quillnote& message;
    bool placeholder;
  };
  const Case cases[] = {
      {"placeholder", *stand, true},
      {"the message it stands for", *original, false},
      {"null message", none, false},
      {"clone of a placeholder", *standClone, false},
      {"message from a placeholder's record", fromItsRecord, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quillnote::isPlaceholder(c.message), c.placeholder);
  }
  EXPECT_NE(standClone->getMessageId(), stand->getMessageId());
  // Through a reference to a polymorphic class, typeid gives the type of the object itself:
  // cloning a placeholder yields a plain Quillnote.
  const Quillnote& cloned = *standClone;
  EXPECT_EQ(typeid(cloned), typeid(Quillnote));
}

TEST(Placeholder, IsPrintedAsARelatedMessageByItsIdentifier) {
  CommonMessageProperties record = quillnote_test::addressedRecord();
  record.setRelatedToMessage(quillnote::placeholder(UUId(kV4)));
  std::ostringstream out;
  // The record and the message are printed by separate operators, so the link has to appear once
  // for each.
  out << record << '|' << Quillnote(record);
  const std::string line = out.str();
  const std::string link = std::string("relatedToMessage=\"") + kV4 + "\"";
  const std::size_t first = line.find(link);
  ASSERT_NE(first, std::string::npos) << line;
  // The search resumes one byte past the first hit, so the same link cannot be counted twice.
  EXPECT_NE(line.find(link, first + 1), std::string::npos) << line;
}

}  // namespace
