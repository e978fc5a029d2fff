// The worker: answers stock queries that arrive over MQTT 5 on "target://warehouse.stock". Each
// request is rebuilt exactly as it was sent (mqtt_fields.h), checked, and answered with replyTo
// on the request's reply topic; the answer's payload is a receipt: the request as it arrived, one
// line as operator<< writes it.
//   quillnote_mqtt_worker PORT REQUESTS   (answers REQUESTS requests, then prints its figures)
#include "mqtt_fields.h"
#include "timing.h"

#include <mqtt/async_client.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int run(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_mqtt_worker PORT REQUESTS\n";
    return 2;
  }
  const long requests = std::stol(argv[2]);
  mqtt::async_client client(std::string("tcp://127.0.0.1:") + argv[1], "quillnote-worker",
                            mqtt::create_options(MQTTVERSION_5));
  mqtt_bridge::connectAndSubscribe(client, "target://warehouse.stock");
  std::cout << "worker: ready" << std::endl;

  std::int64_t quillnoteNs = 0, mappingNs = 0, checkNs = 0;
  const std::int64_t cpuStart = mqtt_bridge::cpuNs();
  for (long answered = 0; answered < requests; ++answered) {
    mqtt::const_message_ptr in = client.try_consume_message_for(std::chrono::seconds(30));
    if (!in) {
      std::cerr << "worker: no request for 30 s after " << answered << '\n';
      return 1;
    }
    boost::shared_ptr<Quillnote> request;
    boost::shared_ptr<Quillnote> reply;
    {
      mqtt_bridge::Timed timed(quillnoteNs);
      std::optional<CommonMessageProperties> record;
      quillnote::ValidationResult check = mqtt_bridge::fromMqtt(*in, record);
      if (check.ok()) check = quillnote::validate(*record);
      if (!check.ok()) {
        std::cerr << "worker: request refused: " << quillnote::describe(check) << '\n';
        return 1;
      }
      request = boost::make_shared<Quillnote>(std::move(*record));
      reply = boost::make_shared<Quillnote>(quillnote::replyTo(request, "stock.level.receipt"));
    }
    std::string receipt;
    {
      mqtt_bridge::Timed timed(checkNs);
      std::ostringstream line;
      line << *request;
      receipt = line.str();
    }
    mqtt::message_ptr out;
    {
      mqtt_bridge::Timed timed(mappingNs);
      out = mqtt_bridge::toMqtt(*reply, std::move(receipt));
    }
    client.publish(out);
  }
  const std::int64_t cpu = mqtt_bridge::cpuNs() - cpuStart;
  client.disconnect()->wait();
  std::cout << "worker: answered " << requests << " quillnote_ns " << quillnoteNs << " mapping_ns "
            << mappingNs << " check_ns " << checkNs << " cpu_ns " << cpu << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const mqtt::exception& e) {  // no broker, a refused connection, ...
    std::cerr << "worker: " << e.what() << '\n';
    return 1;
  }
}
