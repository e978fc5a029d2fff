// The worker's CloudEvents mode (quillnote_mqtt_worker --cloudevents): requests and replies in
// the CloudEvents MQTT 5 binding, binary content mode, as the CloudEvents SDKs write and read it.
//
//   CloudEvent            MQTT 5
//   every attribute       a user property under its bare name ("id", "type", "replytopic", ...)
//   datacontenttype       the PUBLISH packet's Content Type, and the user property beside it
//   data                  the payload
//
// A request is read by quillnote::cloudevents::BinaryReader (Binding::Mqtt); its reply, the
// request's type followed by ".reply" and its data the request's (transport::Replies::InKind),
// is written by forEachAttribute and published to the request's `replytopic` as it arrived. The
// topic a request is published to is the worker's subscription, not an attribute: the event's
// `targettopic` travels as its user property. A refusal is the plain worker's (transport_common.h)
// on the request's first `replytopic`. Everything else, back-pressure, reconnection and the
// Correlation Data echoed, is mqtt_fields.h's Link.
//
// Control characters: mosquitto closes the connection of a client that sends one in a user
// property, and the binding refuses them on writing (Result::NotCarried), so a reply that would
// hold one is refused with that reason, never published changed.
#ifndef QUILLNOTE_EXAMPLES_MQTT_EVENTS_H
#define QUILLNOTE_EXAMPLES_MQTT_EVENTS_H

#include "mqtt_fields.h"

#include <quillnote/cloudevents.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace mqtt_bridge {

namespace ce = quillnote::cloudevents;

// The source of every reply: this worker.
const char* const kEventSource = "/quillnote/mqtt-worker";

// The Link of the CloudEvents mode: read() and answer() speak the binding, the rest is Link's.
// Used from one thread, as Link; answer() writes the reply of the request read last.
class EventLink : public Link {
 public:
  using Link::Link;

  ce::Result read(const Incoming& in, CommonMessageProperties& record) {
    const MQTTProperties& all = in->get_properties().c_struct();
    for (int i = 0; i < all.count; ++i) {
      const MQTTProperty& p = all.array[i];
      // The reader keeps the first refusal for finish(), which also empties it for the next one.
      if (p.identifier == MQTTPROPERTY_CODE_USER_PROPERTY)
        reader_.add(p.value.data.data, size(p.value.data), p.value.value.data, size(p.value.value));
      if (p.identifier == MQTTPROPERTY_CODE_CONTENT_TYPE)
        reader_.addContentType(p.value.data.data, size(p.value.data));
    }
    ce::EventContext context;
    const ce::Result read = reader_.finish(record, context);
    if (read.ok()) contentType_ = std::move(context.dataContentType);
    return read;
  }
  Outgoing answer(const Incoming& request, const Quillnote& reply, std::string payload) {
    ce::EventContext context;
    context.source = kEventSource;
    context.dataContentType = contentType_;
    mqtt::properties properties;
    const ce::Result written = ce::forEachAttribute(
        reply.getProperties(), context, ce::Binding::Mqtt,
        [&](ce::Attribute, const char* name, std::size_t nameSize, const char* value,
            std::size_t valueSize) {
          const mqtt::string_ref text(value, valueSize);
          if (nameSize == 0)  // the content type's own place in the PUBLISH packet
            properties.add({mqtt::property::CONTENT_TYPE, text});
          else
            properties.add({mqtt::property::USER_PROPERTY, mqtt::string_ref(name, nameSize), text});
        });
    if (!written.ok()) throw transport::Unwritable(ce::describe(written));
    return answerTo(replyAddress(request), request, std::move(payload), std::move(properties));
  }
  Outgoing refusal(const Incoming& request, std::string payload) {
    return answerTo(replyAddress(request), request, std::move(payload), mqtt::properties());
  }
  // The first `replytopic` user property as it arrived (the binding carries values as they are),
  // empty when there is none.
  std::string replyAddress(const Incoming& in) {
    static const char kName[] = "replytopic";
    const MQTTProperties& all = in->get_properties().c_struct();
    for (int i = 0; i < all.count; ++i) {
      const MQTTProperty& p = all.array[i];
      if (p.identifier == MQTTPROPERTY_CODE_USER_PROPERTY &&
          size(p.value.data) == sizeof kName - 1 &&
          std::memcmp(p.value.data.data, kName, sizeof kName - 1) == 0)
        return std::string(p.value.value.data, size(p.value.value));
    }
    return std::string();
  }

 private:
  static std::size_t size(const MQTTLenString& s) { return static_cast<std::size_t>(s.len); }

  ce::BinaryReader reader_{ce::Binding::Mqtt};
  std::string contentType_;  // of the request read last
};

}  // namespace mqtt_bridge

#endif
