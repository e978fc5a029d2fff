// The one mapping between a Quillnote message and an MQTT 5 message, both ways, shared by the
// requester and the worker of this example:
//
//   Quillnote field     MQTT 5
//   targetTopic         the topic the message is published to
//   replyTopic          Response Topic (left out when empty: MQTT has no empty topic)
//   relatedToMessage    Correlation Data, on a reply (a message that has a related message)
//   messageId           Correlation Data on a request; the user property "messageId" on a reply
//   every other field   a user property named by quillnote::fieldKey ("messageType", "priority",
//                       "sessionId", "userId", "deliveryMode"), its text as forEachField gives it
//
// So a worker answers with the request's own Correlation Data, as MQTT's request/response pattern
// expects, and the requester reads it back as the reply's related message. The payload travels as
// the MQTT payload; Quillnote never looks inside it.
//
// MQTT strings are UTF-8, and mosquitto refuses control characters in them as well (0x7F
// included, which validate() lets through in types and topics): it closes the connection of a
// client that sends one. The requester validates every record and sends no control characters; a
// component that relays records it did not make checks their texts first.
#ifndef QUILLNOTE_EXAMPLES_MQTT_FIELDS_H
#define QUILLNOTE_EXAMPLES_MQTT_FIELDS_H

#include <quillnote/quillnote.h>

#include <mqtt/async_client.h>
#include <mqtt/message.h>
#include <mqtt/properties.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mqtt_bridge {

// Request and reply both go at QoS 0: the reply is the acknowledgement, and a request that gets
// none is answered by the requester's timeout. At QoS 1 every message adds a PUBACK, and Paho's
// socket (Nagle's algorithm on, no way to set TCP_NODELAY through the client) then waits for the
// peer's delayed acknowledgement: about 88 ms a round trip instead of well under 1 ms.
constexpr int kQos = 0;

// Connects `client` to its broker as an MQTT 5 client with a clean start and subscribes it to
// `topic`, waiting for both.
inline void connectAndSubscribe(mqtt::async_client& client, const std::string& topic) {
  client.start_consuming();
  client
      .connect(mqtt::connect_options_builder().mqtt_version(MQTTVERSION_5).clean_start().finalize())
      ->wait();
  client.subscribe(topic, kQos)->wait();
}

// The MQTT 5 message that carries `message` (see the table above) and `payload`.
inline mqtt::message_ptr toMqtt(const Quillnote& message, std::string payload) {
  using quillnote::RecordField;
  const bool isReply = message.getRelatedToMessage() != nullptr;
  mqtt::properties properties;
  quillnote::forEachField(message, [&](RecordField field, const char* data, std::size_t size) {
    const mqtt::string_ref text(data, size);  // Paho copies it into each property once more
    switch (field) {
      case RecordField::TargetTopic:
        return;
      case RecordField::ReplyTopic:
        if (size != 0) properties.add({mqtt::property::RESPONSE_TOPIC, text});
        return;
      case RecordField::RelatedToMessage:
        if (isReply) properties.add({mqtt::property::CORRELATION_DATA, text});
        return;
      case RecordField::MessageId:
        if (isReply) break;
        properties.add({mqtt::property::CORRELATION_DATA, text});
        return;
      default:
        break;
    }
    properties.add({mqtt::property::USER_PROPERTY, quillnote::fieldKey(field), text});
  });
  mqtt::message_ptr out =
      mqtt::make_message(message.getTargetTopic(), std::move(payload), kQos, false);
  out->set_properties(std::move(properties));
  return out;
}

// The record of a received MQTT 5 message, every field from what arrived: nothing generated,
// each text copied once out of the client's buffer, the related message a placeholder for the
// identifier in Correlation Data. Unknown user properties are ignored. On failure the result
// names the field (an identifier that fails quillnote::validateIdentifier, or a priority or
// delivery mode that is no number) and `record` is left empty; the record's values themselves
// are for quillnote::validate to judge.
inline quillnote::ValidationResult fromMqtt(const mqtt::message& in,
                                            std::optional<CommonMessageProperties>& record) {
  using quillnote::RecordField;
  // Read in place: Paho C++'s get<>() copies a property twice on the way out.
  const MQTTProperties& all = in.get_properties().c_struct();
  const auto text = [](const MQTTLenString& s) {
    return std::string_view(s.data, static_cast<std::size_t>(s.len));
  };
  std::string_view correlation, responseTopic, messageId, sessionId;
  bool isReply = false;
  for (int i = 0; i < all.count; ++i) {
    const MQTTProperty& p = all.array[i];
    if (p.identifier == MQTTPROPERTY_CODE_CORRELATION_DATA) correlation = text(p.value.data);
    if (p.identifier == MQTTPROPERTY_CODE_RESPONSE_TOPIC) responseTopic = text(p.value.data);
    if (p.identifier != MQTTPROPERTY_CODE_USER_PROPERTY) continue;
    const RecordField field =
        quillnote::fieldFromKey(p.value.data.data, static_cast<std::size_t>(p.value.data.len));
    if (field == RecordField::MessageId) {
      messageId = text(p.value.value);
      isReply = true;
    }
    if (field == RecordField::SessionId) sessionId = text(p.value.value);
  }
  if (!isReply) messageId = correlation;
  const std::pair<RecordField, std::string_view> ids[] = {{RecordField::MessageId, messageId},
                                                          {RecordField::SessionId, sessionId}};
  for (const auto& id : ids) {
    const CommonMessageProperties::ErrorCode code = quillnote::validateIdentifier(id.second);
    if (code != CommonMessageProperties::NoError) return {id.first, code, 0, 0};
  }

  CommonMessageProperties received(UUId(std::string(messageId)), UUId(std::string(sessionId)),
                                   in.get_topic(), std::string(), std::string(responseTopic));
  for (int i = 0; i < all.count; ++i) {
    const MQTTProperty& p = all.array[i];
    if (p.identifier != MQTTPROPERTY_CODE_USER_PROPERTY) continue;
    const RecordField field =
        quillnote::fieldFromKey(p.value.data.data, static_cast<std::size_t>(p.value.data.len));
    if (field == RecordField::None || field == RecordField::MessageId ||
        field == RecordField::SessionId)
      continue;
    const quillnote::ValidationResult set = quillnote::setField(
        received, field, p.value.value.data, static_cast<std::size_t>(p.value.value.len));
    if (!set.ok()) return set;
  }
  if (isReply) {
    const quillnote::ValidationResult set = quillnote::setField(
        received, RecordField::RelatedToMessage, correlation.data(), correlation.size());
    if (!set.ok()) return set;
  }
  record.emplace(std::move(received));
  return {};
}

}  // namespace mqtt_bridge

#endif
