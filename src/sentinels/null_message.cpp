#include <quillnote/null_message.h>

#include <quillnote/sentinels.h>

#include <string>
#include <utility>

#include "internal/identifier_text.h"

namespace {
using quillnote::detail::kNullIdentifierLength;
using quillnote::detail::kNullIdentifierText;
const char kNullTargetTopic[] = "event://message_null";
const char kNullReplyTopic[] = "target://message_null";
}  // namespace

namespace {
// The null message's record: its identifier and topics fixed, its session the one identifier
// generated.
CommonMessageProperties nullRecord() {
  CommonMessageProperties record(UUId(std::string(kNullIdentifierText, kNullIdentifierLength)),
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
  return message.getMessageId().getValue().compare(0, std::string::npos, kNullIdentifierText,
                                                   kNullIdentifierLength) == 0;
}
