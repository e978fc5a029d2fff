// The requester: sends stock queries over MQTT 5 to the worker, one at a time, and checks every
// reply as it arrives: its related message is a placeholder equal to the request, and its
// payload (the request as the worker rebuilt it) shows every field exactly as it was sent.
// Requests vary their priority, delivery mode and user, so a field lost or mixed up on the way
// shows.
//   quillnote_mqtt_requester PORT ROUND_TRIPS   (exits 1 at the first reply that is wrong or late)
#include "mqtt_fields.h"
#include "timing.h"

#include <mqtt/async_client.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kReplyTopic = "event://warehouse.stock.replies";

// Why a reply does not answer `request`, or nothing when it does.
std::string wrongReply(const Quillnote& reply, const Quillnote& request,
                       const std::string& receipt) {
  const boost::shared_ptr<Quillnote> related = reply.getRelatedToMessage();
  if (!related || !quillnote::isPlaceholder(*related))
    return "the related message is no placeholder";
  if (!(*related == request)) return "the related message is another one";
  std::ostringstream sent;
  sent << request;
  if (receipt != sent.str())
    return "the request arrived as " + receipt + "\n  but was sent as " + sent.str();
  return std::string();
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_mqtt_requester PORT ROUND_TRIPS\n";
    return 2;
  }
  const long roundTrips = std::stol(argv[2]);
  mqtt::async_client client(std::string("tcp://127.0.0.1:") + argv[1], "quillnote-requester",
                            mqtt::create_options(MQTTVERSION_5));
  mqtt_bridge::connectAndSubscribe(client, kReplyTopic);

  const char* const users[] = {"operator-0042", "", "op\xC3\xA9rateur-7"};  // the last in UTF-8
  const char* const items[] = {"bolts", "washers", "hinges"};
  std::vector<std::int64_t> wallNs;
  std::int64_t quillnoteNs = 0, mappingNs = 0, checkNs = 0;
  const std::int64_t cpuStart = mqtt_bridge::cpuNs();
  for (long i = 0; i < roundTrips; ++i) {
    const std::int64_t start = mqtt_bridge::nowNs();
    boost::shared_ptr<Quillnote> request;
    {
      mqtt_bridge::Timed timed(quillnoteNs);
      CommonMessageProperties record("target://warehouse.stock", "stock.level.request", kReplyTopic,
                                     users[i % 3]);
      record.setPriority(static_cast<int>(i % 3));
      record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(i % 4));
      const quillnote::ValidationResult check = quillnote::validate(record);
      if (!check.ok()) {
        std::cerr << "requester: not sent: " << quillnote::describe(check) << '\n';
        return 1;
      }
      request = boost::make_shared<Quillnote>(std::move(record));
    }
    mqtt::message_ptr out;
    {
      mqtt_bridge::Timed timed(mappingNs);
      out = mqtt_bridge::toMqtt(*request, items[i % 3]);
    }
    client.publish(out);

    mqtt::const_message_ptr in = client.try_consume_message_for(std::chrono::seconds(5));
    if (!in) {
      std::cerr << "requester: no reply to request " << i
                << " (5 s passed or the connection closed): " << *request << '\n';
      return 1;
    }
    boost::shared_ptr<Quillnote> reply;
    {
      mqtt_bridge::Timed timed(quillnoteNs);
      std::optional<CommonMessageProperties> record;
      const quillnote::ValidationResult check = mqtt_bridge::fromMqtt(*in, record);
      if (!check.ok()) {
        std::cerr << "requester: reply refused: " << quillnote::describe(check) << '\n';
        return 1;
      }
      reply = boost::make_shared<Quillnote>(std::move(*record));
    }
    std::string wrong;
    {
      mqtt_bridge::Timed timed(checkNs);
      wrong = wrongReply(*reply, *request, in->get_payload_str());
    }
    if (!wrong.empty()) {
      std::cerr << "requester: reply " << i << ": " << wrong << '\n';
      return 1;
    }
    wallNs.push_back(mqtt_bridge::nowNs() - start);
  }
  const std::int64_t cpu = mqtt_bridge::cpuNs() - cpuStart;
  client.disconnect()->wait();

  std::int64_t total = 0;
  for (std::int64_t ns : wallNs) total += ns;
  std::sort(wallNs.begin(), wallNs.end());
  const std::int64_t median = wallNs.empty() ? 0 : wallNs[wallNs.size() / 2];
  std::cout << "requester: round_trips " << roundTrips << " wall_ns " << total << " median_ns "
            << median << " quillnote_ns " << quillnoteNs << " mapping_ns " << mappingNs
            << " check_ns " << checkNs << " cpu_ns " << cpu << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const mqtt::exception& e) {  // no broker, a refused connection, ...
    std::cerr << "requester: " << e.what() << '\n';
    return 1;
  }
}
