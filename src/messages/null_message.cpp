#include <quillnote/null_message.h>

#include <quillnote/helpers.h>

#include <string>
#include <utility>

namespace {
const char kNullIdentifier[] = "00000000-00000-00000-0000";
const char kNullTargetTopic[] = "event://message_null";
const char kNullReplyTopic[] = "target://message_null";
}  // namespace

namespace {
// The null message's record: its identifier and topics fixed, its session the one identifier
// generated.
CommonMessageProperties nullRecord() {
  CommonMessageProperties record(UUId(std::string(kNullIdentifier, sizeof kNullIdentifier - 1)),
                                 UUId(), std::string(kNullTargetTopic, sizeof kNullTargetTopic - 1),
                                 std::string(),
                                 std::string(kNullReplyTopic, sizeof kNullReplyTopic - 1));
  record.setPriority(2);
  return record;
}
}  // namespace

// The record is built before the message and moved in whole: one identifier is generated, the
// session's, where building a default message and replacing its record made four.
NullMessage::NullMessage() : Quillnote(nullRecord()) {}

// Compared in place: no message is built and no identifier generated to tell "no message" apart.
bool quillnote::isNull(const Quillnote& message) noexcept {
  return message.getMessageId().getValue().compare(0, std::string::npos, kNullIdentifier,
                                                   sizeof kNullIdentifier - 1) == 0;
}
