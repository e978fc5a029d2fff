// The one mapping between a Quillnote message and an MQTT 5 message, both ways, shared by the
// requester and the worker of this example. Every field travels in header-safe form (see
// docs/WIRE.md): bytes outside 0x21 to 0x7E, '"' and '%' as %XX, an empty text left out.
//
//   Quillnote field     MQTT 5
//   targetTopic         the topic the message is published to
//   replyTopic          Response Topic (left out when empty)
//   every other field   a user property named by quillnote::fieldKey ("messageId",
//                       "messageType", "priority", "relatedToMessage", "sessionId", "userId",
//                       "deliveryMode"), left out when its text is empty
//
// Why the header-safe form, here too: mosquitto closes the connection of a client that sends a
// control byte (0x7F included) in a topic or a user property, and MQTT strings must be valid
// UTF-8, so a user such as "op\x01" or a topic with 0x7F, which validate() accepts, could not go
// as they are. In header-safe form every text is printable ASCII. The two topics are MQTT's own
// addresses, so they carry the header-safe form as well: a topic of plain bytes (every topic of
// this example's normal traffic) is its own address, and one with 0x7F goes as "%7F". What the
// form leaves as it is and MQTT cannot publish to, '+' and '#' (the wildcards) and the empty
// topic, is refused by unpublishable() before anything is sent there.
//
// Correlation Data, as MQTT's request/response pattern expects: on a message with a reply topic
// (a request) its message identifier, on one without (a reply) its related message's. The
// worker's reply and refusal (see transport_common.h) carry the request's Correlation Data as it
// arrived, or none when it came with none: it is the requester's to match, whatever it holds.
// It is the transport's copy, not part of the record: the reader never sees it. A refusal goes
// to the request's Response Topic with no user properties.
#ifndef QUILLNOTE_EXAMPLES_MQTT_FIELDS_H
#define QUILLNOTE_EXAMPLES_MQTT_FIELDS_H

#include "../transport_common.h"

#include <quillnote/quillnote.h>

#include <mqtt/async_client.h>
#include <mqtt/message.h>
#include <mqtt/properties.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace mqtt_bridge {

using quillnote::RecordField;

// Request and reply both go at QoS 0: the reply is the acknowledgement, and a request that gets
// none is answered by the requester's timeout. At QoS 1 every message adds a PUBACK, and Paho's
// socket (Nagle's algorithm on, no way to set TCP_NODELAY through the client) then waits for the
// peer's delayed acknowledgement: about 88 ms a round trip instead of well under 1 ms.
constexpr int kQos = 0;

// The worker serves the target topic and every topic below it; the requester hears its reply
// topic and every topic below it ('#' matches the parent level too).
inline transport::Topics topics() {
  return {"target://warehouse.stock", "event://warehouse.stock.replies", '/'};
}

// Reply topics a requester might give that no reply can be published to.
inline std::vector<std::string> unanswerable() {
  const transport::Topics t = topics();
  return {std::string(), t.below(t.reply, "+"), t.below(t.reply, "#")};
}

// Why nothing can be published to `address` (a topic in wire form), or null when it can be.
inline const char* unpublishable(const std::string& address) {
  if (address.empty()) return "none given, there is nowhere to answer";
  if (address.find_first_of("+#") != std::string::npos)
    return "'+' and '#' are MQTT wildcards, no message can be published there";
  return nullptr;
}

// The MQTT 5 message that carries `message` (see the table above) and `payload`, published to
// `address` when it is given (a reply, to its request's Response Topic as it came) and to the
// target topic's wire form otherwise; with `correlation` given (a reply: the request's, as it
// came) as its Correlation Data, none when it is empty.
inline mqtt::message_ptr toMqtt(const Quillnote& message, std::string payload,
                                const std::string* address = nullptr,
                                const std::string* correlation = nullptr) {
  mqtt::properties properties;
  std::string topic;
  const bool request = !message.getReplyTopic().empty();
  quillnote::forEachField(
      message,
      [&](RecordField field, const char* data, std::size_t size) {
        const mqtt::string_ref text(data, size);  // Paho copies it into each property once more
        if (field == RecordField::TargetTopic) {
          topic.assign(data, size);
          return;
        }
        if (field == RecordField::ReplyTopic) {
          properties.add({mqtt::property::RESPONSE_TOPIC, text});
          return;
        }
        if (correlation == nullptr && ((field == RecordField::MessageId && request) ||
                                       (field == RecordField::RelatedToMessage && !request)))
          properties.add({mqtt::property::CORRELATION_DATA, text});
        properties.add({mqtt::property::USER_PROPERTY, quillnote::fieldKey(field), text});
      },
      quillnote::HeaderSafe());
  if (correlation != nullptr && !correlation->empty())
    properties.add({mqtt::property::CORRELATION_DATA, *correlation});
  mqtt::message_ptr out =
      mqtt::make_message(address ? *address : topic, std::move(payload), kQos, false);
  out->set_properties(std::move(properties));
  return out;
}

