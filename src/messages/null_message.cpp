#include <quillnote/null_message.h>

#include <quillnote/helpers.h>

#include <string>
#include <utility>

namespace {
const char kNullIdentifier[] = "00000000-00000-00000-0000";
const char kNullTargetTopic[] = "event://message_null";
const char kNullReplyTopic[] = "target://message_null";
}  // namespace

// The base part comes first (default record, session equal to identifier); then a record of our
// own is filled and replaces the whole record once, bringing its own generated session id.
NullMessage::NullMessage() : Quillnote() {
  CommonMessageProperties record;
  UUId identifier(record.getMessageId());
  identifier.setValue(std::string(kNullIdentifier, sizeof kNullIdentifier - 1));
  record.setMessageId(std::move(identifier));
  record.setMessageType(std::string());
  record.setPriority(2);
  record.setTargetTopic(std::string(kNullTargetTopic, sizeof kNullTargetTopic - 1));
  record.setReplyTopic(std::string(kNullReplyTopic, sizeof kNullReplyTopic - 1));
  replaceProperties(std::move(record));
}

// Compared in place: no message is built and no identifier generated to tell "no message" apart.
bool quillnote::isNull(const Quillnote& message) noexcept {
  return message.getMessageId().getValue().compare(0, std::string::npos, kNullIdentifier,
                                                   sizeof kNullIdentifier - 1) == 0;
}
