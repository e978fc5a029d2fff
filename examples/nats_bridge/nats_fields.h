// The one mapping between a Quillnote message and a NATS message, both ways, shared by the
// requester and the worker of this example. Every field travels in header-safe form (see
// docs/WIRE.md): bytes outside 0x21 to 0x7E, '"' and '%' as %XX, an empty text left out.
//
//   Quillnote field     NATS
//   targetTopic         the subject
//   replyTopic          the reply subject (left out when empty)
//   every other field   a message header named by quillnote::fieldKey ("messageId",
//                       "messageType", "priority", "relatedToMessage", "sessionId", "userId",
//                       "deliveryMode"), left out when its text is empty
//
// Why the header-safe form: the NATS C client reads an empty header value as the whole next
// header line (the next field is lost), trims the spaces at both ends of a value ("  padded  "
// arrives as "padded"), turns CR LF into spaces and cannot carry NUL, and a subject ends at a
// space. In header-safe form every text is printable ASCII without spaces and no value is empty.
// The two topics are NATS's own addresses, so they carry the header-safe form as well: a topic of
// plain bytes (every topic of this example's normal traffic) is its own subject, and one with
// 0x7F goes as "%7F". What the form leaves as it is and nats-server cannot deliver to, a token
// "*" or ">" (the wildcards, as nats-server tokenizes a subject at '.'), an empty token and the
// empty subject, is refused by unpublishable() before anything is sent there.
//
// A refusal (see transport_common.h) goes to the request's reply subject with no headers.
#ifndef QUILLNOTE_EXAMPLES_NATS_FIELDS_H
#define QUILLNOTE_EXAMPLES_NATS_FIELDS_H

#include "../transport_common.h"

#include <quillnote/quillnote.h>

#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nats_bridge {

using quillnote::RecordField;

// The worker serves the target topic and every topic below it; the requester hears its reply
// topic and every topic below it. A ">" subscription needs at least one token in its place, so
// each subscribes one level up.
inline transport::Topics topics() {
  return {"target://warehouse.stock", "event://warehouse.stock.replies", '.'};
}
const char* const kWorkerSubscription = "target://warehouse.>";
const char* const kRequesterSubscription = "event://warehouse.stock.>";

// Reply topics a requester might give that no reply can be published to.
inline std::vector<std::string> unanswerable() {
  const transport::Topics t = topics();
  return {std::string(), t.below(t.reply, "*"), t.below(t.reply, ">"), t.reply + ".",
          t.reply + "..x"};
}

// Why nothing can be published to `address` (a subject in wire form), or null when it can be.
inline const char* unpublishable(const std::string& address) {
  if (address.empty()) return "none given, there is nowhere to answer";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(address.find('.', start), address.size());
    const std::string token = address.substr(start, end - start);
    if (token.empty()) return "a subject with an empty token, no message can be published there";
    if (token == "*" || token == ">")
      return "'*' and '>' as a token are NATS wildcards, no message can be published there";
    if (end == address.size()) return nullptr;
    start = end + 1;
  }
}

struct Destroy {
  void operator()(natsMsg* m) const { natsMsg_Destroy(m); }
  void operator()(natsConnection* c) const { natsConnection_Destroy(c); }
  void operator()(natsSubscription* s) const { natsSubscription_Destroy(s); }
  void operator()(natsOptions* o) const { natsOptions_Destroy(o); }
};
using Message = std::unique_ptr<natsMsg, Destroy>;
using Connection = std::unique_ptr<natsConnection, Destroy>;
using Subscription = std::unique_ptr<natsSubscription, Destroy>;

inline void check(natsStatus status, const char* what) {
  if (status != NATS_OK)
    throw transport::TransportError(std::string(what) + ": " + natsStatus_GetText(status));
}

// A subscription to `subject`, known to the server when this returns.
inline Subscription subscribe(natsConnection* connection, const char* subject) {
  natsSubscription* subscription = nullptr;
  check(natsConnection_SubscribeSync(&subscription, connection, subject),
        "natsConnection_SubscribeSync");
  Subscription owned(subscription);
  check(natsConnection_Flush(connection), "natsConnection_Flush");
  return owned;
}

