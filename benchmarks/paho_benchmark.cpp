// Paho MQTT C++: an MQTT v5 message with the same contents as ours, the
// addressing in v5 properties and a fresh identifier as correlation data. Built
// only when the library is found.
#include <mqtt/message.h>
#include <mqtt/properties.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

// A fresh identifier, as the 16 bytes MQTT carries as correlation data.
std::string freshCorrelationData(boost::uuids::random_generator& generate) {
  const boost::uuids::uuid id = generate();
  // The length is passed explicitly because an identifier may contain zero bytes, which would end
  // a plain C string early.
  return std::string(reinterpret_cast<const char*>(id.data), id.size());
}

// The order of the two user properties matters: BM_ReadPaho fetches them by position, type at 0
// and user at 1.
mqtt::message build(boost::uuids::random_generator& generate) {
  mqtt::properties properties{{mqtt::property::RESPONSE_TOPIC, qb::replyTopic()},
                              {mqtt::property::CORRELATION_DATA, freshCorrelationData(generate)},
                              {mqtt::property::USER_PROPERTY, "type", qb::messageType()},
                              {mqtt::property::USER_PROPERTY, "user", qb::userId()}};
  // The priority travels as the QoS, which MQTT limits to 0, 1 or 2; false means the message is
  // not retained.
  return mqtt::message(qb::targetTopic(), qb::payloadBytes(), qb::kPayloadBytes, qb::kPriority,
                       false, properties);
}

template <class State>
void BM_BuildPaho(State& state) {
  boost::uuids::random_generator generate;
  for ([[maybe_unused]] auto _ : state) {
    mqtt::message message = build(generate);
    // Passing the address makes the whole object count as used, so its construction can't be
    // dropped. Its destruction at the end of the iteration is timed too.
    benchmark::DoNotOptimize(&message);
  }
}
QN_CASE(BM_BuildPaho, "Build", "paho mqtt::message (v5)");

template <class State>
void BM_ClonePaho(State& state) {
  boost::uuids::random_generator generate;
  const mqtt::message source = build(generate);
  for ([[maybe_unused]] auto _ : state) {
    mqtt::message copy(source);
    // Properties cannot be replaced one by one: copy the list with a new
    // correlation data.
    const MQTTProperties& old = copy.get_properties().c_struct();
    // old refers to the list inside copy, so the new list is built separately and set only after
    // the loop has read the last entry.
    mqtt::properties properties;
    // Of the four properties set by build, three are carried over and the correlation data is
    // replaced in its place, so the order stays the same.
    for (int i = 0; i < old.count; ++i) {
      if (old.array[i].identifier == MQTTPROPERTY_CODE_CORRELATION_DATA)
        properties.add({mqtt::property::CORRELATION_DATA, freshCorrelationData(generate)});
      else
        properties.add(mqtt::property(old.array[i]));
    }
    copy.set_properties(std::move(properties));
    benchmark::DoNotOptimize(&copy);
  }
}
QN_CASE(BM_ClonePaho, "Clone", "paho mqtt::message (v5)");

template <class State>
void BM_ReadPaho(State& state) {
  boost::uuids::random_generator generate;
  const mqtt::message message = build(generate);
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(&message);
    const mqtt::properties& properties = message.get_properties();
    std::size_t sum = message.get_topic().size() + message.get_payload().size() +
                      static_cast<std::size_t>(message.get_qos());
    // get returns the string by value, so making that copy is part of the measured read.
    sum += mqtt::get<std::string>(properties, mqtt::property::RESPONSE_TOPIC).size();
    sum += mqtt::get<std::string>(properties, mqtt::property::CORRELATION_DATA).size();
    // A user property is a pair of name and value; element 1 is the value, so the names "type" and
    // "user" don't count towards sum.
    sum += std::get<1>(mqtt::get<mqtt::string_pair>(properties, mqtt::property::USER_PROPERTY, 0))
               .size();
    sum += std::get<1>(mqtt::get<mqtt::string_pair>(properties, mqtt::property::USER_PROPERTY, 1))
               .size();
    benchmark::DoNotOptimize(sum);
  }
}
QN_CASE(BM_ReadPaho, "Read", "paho mqtt::message (v5)");

// Memory per message: mqtt::message values as built above, with the four 20-character texts and
// an 8-byte payload.
void keepPaho(std::size_t n, qb::MemoryProbe& probe) {
  boost::uuids::random_generator generate;
  std::vector<mqtt::message> messages;
  // Reserving first keeps the vector's own block out of the measurement and avoids moving messages
  // as it fills. The size of the object itself is given at registration.
  messages.reserve(n);
  probe.start();
  for (std::size_t i = 0; i < n; ++i) {
    // Declared inside the loop, so this list is gone before the measurement and what remains is
    // held by the messages.
    mqtt::properties properties{{mqtt::property::RESPONSE_TOPIC, qb::memoryText(2)},
                                {mqtt::property::CORRELATION_DATA, freshCorrelationData(generate)},
                                {mqtt::property::USER_PROPERTY, "type", qb::memoryText(1)},
                                {mqtt::property::USER_PROPERTY, "user", qb::memoryText(3)}};
    messages.emplace_back(qb::memoryText(0), qb::payloadBytes(), 8, qb::kPriority, false,
                          properties);
  }
  // The vector is still alive here; its messages are released when the function returns.
  probe.measure();
}
// The name matches the Build case's subject, by which printPairedFigures looks up the fastest
// build peer in the memory results.
__attribute__((unused)) const bool kPahoMemory =
    qb::registerMemory("paho mqtt::message (v5)", sizeof(mqtt::message), keepPaho);

}  // namespace
