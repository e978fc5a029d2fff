// The requester: sends stock queries over MQTT 5 to the worker, one at a time, and checks every
// answer as it arrives (transport_common.h): on the reply address the request gave, a reply that
// fits its request, its related message a placeholder equal to the request, and its payload (the
// request as the worker read it) showing every field exactly as it was sent. Then the hostile
// records and headers, each served or refused with its reason as the table says, requests no
// answer can reach, and what the options ask for (transport::RequesterOptions).
//   quillnote_mqtt_requester PORT ROUND_TRIPS [--burst] [--take-over CLIENT_ID] [--restart]
//   (exits 1 at the first answer that is wrong or late)
#include "mqtt_fields.h"

#include <mqtt/async_client.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  transport::RequesterOptions options;
  if (!transport::parse(argc, argv, options)) {
    std::cerr << "usage: quillnote_mqtt_requester PORT ROUND_TRIPS [--burst] "
                 "[--take-over CLIENT_ID] [--restart]\n";
    return 2;
  }
  transport::stopOnSignals();
  try {
    const transport::Topics topics = mqtt_bridge::topics();
    mqtt_bridge::Link link(options.port, transport::uniqueClientId("quillnote-requester"),
                           topics.below(topics.reply, "#"));
    // Connects with the worker's name, which makes the broker close the worker's link, and leaves.
    const auto takeOver = [&](const std::string& id) {
      mqtt::async_client taker("tcp://127.0.0.1:" + options.port, id,
                               mqtt::create_options(MQTTVERSION_5));
      taker
          .connect(
              mqtt::connect_options_builder().mqtt_version(MQTTVERSION_5).clean_start().finalize())
          ->wait();
      try {
        taker.disconnect()->wait();
      } catch (const mqtt::exception&) {  // the worker, back first, took the name again
      }
    };
    return transport::runRequester(link, topics, options, mqtt_bridge::unanswerable(), takeOver);
  } catch (const std::exception& e) {  // no broker, a refused or lost connection, ...
    std::cerr << "requester: " << e.what() << '\n';
    return 1;
  }
}