// The NATS message that carries `message` (see the table above) and `payload`, to `subject` when
// it is given (a reply, to its request's reply subject as it came) and to the target topic's wire
// form otherwise. The client wants NUL-terminated texts, so each field's wire form is copied once.
inline Message toNats(const Quillnote& message, const std::string& payload,
                      const char* subject = nullptr) {
  std::string texts[10];  // by field number; the fields left out stay empty
  quillnote::forEachField(
      message,
      [&](RecordField field, const char* data, std::size_t size) {
        texts[static_cast<int>(field)].assign(data, size);
      },
      quillnote::HeaderSafe());
  const std::string& reply = texts[static_cast<int>(RecordField::ReplyTopic)];
  natsMsg* out = nullptr;
  check(natsMsg_Create(
            &out, subject ? subject : texts[static_cast<int>(RecordField::TargetTopic)].c_str(),
            reply.empty() ? nullptr : reply.c_str(), payload.data(),
            static_cast<int>(payload.size())),
        "natsMsg_Create");
  Message owned(out);
  for (int number = 1; number < 10; ++number) {
    const auto field = static_cast<RecordField>(number);
    if (field == RecordField::TargetTopic || field == RecordField::ReplyTopic ||
        texts[number].empty())
      continue;
    check(natsMsgHeader_Set(out, quillnote::fieldKey(field), texts[number].c_str()),
          "natsMsgHeader_Set");
  }
  return owned;
}

// The record of a received NATS message: a reader fed the subject, the reply subject and each
// value of each header (headers that name no field it ignores), then finish. On success `record`
// holds every field as it arrived, nothing generated, the related message a placeholder;
// otherwise the result says which field failed and why, and `record` is unchanged. What the
// record holds is for validateStrict to judge.
inline quillnote::ValidationResult fromNats(natsMsg* in, CommonMessageProperties& record) {
  quillnote::RecordReader reader{quillnote::HeaderSafe()};
  const char* const subject = natsMsg_GetSubject(in);
  const char* const reply = natsMsg_GetReply(in);
  quillnote::ValidationResult read =
      reader.add(RecordField::TargetTopic, subject, std::strlen(subject));
  if (read.ok() && reply != nullptr && *reply != '\0')
    read = reader.add(RecordField::ReplyTopic, reply, std::strlen(reply));
  const char** keys = nullptr;
  int count = 0;
  if (read.ok() && natsMsgHeader_Keys(in, &keys, &count) == NATS_OK) {  // NOT_FOUND: none
    for (int i = 0; read.ok() && i < count; ++i) {
      const char** values = nullptr;
      int many = 0;
      if (natsMsgHeader_Values(in, keys[i], &values, &many) != NATS_OK) continue;
      for (int k = 0; read.ok() && k < many; ++k)  // every value: a field given twice shows
        read = reader.add(keys[i], std::strlen(keys[i]), values[k], std::strlen(values[k]));
      std::free(static_cast<void*>(values));
    }
    std::free(static_cast<void*>(keys));
  }
  return read.ok() ? reader.finish(record) : read;
}

// The shared loops' view of the NATS C client (see transport_common.h): a connection to the
// server at 127.0.0.1:PORT, named `name`, subscribed to one subject. Used from one thread (the
// client's own threads read and reconnect).
//
// Reconnection is the client's own: it tries again without end, after the waits of
// transport::Backoff, and subscribes again; the requests it had taken and the worker had not
// yet read wait in the subscription, and are answered after it. While it is away, publishes go
// to its reconnect buffer (8 MiB) and are sent once it is back; one that was written when the
// link went is not sent again (nobody can tell whether the server passed it on, and sending it
// again might answer a request twice): that request is the requester's to send again, as it
// does for any request unanswered in time.
//
// Back-pressure: each message is written at once (no batching); when the socket is full the
// write waits, and with it the worker, so TCP slows the requesters down. While the link is away
// and the reconnect buffer full, publish() waits for the link instead of throwing.
class Link {
 public:
  using Outgoing = Message;
  using Incoming = Message;

