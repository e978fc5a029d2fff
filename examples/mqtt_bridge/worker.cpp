// The worker: answers stock queries that arrive over MQTT 5 on "target://warehouse.stock" and
// the topics below it. Each request is read as it was sent (mqtt_fields.h), checked with
// validateStrict, and answered with replyTo on its reply topic, the reply checked before it is
// published; its payload is a receipt, the request as it arrived. A bad request is refused with
// its reason and the worker goes on (transport_common.h); only a transport failure ends it.
//   quillnote_mqtt_worker PORT ROUND_TRIPS   (serves the requester's run, then prints its figures)
#include "mqtt_fields.h"

#include <mqtt/async_client.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_mqtt_worker PORT ROUND_TRIPS\n";
    return 2;
  }
  try {
    mqtt::async_client client(std::string("tcp://127.0.0.1:") + argv[1], "quillnote-worker",
                              mqtt::create_options(MQTTVERSION_5));
    const transport::Topics topics = mqtt_bridge::topics();
    mqtt_bridge::connectAndSubscribe(client, topics.below(topics.target, "#"));
    std::cout << "worker: ready" << std::endl;
    mqtt_bridge::Link link{client};
    const int status =
        transport::serve(link, topics, std::stol(argv[2]), mqtt_bridge::unanswerable().size());
    client.disconnect()->wait();
    return status;
  } catch (const std::exception& e) {  // no broker, a refused or lost connection, ...
    std::cerr << "worker: " << e.what() << '\n';
    return 1;
  }
}
