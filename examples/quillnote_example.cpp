// A component's day with Quillnote: build a request, check its values, read it back, swap its
// payload, compare messages by identity, fan it out to subscribers with clone(), and use the null
// message as "no message".
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// A payload of the application's own; the library only shares it.
struct TextPayload : ISerializable {
  explicit TextPayload(std::string text) : text(std::move(text)) {}
  std::string text;
};

// A message with no payload and one whose payload is some other ISerializable both give "(none)":
// the dynamic cast yields an empty pointer in either case, so callers need no test of their own.
std::string textOf(const Quillnote& message) {
  auto payload = boost::dynamic_pointer_cast<TextPayload>(message.getPayload());
  return payload ? payload->text : std::string("(none)");
}

// The creation time an identifier carries, in UTC to the millisecond.
std::string createdAt(const UUId& id) {
  // Read only after creationTime returns true; the early return below keeps a failed lookup from
  // being formatted as a date.
  std::chrono::system_clock::time_point time;
  if (!quillnote::creationTime(id, time)) return "(no time: not a generated identifier)";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // What is left after the whole seconds, cut to milliseconds: 12.3459 s after the epoch leaves
  // 345. strftime has no field for it, so it is added by hand below.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          time.time_since_epoch() % std::chrono::seconds(1))
                          .count();
  std::tm utc{};
  // Fills the caller's own tm, where plain gmtime would hand out a buffer shared by the whole
  // process.
  gmtime_r(&seconds, &utc);
  // The format gives 19 characters for a four-digit year, plus the NUL, so 32 leaves room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  std::ostringstream out;
  // The zero fill matters: 7 ms must print as ".007", since ".7" would read as 700 ms. setw holds
  // for the next value only, so " UTC" is not padded.
  out << text << '.' << std::setw(3) << std::setfill('0') << millis << " UTC";
  return out.str();
}

// Prints the code by name and number, and adds the reason only for a failure. It reports and
// returns nothing, so a failed check does not stop the program.
void check(const char* what, CommonMessageProperties::ErrorCode code) {
  std::cout << "  " << what << ": " << quillnote::errorCodeName(code) << " ("
            << static_cast<int>(code) << ")";
  if (code != CommonMessageProperties::NoError)
    std::cout << ": " << quillnote::errorCodeReason(code);
  std::cout << '\n';
}

}  // namespace

int main() {
  using Props = CommonMessageProperties;

  std::cout << "1. A request record with addressing values\n";
  Props request("target://inventory.lookup", "inventory.query", "event://inventory.replies",
                "clerk-17");
  std::cout << "  messageId: " << request.getMessageId() << '\n'
            << "  sessionId: " << request.getSessionId() << '\n';

  std::cout << "2. Its values checked before sending\n";
  check("type", Props::validateType(request.getMessageType()));
  check("target topic", Props::validateTopic(request.getTargetTopic(), false));
  check("reply topic", Props::validateTopic(request.getReplyTopic(), true));
  check("priority", Props::validatePriority(request.getPriority()));
  // The space in this topic is deliberate, to show a failing line; the text is used for nothing
  // else, and the message below is built from `request`.
  check("topic \"target://stock level\"", Props::validateTopic("target://stock level", false));

  std::cout << "3. A message built from it, with a payload, read back\n";
  // `request` is passed as an lvalue, not moved, because step 5 builds a second message from the
  // same record.
  Quillnote message(request, boost::make_shared<TextPayload>("sku=4711"));
  std::cout << "  messageId:    " << message.getMessageId() << '\n'
            << "  sessionId:    " << message.getSessionId() << '\n'
            << "  created:      " << createdAt(message.getMessageId()) << '\n'
            << "  type:         " << message.getMessageType() << '\n'
            << "  target topic: " << message.getTargetTopic() << '\n'
            << "  reply topic:  " << message.getReplyTopic() << '\n'
            << "  user:         " << message.getUserId() << '\n'
            << "  priority:     " << message.getPriority() << '\n'
            << "  delivery:     " << static_cast<int>(message.getDeliveryMode()) << '\n'
            << "  related:      " << (message.getRelatedToMessage() ? "yes" : "none") << '\n'
            << "  payload:      " << textOf(message) << '\n';

  std::cout << "4. The payload replaced\n";
  // A new TextPayload is handed over and the old one is not edited, so any other holder of the old
  // one would still read "sku=4711".
  message.setPayload(boost::make_shared<TextPayload>("sku=4712"));
  std::cout << "  payload:      " << textOf(message) << '\n';

  std::cout << "5. Equality is identity\n";
  Quillnote sameRecord(request);
  // The same four texts as `request`, but a record constructed anew, so the comparison below shows
  // whether equal values alone make messages equal.
  Quillnote otherRecord(Props("target://inventory.lookup", "inventory.query",
                              "event://inventory.replies", "clerk-17"));
  // boolalpha stays set on std::cout, so the comparisons in step 6 print as true or false too.
  std::cout << std::boolalpha
            << "  two messages from one record:      equal = " << (message == sameRecord) << '\n'
            << "  same values, another record:       equal = " << (message == otherRecord)
            << " (its id: " << otherRecord.getMessageId() << ")\n";

  std::cout << "6. Fanned out to two subscribers\n";
  const char* subscribers[] = {"audit", "warehouse"};
  for (const char* subscriber : subscribers) {
    // Cloned after step 4, so the source's payload is by now "sku=4712".
    boost::shared_ptr<Quillnote> copy = message.clone();
    std::cout << "  " << subscriber << ": id " << copy->getMessageId()
              << ", same session = " << (copy->getSessionId() == message.getSessionId())
              << ", equal to source = " << (*copy == message) << ", payload " << textOf(*copy)
              << '\n';
  }

  std::cout << "7. The null message as \"no message\"\n";
  std::map<std::string, boost::shared_ptr<Quillnote>> lastBySku;
  lastBySku["sku=4712"] = message.clone();
  const NullMessage none;
  const char* lookups[] = {"sku=4712", "sku=9999"};
  for (const char* sku : lookups) {
    // find, not operator[], which would insert an empty pointer for "sku=9999" and make the
    // missing entry look found.
    auto found = lastBySku.find(sku);
    // A missing entry becomes a NullMessage held by a base pointer, so `result` can be
    // dereferenced below without a null test. It is a different object from `none`, and == has to
    // recognise it by value.
    boost::shared_ptr<Quillnote> result =
        found != lastBySku.end() ? found->second : boost::make_shared<NullMessage>();
    std::cout << "  last message for " << sku << ": "
              << (*result == none
                      ? std::string("none (null message ") + result->getMessageId().getValue() +
                            ", topic " + result->getTargetTopic() + ")"
                      : result->getMessageId().getValue())
              << '\n';
  }
  return 0;
}
