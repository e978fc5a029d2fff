// <quillnote/helpers.h> alone gives the helper units' declarations: one use of each.
#include <quillnote/helpers.h>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sstream>
#include <string>

namespace {

TEST(Umbrella, HelpersHeaderDeclaresEveryHelperUnit) {
  // Held by shared pointer because replyTo takes the pointer itself; checkReply and the printer
  // get the message it points to.
  const auto request = boost::make_shared<Quillnote>(
      CommonMessageProperties("target://stock", "stock.level", "event://stock.replies"));
  const CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");  // reply
  const quillnote::ValidationResult check = quillnote::checkReply(*request, reply);  // results
  // Compares the whole sentence, so rewording it in the library breaks this test.
  EXPECT_EQ(quillnote::describe(check), "the record is valid");
  EXPECT_TRUE(quillnote::validateStrict(reply).ok());       // validation
  CommonMessageProperties read = quillnote::emptyRecord();  // fields
  // Priority goes in as the text "2" and must read back as the number 2.
  EXPECT_TRUE(quillnote::setField(read, quillnote::RecordField::Priority, "2", 1).ok());
  EXPECT_EQ(read.getPriority(), 2);
  EXPECT_TRUE(
      quillnote::isPlaceholder(*quillnote::placeholder(reply.getMessageId())));  // sentinels
  std::ostringstream line;
  line << quillnote::readable << *request;  // printing
  // Looks for the type name alone, so the layout around it may change freely.
  EXPECT_NE(line.str().find("stock.level"), std::string::npos);
}

}  // namespace
