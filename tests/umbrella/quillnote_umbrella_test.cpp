// <quillnote/quillnote.h> alone gives every public declaration: one use of each header's, with
// what it must answer. This file includes nothing else of Quillnote (the binary is no unity
// build, so the other file's includes do not reach this one).
#include <quillnote/quillnote.h>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>
#include <string>

namespace {

struct Text : ISerializable {};

TEST(Umbrella, QuillnoteHeaderDeclaresEveryPublicHeader) {
  const NullMessage none;                              // null_message.h
  EXPECT_TRUE(quillnote::isNull(none));                // sentinels.h
  const auto request = boost::make_shared<Quillnote>(  // message.h, properties.h
      CommonMessageProperties("target://stock", "stock.level", "event://stock.replies"),
      boost::make_shared<Text>());  // serializable.h
  EXPECT_TRUE(quillnote::payloadAs<Text>(*request));
  const CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");
  EXPECT_TRUE(quillnote::checkReply(*request, reply).ok());  // reply.h, results.h
  EXPECT_TRUE(quillnote::validate(reply).ok());              // validation.h
  EXPECT_STREQ(quillnote::fieldKey(quillnote::RecordField::UserId), "userId");  // fields.h
  std::ostringstream line;
  line << reply;  // printing.h
  EXPECT_NE(line.str().find("stock.level.reply"), std::string::npos);
  EXPECT_FALSE(UUId().getValue().empty());  // uuid.h
  EXPECT_EQ(QUILLNOTE_VERSION_MAJOR, 1);    // version.h
}

}  // namespace