  Link(const std::string& port, const std::string& name, const char* subject) {
    natsOptions* raw = nullptr;
    check(natsOptions_Create(&raw), "natsOptions_Create");
    const std::unique_ptr<natsOptions, Destroy> options(raw);
    const std::string url = "nats://127.0.0.1:" + port;
    check(natsOptions_SetURL(raw, url.c_str()), "natsOptions_SetURL");
    check(natsOptions_SetName(raw, name.c_str()), "natsOptions_SetName");
    check(natsOptions_SetSendAsap(raw, true), "natsOptions_SetSendAsap");
    check(natsOptions_SetAllowReconnect(raw, true), "natsOptions_SetAllowReconnect");
    check(natsOptions_SetMaxReconnect(raw, -1), "natsOptions_SetMaxReconnect");
    check(natsOptions_SetCustomReconnectDelay(
              raw,
              [](natsConnection*, int attempts, void*) -> int64_t {
                return transport::Backoff::delayMs(attempts);
              },
              nullptr),
          "natsOptions_SetCustomReconnectDelay");
    check(natsOptions_SetDisconnectedCB(
              raw,
              [](natsConnection*, void*) {
                if (!transport::stopRequested()) std::cerr << "nats: the link is down\n";
              },
              nullptr),
          "natsOptions_SetDisconnectedCB");
    check(natsOptions_SetReconnectedCB(
              raw,
              [](natsConnection*, void* self) {
                static_cast<Link*>(self)->reconnections_.fetch_add(1);
                std::cerr << "nats: reconnected\n";
              },
              this),
          "natsOptions_SetReconnectedCB");
    natsConnection* connection = nullptr;
    check(natsConnection_Connect(&connection, raw), "natsConnection_Connect");
    connection_.reset(connection);
    subscription_ = subscribe(connection, subject);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  Outgoing toWire(const Quillnote& message, std::string payload) {
    return toNats(message, payload);
  }
  Outgoing toWire(const transport::HeaderCase& c, std::string payload) {
    natsMsg* out = nullptr;
    check(natsMsg_Create(&out, c.target.c_str(), c.reply.empty() ? nullptr : c.reply.c_str(),
                         payload.data(), static_cast<int>(payload.size())),
          "natsMsg_Create");
    Message owned(out);
    for (const auto& header : c.headers)
      check(natsMsgHeader_Add(out, header.first.c_str(), header.second.c_str()),
            "natsMsgHeader_Add");
    return owned;
  }
  Outgoing answer(const Incoming& request, const Quillnote& reply, std::string payload) {
    return toNats(reply, payload, natsMsg_GetReply(request.get()));
  }
  Outgoing refusal(const Incoming& request, std::string payload) {
    natsMsg* out = nullptr;
    check(natsMsg_Create(&out, natsMsg_GetReply(request.get()), nullptr, payload.data(),
                         static_cast<int>(payload.size())),
          "natsMsg_Create");
    return Message(out);
  }
  void publish(Outgoing& out) {
    for (;;) {
      const natsStatus status = natsConnection_PublishMsg(connection_.get(), out.get());
      if (status != NATS_INSUFFICIENT_BUFFER || transport::stopRequested())
        return check(status, "natsConnection_PublishMsg");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the link is away: wait
    }
  }
  Incoming receive(int milliseconds) {
    natsMsg* in = nullptr;
    const natsStatus status = natsSubscription_NextMsg(&in, subscription_.get(), milliseconds);
    Message owned(in);
    // The server's word that a request found no subscriber (a worker away): no answer.
    if (status == NATS_TIMEOUT || status == NATS_NO_RESPONDERS) return Message();
    check(status, "natsSubscription_NextMsg");
    return owned;
  }
  // The client reconnects by itself and never gives up (a write that failed as the link went
  // down shows first, as an I/O error): waits until it is back. False on a stop, or when the
  // connection is closed for good.
  bool reconnect() {
    for (;;) {
      if (transport::stopRequested()) return false;
      const natsConnStatus status = natsConnection_Status(connection_.get());
      if (status == NATS_CONN_STATUS_CONNECTED) return true;
      if (status == NATS_CONN_STATUS_CLOSED) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  long reconnections() const { return reconnections_.load(); }
  quillnote::ValidationResult read(const Incoming& in, CommonMessageProperties& record) {
    return fromNats(in.get(), record);
  }
  std::string payload(const Incoming& in) {
    const int size = natsMsg_GetDataLength(in.get());
    return size == 0 ? std::string()
                     : std::string(natsMsg_GetData(in.get()), static_cast<std::size_t>(size));
  }
  std::string replyAddress(const Incoming& in) {
    const char* reply = natsMsg_GetReply(in.get());
    return reply == nullptr ? std::string() : std::string(reply);
  }
  std::string address(const Incoming& in) { return natsMsg_GetSubject(in.get()); }
  std::string correlation(const Incoming&) { return std::string(); }  // NATS has none
  static const char* unpublishable(const std::string& address) {
    return nats_bridge::unpublishable(address);
  }

 private:
  std::atomic<long> reconnections_{0};
  Connection connection_;  // before the subscription, which goes first
  Subscription subscription_;
};

}  // namespace nats_bridge

#endif