// The record of a received MQTT 5 message: a reader fed the topic, the Response Topic and each
// user property (others it ignores), then finish. On success `record` holds every field as it
// arrived, nothing generated, the related message a placeholder; otherwise the result says which
// field failed and why, and `record` is unchanged. What the record holds is for
// validateStrict to judge.
inline quillnote::ValidationResult fromMqtt(const mqtt::message& in,
                                            CommonMessageProperties& record) {
  quillnote::RecordReader reader{quillnote::HeaderSafe()};
  const std::string& topic = in.get_topic();
  quillnote::ValidationResult read =
      reader.add(RecordField::TargetTopic, topic.data(), topic.size());
  // Read in place: Paho C++'s get<>() copies a property twice on the way out.
  const MQTTProperties& all = in.get_properties().c_struct();
  for (int i = 0; read.ok() && i < all.count; ++i) {
    const MQTTProperty& p = all.array[i];
    const auto size = [](const MQTTLenString& s) { return static_cast<std::size_t>(s.len); };
    if (p.identifier == MQTTPROPERTY_CODE_RESPONSE_TOPIC)
      read = reader.add(RecordField::ReplyTopic, p.value.data.data, size(p.value.data));
    if (p.identifier == MQTTPROPERTY_CODE_USER_PROPERTY)
      read = reader.add(p.value.data.data, size(p.value.data), p.value.value.data,
                        size(p.value.value));
  }
  return read.ok() ? reader.finish(record) : read;
}

// The shared loops' view of Paho (see transport_common.h): an MQTT 5 client of the broker at
// 127.0.0.1:PORT, with a clean start, subscribed to one filter. Used from one thread (Paho's own
// threads deliver into its queue).
//
// Back-pressure: Paho keeps at most 100 publishes it has not written yet (max_buffered_messages)
// and throws "No more messages can be buffered" past that; publish() instead waits for the
// oldest of the last kWindow publishes to be written before it hands Paho another (10 s at most:
// then the link counts as lost). Waiting, not a queue of our own: while the worker waits it
// takes no more requests, so the backlog stays with the broker, which bounds it (mosquitto drops
// QoS 0 messages for a client past max_queued_messages); a queue in the worker would hold the
// same backlog with no bound but its memory.
//
// Reconnection: a lost link (the broker closed it, restarted, or another client took the
// session) makes receive() and publish() throw TransportError; reconnect() then connects again
// with back-off and subscribes again. Requests Paho had delivered and the worker had not yet
// read wait in its queue and are answered after it. Publishes Paho reports as not written are
// sent again; one that was written when the link went is not: at QoS 0 nobody can tell whether
// the broker passed it on, and sending it again might answer a request twice, so a request
// whose answer was lost with the link is the requester's to send again, as it does for any
// request unanswered in time.
class Link {
 public:
  using Outgoing = mqtt::message_ptr;
  using Incoming = mqtt::const_message_ptr;

