// The worker: answers stock queries that arrive over MQTT 5 on "target://warehouse.stock" and
// the topics below it. Each request is read as it was sent (mqtt_fields.h), checked with
// validateStrict, and answered with replyTo on its reply topic as it came, the reply checked
// before it is published; its payload is a receipt, the request as it arrived. A bad request is
// refused with its reason and the worker goes on (transport_common.h); a lost link is
// reconnected with back-off. It serves until SIGTERM or SIGINT, then prints its figures.
// With --cloudevents, requests and replies are CloudEvents in the MQTT binding (mqtt_events.h):
// the reply's type is the request's followed by ".reply", its data the request's.
//   quillnote_mqtt_worker [--cloudevents] PORT [TIMED]   (TIMED: how many first requests the
//   figures cover)
#include "mqtt_events.h"

#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const bool events = argc > 1 && std::strcmp(argv[1], "--cloudevents") == 0;
  argc -= events ? 1 : 0;
  argv += events ? 1 : 0;
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: quillnote_mqtt_worker [--cloudevents] PORT [TIMED]\n";
    return 2;
  }
  transport::stopOnSignals();
  try {
    const transport::Topics topics = mqtt_bridge::topics();
    // Its own name: a worker that shared one with another would take its session, and be taken.
    const std::string id = transport::uniqueClientId("quillnote-worker");
    const std::string filter = topics.below(topics.target, "#");
    const long timed = argc == 3 ? std::stol(argv[2]) : 0;
    if (events) {
      mqtt_bridge::EventLink link(argv[1], id, filter);
      std::cout << "worker: ready as " << id << " (CloudEvents)" << std::endl;
      return transport::serve(link, timed, transport::Replies::InKind);
    }
    mqtt_bridge::Link link(argv[1], id, filter);
    std::cout << "worker: ready as " << id << std::endl;
    return transport::serve(link, timed);
  } catch (const std::exception& e) {  // no broker at the start, a link that cannot come back
    std::cerr << "worker: " << e.what() << '\n';
    return 1;
  }
}
