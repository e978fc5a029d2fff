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
// MQTT strings are UTF-8 without U+0000 (mosquitto also refuses control characters): the sender
// validates a record first (type and topics are then printable ASCII) and keeps its user
// identifiers in UTF-8.
#ifndef QUILLNOTE_EXAMPLES_MQTT_FIELDS_H
#define QUILLNOTE_EXAMPLES_MQTT_FIELDS_H

#include <quillnote/quillnote.h>

#include <mqtt/message.h>
#include <mqtt/properties.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mqtt_bridge {

// Request and reply both go at QoS 0: the reply is the acknowledgement, and a request that gets
// none is answered by the requester's timeout. At QoS 1 every message adds a PUBACK, and Paho's
// socket (Nagle's algorithm on, no way to set TCP_NODELAY through the client) then waits for the
// peer's delayed acknowledgement: about 88 ms a round trip instead of well under 1 ms.
constexpr int kQos = 0;

// Every field of a message as forEachField gives it out, in its order; views into the message
// (and its related message), valid while the message lives unchanged.
struct FieldText {
  quillnote::RecordField field;
  std::string_view text;
};
using FieldTexts = std::array<FieldText, 9>;

inline FieldTexts fieldTexts(const Quillnote& message) {
  FieldTexts fields{};
  std::size_t next = 0;
  quillnote::forEachField(message, [&](quillnote::RecordField field, const char* data, std::size_t size) {
    fields[next++] = {field, {data, size}};
  });
  return fields;
}

// The MQTT 5 message that carries `fields` (see the table above) and `payload`.
inline mqtt::message_ptr toMqtt(const FieldTexts& fields, std::string payload) {
  using quillnote::RecordField;
  std::string_view topic, related;
  for (const FieldText& f : fields) {
    if (f.field == RecordField::TargetTopic) topic = f.text;
    if (f.field == RecordField::RelatedToMessage) related = f.text;
  }
  mqtt::properties properties;
  for (const FieldText& f : fields) {
    const std::string text(f.text);
    switch (f.field) {
      case RecordField::TargetTopic:
        continue;
      case RecordField::ReplyTopic:
        if (!text.empty()) properties.add({mqtt::property::RESPONSE_TOPIC, text});
        continue;
      case RecordField::RelatedToMessage:
        if (!text.empty()) properties.add({mqtt::property::CORRELATION_DATA, text});
        continue;
      case RecordField::MessageId:
        if (related.empty()) {
          properties.add({mqtt::property::CORRELATION_DATA, text});
          continue;
        }
        break;
      default:
        break;
    }
    properties.add({mqtt::property::USER_PROPERTY, quillnote::fieldKey(f.field), text});
  }
  mqtt::message_ptr out = mqtt::make_message(std::string(topic), std::move(payload), kQos, false);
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
  const auto text = [](const MQTTLenString& s) { return std::string_view(s.data, static_cast<std::size_t>(s.len)); };
  std::string_view correlation, responseTopic, messageId, sessionId;
  bool isReply = false;
  for (int i = 0; i < all.count; ++i) {
    const MQTTProperty& p = all.array[i];
    if (p.identifier == MQTTPROPERTY_CODE_CORRELATION_DATA) correlation = text(p.value.data);
    if (p.identifier == MQTTPROPERTY_CODE_RESPONSE_TOPIC) responseTopic = text(p.value.data);
    if (p.identifier != MQTTPROPERTY_CODE_USER_PROPERTY) continue;
    const RecordField field = quillnote::fieldFromKey(p.value.data.data, static_cast<std::size_t>(p.value.data.len));
    if (field == RecordField::MessageId) {
      messageId = text(p.value.value);
      isReply = true;
    }
    if (field == RecordField::SessionId) sessionId = text(p.value.value);
  }
  if (!isReply) messageId = correlation;
  for (const FieldText& id : {FieldText{RecordField::MessageId, messageId}, FieldText{RecordField::SessionId, sessionId}}) {
    const CommonMessageProperties::ErrorCode code = quillnote::validateIdentifier(id.text);
    if (code != CommonMessageProperties::NoError) return {id.field, code, 0, 0};
  }

  CommonMessageProperties received(UUId(std::string(messageId)), UUId(std::string(sessionId)), in.get_topic(),
                                   std::string(), std::string(responseTopic));
  for (int i = 0; i < all.count; ++i) {
    const MQTTProperty& p = all.array[i];
    if (p.identifier != MQTTPROPERTY_CODE_USER_PROPERTY) continue;
    const RecordField field = quillnote::fieldFromKey(p.value.data.data, static_cast<std::size_t>(p.value.data.len));
    if (field == RecordField::None || field == RecordField::MessageId || field == RecordField::SessionId) continue;
    const quillnote::ValidationResult set =
        quillnote::setField(received, field, p.value.value.data, static_cast<std::size_t>(p.value.value.len));
    if (!set.ok()) return set;
  }
  if (isReply) {
    const quillnote::ValidationResult set =
        quillnote::setField(received, RecordField::RelatedToMessage, correlation.data(), correlation.size());
    if (!set.ok()) return set;
  }
  record.emplace(std::move(received));
  return {};
}

}  // namespace mqtt_bridge

#endif
