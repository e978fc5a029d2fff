// A program built outside Quillnote's own targets, as a user builds one: it makes, clones and
// compares a message through nothing but the public headers and the two shared libraries. It is
// C++11 on purpose, the oldest standard the headers promise. Exits 1 on the first broken promise
// it notices, after naming it.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

namespace {

struct Text : ISerializable {
  std::string body;
};

int failures = 0;

void expect(bool ok, const char* what) {
  if (!ok) {
    std::cerr << "consumer: FAILED: " << what << '\n';
    ++failures;
  }
}

}  // namespace

int main() {
  CommonMessageProperties record("target://consumers", "consumer.check",
                                 "event://consumers.replies", "user-7");
  boost::shared_ptr<Text> text = boost::make_shared<Text>();
  Quillnote message(record, text);
  boost::shared_ptr<Quillnote> copy = message.clone();

  expect(Quillnote(record) == message, "two messages made from one record are equal");
  expect(copy && *copy != message, "a clone has an identity of its own");
  expect(copy->getMessageId() != record.getMessageId(), "a clone's identifier is new");
  expect(copy->getSessionId() == message.getSessionId(), "a clone keeps the session");
  expect(copy->getTargetTopic() == "target://consumers" &&
             copy->getMessageType() == "consumer.check" &&
             copy->getReplyTopic() == "event://consumers.replies" && copy->getUserId() == "user-7",
         "a clone keeps the texts");
  expect(copy->getPayload() == text, "a clone shares the payload object");
  expect(text.use_count() == 3, "the payload has three owners: the caller, message and clone");
  expect(message.getProperties() == record, "the message keeps the record it was given");

  const UUId& id = message.getMessageId();
  expect(id.getValue().size() == 36, "a generated identifier is 36 characters of text");
  expect(id < copy->getMessageId(), "identifiers of one thread increase");
  std::ostringstream printed;
  printed << id;  // operator<< lives in the identifier library
  expect(printed.str() == id.getValue(), "an identifier prints as its text");
  expect(std::hash<UUId>()(id) == hash_value(id), "std::hash and hash_value agree");

  expect(CommonMessageProperties::validateTopic(record.getTargetTopic(), false) ==
             CommonMessageProperties::NoError,
         "the target topic is valid");
  expect(std::strcmp(quillnote::errorCodeName(CommonMessageProperties::validateType("a b")),
                     "InvalidCharacter") == 0,
         "a space in a type is an invalid character");
  expect(NullMessage() == NullMessage() && NullMessage() != message,
         "null messages equal each other and no other message");

  std::cout << "consumer: message " << id << ", clone " << copy->getMessageId() << ", "
            << (failures == 0 ? "all checks passed" : "checks FAILED") << '\n';
  return failures == 0 ? 0 : 1;
}