  Link(const std::string& port, const std::string& clientId, std::string filter)
      : client_("tcp://127.0.0.1:" + port, clientId, mqtt::create_options(MQTTVERSION_5)),
        filter_(std::move(filter)),
        options_(mqtt::connect_options_builder()
                     .mqtt_version(MQTTVERSION_5)
                     .clean_start()
                     .connect_timeout(std::chrono::seconds(2))
                     .finalize()) {
    client_.set_disconnected_handler([this](const mqtt::properties&, mqtt::ReasonCode reason) {
      reason_.store(static_cast<int>(reason));
    });
    client_.start_consuming();
    client_.connect(options_)->wait();
    client_.subscribe(filter_, kQos)->wait();
  }
  ~Link() {
    try {
      if (client_.is_connected()) client_.disconnect()->wait_for(std::chrono::seconds(2));
    } catch (const mqtt::exception&) {  // leaving anyway
    }
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  Outgoing toWire(const Quillnote& message, std::string payload) {
    return toMqtt(message, std::move(payload));
  }
  Outgoing toWire(const transport::HeaderCase& c, std::string payload) {
    mqtt::properties properties;
    if (!c.reply.empty()) properties.add({mqtt::property::RESPONSE_TOPIC, c.reply});
    for (const auto& header : c.headers)
      properties.add({mqtt::property::USER_PROPERTY, header.first, header.second});
    mqtt::message_ptr out = mqtt::make_message(c.target, std::move(payload), kQos, false);
    out->set_properties(std::move(properties));
    return out;
  }
  Outgoing answer(const Incoming& request, const Quillnote& reply, std::string payload) {
    const std::string address = replyAddress(request);
    const std::string correlation = this->correlation(request);
    return toMqtt(reply, std::move(payload), &address, &correlation);
  }
  Outgoing refusal(const Incoming& request, std::string payload) {
    return answerTo(replyAddress(request), request, std::move(payload), mqtt::properties());
  }
  void publish(Outgoing& out) {
    while (window_.size() >= kWindow) settleOldest();
    try {
      window_.push_back({client_.publish(out), out});
    } catch (const mqtt::exception& e) {
      // Refused with the link up (a full buffer among them, which the window rules out) is no
      // lost link: it goes on as it is.
      if (e.get_return_code() != MQTTASYNC_DISCONNECTED && client_.is_connected()) throw;
      throw transport::TransportError(std::string("publish: ") + e.what() + lostBecause());
    }
  }
  Incoming receive(int milliseconds) {
    Incoming in;
    if (client_.try_consume_message_for(&in, std::chrono::milliseconds(milliseconds)) && in)
      return in;
    if (!client_.is_connected())
      throw transport::TransportError("the link to the broker is down" + lostBecause());
    return Incoming();
  }
  // Connects again, after a wait that grows with each failed attempt (transport::Backoff), and
  // subscribes again (a clean start keeps no subscription); then sends the publishes Paho
  // reported as not written. False when a stop came first.
  bool reconnect() {
    transport::Backoff backoff;
    while (backoff.wait()) {
      try {
        if (!client_.is_connected()) client_.connect(options_)->wait();
        client_.subscribe(filter_, kQos)->wait();
      } catch (const mqtt::exception& e) {
        std::cerr << "mqtt: reconnecting: " << e.what() << std::endl;
        continue;
      }
      // The broker's reason comes on Paho's thread, maybe after the link was seen down.
      std::cerr << "mqtt: reconnected" << lostBecause() << std::endl;
      reason_.store(0);
      ++reconnections_;
      std::deque<Sent> unsent;
      unsent.swap(window_);
      for (Sent& sent : unsent) {
        if (sent.token->is_complete() && sent.token->get_return_code() != MQTTASYNC_SUCCESS) {
          try {
            publish(sent.message);
          } catch (const transport::TransportError&) {
            break;  // down again: the caller's next call finds out
          }
        }
      }
      return true;
    }
    return false;
  }
  long reconnections() const { return reconnections_; }
  quillnote::ValidationResult read(const Incoming& in, CommonMessageProperties& record) {
    return fromMqtt(*in, record);
  }
  std::string payload(const Incoming& in) { return in->get_payload_str(); }
  std::string replyAddress(const Incoming& in) {
    return property(*in, MQTTPROPERTY_CODE_RESPONSE_TOPIC);
  }
  std::string address(const Incoming& in) { return in->get_topic(); }
  std::string correlation(const Incoming& in) {
    return property(*in, MQTTPROPERTY_CODE_CORRELATION_DATA);
  }
  static const char* unpublishable(const std::string& address) {
    return mqtt_bridge::unpublishable(address);
  }

 protected:
  // A message to `address` with `properties` and the request's Correlation Data as it came (none
  // when it came with none).
  Outgoing answerTo(const std::string& address, const Incoming& request, std::string payload,
                    mqtt::properties properties) {
    const std::string correlation = this->correlation(request);
    if (!correlation.empty()) properties.add({mqtt::property::CORRELATION_DATA, correlation});
    mqtt::message_ptr out = mqtt::make_message(address, std::move(payload), kQos, false);
    out->set_properties(std::move(properties));
    return out;
  }

 private:
  static constexpr std::size_t kWindow = 64;  // below Paho's 100
  struct Sent {
    mqtt::delivery_token_ptr token;
    mqtt::message_ptr message;
  };

  // Waits until the oldest publish is written. One Paho failed stays for reconnect() to send again.
  void settleOldest() {
    bool written = false;
    try {
      written = window_.front().token->wait_for(std::chrono::seconds(10));
    } catch (const mqtt::exception&) {  // not written: the link went down
    }
    if (!written) throw transport::TransportError("a publish was not written" + lostBecause());
    window_.pop_front();
  }
  // Why the broker closed the link, when it said so (MQTT 5 DISCONNECT's reason code).
  std::string lostBecause() const {
    const int reason = reason_.load();
    if (reason == 0) return std::string();
    return std::string(" (the broker closed it: ") +
           MQTTReasonCode_toString(static_cast<MQTTReasonCodes>(reason)) + ")";
  }

  mqtt::async_client client_;
  const std::string filter_;
  const mqtt::connect_options options_;
  std::deque<Sent> window_;
  std::atomic<int> reason_{0};
  long reconnections_ = 0;

  // The first property of that code (a string or binary one), empty when there is none.
  static std::string property(const mqtt::message& in, int code) {
    const MQTTProperties& all = in.get_properties().c_struct();
    for (int i = 0; i < all.count; ++i) {
      if (all.array[i].identifier == code)
        return std::string(all.array[i].value.data.data,
                           static_cast<std::size_t>(all.array[i].value.data.len));
    }
    return std::string();
  }
};

}  // namespace mqtt_bridge

#endif
