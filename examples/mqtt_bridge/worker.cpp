// The worker: answers stock queries that arrive over MQTT 5 on "target://warehouse.stock" and
// the topics below it. Each request is read as it was sent (mqtt_fields.h), checked with
// validateStrict, and answered with replyTo on its reply topic as it came, the reply checked
// before it is published; its payload is a receipt, the request as it arrived. A bad request is
// refused with its reason and the worker goes on (transport_common.h); a lost link is
// reconnected with back-off. It serves until SIGTERM or SIGINT, then prints its figures.
//   quillnote_mqtt_worker PORT [TIMED]   (TIMED: how many first requests the figures cover)
#include "mqtt_fields.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: quillnote_mqtt_worker PORT [TIMED]\n";
    return 2;
  }
  transport::stopOnSignals();
  try {
    const transport::Topics topics = mqtt_bridge::topics();
    // Its own name: a worker that shared one with another would take its session, and be taken.
    const std::string id = transport::uniqueClientId("quillnote-worker");
    mqtt_bridge::Link link(argv[1], id, topics.below(topics.target, "#"));
    std::cout << "worker: ready as " << id << std::endl;
    return transport::serve(link, argc == 3 ? std::stol(argv[2]) : 0);
  } catch (const std::exception& e) {  // no broker at the start, a link that cannot come back
    std::cerr << "worker: " << e.what() << '\n';
    return 1;
  }
}
