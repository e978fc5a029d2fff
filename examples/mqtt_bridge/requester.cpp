// The requester: sends stock queries over MQTT 5 to the worker, one at a time, and checks every
// answer as it arrives (transport_common.h): a reply that fits its request, its related message a
// placeholder equal to the request, and its payload (the request as the worker read it) showing
// every field exactly as it was sent. Then the hostile records and headers, each served or
// refused with its reason as the table says, and requests no answer can reach.
//   quillnote_mqtt_requester PORT ROUND_TRIPS   (exits 1 at the first answer that is wrong or late)
#include "mqtt_fields.h"

#include <mqtt/async_client.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_mqtt_requester PORT ROUND_TRIPS\n";
    return 2;
  }
  try {
    mqtt::async_client client(std::string("tcp://127.0.0.1:") + argv[1], "quillnote-requester",
                              mqtt::create_options(MQTTVERSION_5));
    const transport::Topics topics = mqtt_bridge::topics();
    mqtt_bridge::connectAndSubscribe(client, topics.below(topics.reply, "#"));
    mqtt_bridge::Link link{client};
    const int status =
        transport::runRequester(link, topics, std::stol(argv[2]), mqtt_bridge::unanswerable());
    client.disconnect()->wait();
    return status;
  } catch (const std::exception& e) {  // no broker, a refused or lost connection, ...
    std::cerr << "requester: " << e.what() << '\n';
    return 1;
  }
}
