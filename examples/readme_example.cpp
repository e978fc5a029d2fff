// The short program shown in README.md.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <iostream>

struct Order : ISerializable {
  int quantity = 3;
};

int main() {
  // The InPlace form takes the target topic, type, reply topic and payload directly, with no
  // separate record built first; no user is given.
  Quillnote message(quillnote::InPlace(), "target://orders", "order.created",
                    "event://orders.replies", boost::make_shared<Order>());
  boost::shared_ptr<Quillnote> copy = message.clone();

  // Without boolalpha the comparisons print as 1 or 0. The topic check is given a text with a
  // space, and only its code's name is printed.
  std::cout << "id       " << message.getMessageId() << '\n'
            << "clone    " << copy->getMessageId() << '\n'
            << "same session: " << (copy->getSessionId() == message.getSessionId())
            << ", equal: " << (*copy == message) << '\n'
            << "topic check: "
            << quillnote::errorCodeName(
                   CommonMessageProperties::validateTopic("orders created", false))
            << '\n'
            << "null messages equal: " << (NullMessage() == NullMessage()) << '\n';
}
