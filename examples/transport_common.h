// What the transport examples (mqtt_bridge/, nats_bridge/) share: the requests they send, the
// tables of hostile records and hostile headers their round trips also send, the form of a
// refusal, and the requester's and the worker's loops, written once over a transport's Link:
//
//   transport::Link       what it does (each transport's *_fields.h has one)
//   Outgoing toWire(const Quillnote&, std::string payload)   the message in the wire form
//   Outgoing toWire(const HeaderCase&, std::string payload)  headers as the table gives them
//   Outgoing refusal(const Incoming& request, std::string payload)   to its reply address
//   void publish(Outgoing&)                 sends; throws TransportError when the link fails
//   Incoming receive(int milliseconds)      a message, or empty when none came in time
//   ValidationResult read(const Incoming&, CommonMessageProperties&)   reader and finish
//   std::string payload(const Incoming&), replyAddress(const Incoming&), address(const Outgoing&)
//   static const char* unpublishable(const std::string& address)   why no message can go there
//
// A transport failure is the only thing that ends a worker: every bad request is refused with
// its reason (one line on stderr, and a refusal to its reply address when there is one it can
// publish to) and the worker goes on serving.
#ifndef QUILLNOTE_EXAMPLES_TRANSPORT_COMMON_H
#define QUILLNOTE_EXAMPLES_TRANSPORT_COMMON_H

#include "timing.h"

#include <quillnote/quillnote.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace transport {

using quillnote::RecordField;
using quillnote::ValidationResult;

const char* const kRequestType = "stock.level.request";
const char* const kReplyType = "stock.level.receipt";

// The link to the broker or server failed: the one error that ends a requester or a worker.
struct TransportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a transport's messages go: the worker serves `target` and every topic below it, the
// requester hears `reply` and every topic below it (`separator` starts a level).
struct Topics {
  std::string target;
  std::string reply;
  char separator;
  std::string below(const std::string& topic, const std::string& leaf) const {
    return topic + separator + leaf;
  }
};

// A record to fill from what arrives: no identifier generated.
inline CommonMessageProperties emptyRecord() {
  return CommonMessageProperties(UUId(std::string()), UUId(std::string()), std::string(),
                                 std::string());
}

// The worker's receipt: the request's record as it arrived, one line as operator<< writes it.
inline std::string receipt(const CommonMessageProperties& record) {
  std::ostringstream line;
  line << record;
  return line.str();
}

// A refusal is a message with no record: its payload is "refused: " and the reason, then, when
// the request could be read, a line feed and its receipt.
const char kRefused[] = "refused: ";

inline std::string refusal(const std::string& reason, const std::string& receiptLine) {
  return kRefused + reason + (receiptLine.empty() ? "" : "\n" + receiptLine);
}

inline bool readRefusal(const std::string& payload, std::string& reason, std::string& receiptLine) {
  if (payload.compare(0, sizeof kRefused - 1, kRefused) != 0) return false;
  const std::size_t end = payload.find('\n');
  reason = payload.substr(sizeof kRefused - 1, end - (sizeof kRefused - 1));
  receiptLine = end == std::string::npos ? std::string() : payload.substr(end + 1);
  return true;
}

// A record that validate() accepts but that a transport or a receiver may trip over. It must
// arrive exactly; the worker then serves it, or refuses it for what validateStrict finds, at
// `refusedAt` (None: served).
struct RecordCase {
  const char* name;
  CommonMessageProperties record;
  RecordField refusedAt;
};

inline CommonMessageProperties request(const Topics& topics, const std::string& user) {
  return CommonMessageProperties(topics.target, kRequestType, topics.reply, user);
}

// The topics stay below the worker's and the requester's subscriptions, so that whatever the
// worker makes of a request reaches the requester. No row puts a '+', '#', '*' or '>' in a topic:
// those are the transports' wildcards, and unanswerable() is for them.
inline std::vector<RecordCase> recordCases(const Topics& topics) {
  std::vector<RecordCase> cases;
  const auto add = [&](const char* name, CommonMessageProperties record, RecordField refusedAt) {
    cases.push_back(RecordCase{name, std::move(record), refusedAt});
  };
  add("spaces at both ends of the user", request(topics, "  padded  "), RecordField::None);
  add("control bytes, CR LF and NUL in the user",
      request(topics, std::string("op\x01 er\r\nator\0!", 15)), RecordField::UserId);
  add("a C1 control in the user",
      request(topics,
              "op\xC2\x85"
              "erator"),
      RecordField::UserId);
  add("invalid UTF-8 in the user", request(topics, "op\xC3(erator"), RecordField::UserId);
  add("a UTF-8 user", request(topics, "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"), RecordField::None);
  add("empty optional fields: no user, no related message", request(topics, ""), RecordField::None);
  {
    CommonMessageProperties record = request(topics, "operator-0042");
    record.setRelatedToMessage(quillnote::placeholder(UUId()));
    add("a related message", std::move(record), RecordField::None);
  }
  {
    CommonMessageProperties record = request(topics, "operator-0042");
    record.setTargetTopic(topics.below(topics.target, "stock\x7F"));
    add("0x7F in the target topic", std::move(record), RecordField::TargetTopic);
  }
  {
    CommonMessageProperties record = request(topics, "operator-0042");
    record.setReplyTopic(topics.below(topics.reply, "\x7F"));
    add("0x7F in the reply topic", std::move(record), RecordField::ReplyTopic);
  }
  {
    CommonMessageProperties record = request(topics, "operator-0042");
    record.setMessageType("stock.level\x7F");
    add("0x7F in the type", std::move(record), RecordField::MessageType);
  }
  {
    CommonMessageProperties record = request(topics, "100% \"sure\"");
    record.setMessageType("50%\"off\"");
    record.setTargetTopic(topics.below(topics.target, "100%25"));
    record.setReplyTopic(topics.below(topics.reply, "%\"q\""));
    add("'%' and '\"' in every text", std::move(record), RecordField::None);
  }
  {
    std::string user;
    while (user.size() < 254) user += "\xC3\xA9";  // U+00E9, every byte escaped on the wire
    CommonMessageProperties record = request(topics, user + "!");
    record.setMessageType(std::string(255, 't'));
    const auto longest = [&](const std::string& topic) {
      return topics.below(topic, std::string(255 - topic.size() - 1, 'x'));
    };
    record.setTargetTopic(longest(topics.target));
    record.setReplyTopic(longest(topics.reply));
    add("255-byte texts", std::move(record), RecordField::None);
  }
  {
    CommonMessageProperties record = request(topics, "operator-0042");
    record.setPriority(2);
    record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(-2147483647 - 1));
    add("the lowest delivery mode", std::move(record), RecordField::None);
  }
  return cases;
}

// Headers as a sender other than Quillnote may write them, each set with one fault that the
// worker must refuse at `refusedAt`, never building a message of it. `target` and `reply` are the
// addresses in wire form (`reply` empty: none); `headers` the key/value pairs in wire form. No
// value is empty: the NATS C client reads an empty header value as the next header line.
struct HeaderCase {
  const char* name;
  std::string target;
  std::string reply;
  std::vector<std::pair<std::string, std::string>> headers;
  RecordField refusedAt;
};

inline std::vector<HeaderCase> headerCases(const Topics& topics) {
  // A valid request's headers in wire form, as the links send them: every field but the topics,
  // which are the addresses.
  const CommonMessageProperties base = request(topics, "operator-0042");
  std::vector<std::pair<std::string, std::string>> headers;
  quillnote::forEachField(
      base,
      [&](RecordField field, const char* data, std::size_t size) {
        if (field == RecordField::TargetTopic || field == RecordField::ReplyTopic) return;
        headers.emplace_back(quillnote::fieldKey(field), std::string(data, size));
      },
      quillnote::HeaderSafe());
  const auto without = [&](RecordField field) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& header : headers)
      if (header.first != quillnote::fieldKey(field)) out.push_back(header);
    return out;
  };
  const auto with = [&](RecordField field, const std::string& value) {
    std::vector<std::pair<std::string, std::string>> out = without(field);
    out.emplace_back(quillnote::fieldKey(field), value);
    return out;
  };
  const auto twice = [&](RecordField field, const std::string& value) {
    std::vector<std::pair<std::string, std::string>> out = headers;
    out.emplace_back(quillnote::fieldKey(field), value);
    return out;
  };
  std::vector<HeaderCase> cases;
  const auto add = [&](const char* name, std::vector<std::pair<std::string, std::string>> pairs,
                       RecordField refusedAt, std::string target = std::string()) {
    cases.push_back(HeaderCase{name, target.empty() ? topics.target : std::move(target),
                               topics.reply, std::move(pairs), refusedAt});
  };
  for (RecordField field : {RecordField::MessageId, RecordField::SessionId, RecordField::Priority,
                            RecordField::DeliveryMode})
    add("a required field missing", without(field), field);
  add("the priority given twice", twice(RecordField::Priority, "1"), RecordField::Priority);
  add("the target topic as a header beside the address",
      twice(RecordField::TargetTopic, topics.target), RecordField::TargetTopic);
  add("a garbage message identifier", with(RecordField::MessageId, "not-an-identifier"),
      RecordField::MessageId);
  add("an uppercase message identifier",
      with(RecordField::MessageId, "0190F3C2-5A1E-7003-8B2D-4C9E0F6A1B7D"), RecordField::MessageId);
  add("the null identifier as session identifier",
      with(RecordField::SessionId, "00000000-00000-00000-0000"), RecordField::SessionId);
  add("a garbage related message", with(RecordField::RelatedToMessage, "xyz"),
      RecordField::RelatedToMessage);
  add("a '%' without two hexadecimal digits", with(RecordField::UserId, "op%G1erator"),
      RecordField::UserId);
  add("an escape cut short at the end", with(RecordField::UserId, "operator%4"),
      RecordField::UserId);
  add("a raw space in the user", with(RecordField::UserId, "op erator"), RecordField::UserId);
  add("an escaped control byte in the user", with(RecordField::UserId, "op%0Aerator"),
      RecordField::UserId);
  add("an escaped 0x7F in the type", with(RecordField::MessageType, "stock%7F"),
      RecordField::MessageType);
  add("a 300-byte type", with(RecordField::MessageType, std::string(300, 't')),
      RecordField::MessageType);
  add("an overlong target topic", headers, RecordField::TargetTopic,
      topics.below(topics.target, std::string(300, 'x')));
  add("priority 99999999999", with(RecordField::Priority, "99999999999"), RecordField::Priority);
  add("priority abc", with(RecordField::Priority, "abc"), RecordField::Priority);
  add("priority 7", with(RecordField::Priority, "7"), RecordField::Priority);
  add("delivery mode %2B1", with(RecordField::DeliveryMode, "%2B1"), RecordField::DeliveryMode);
  return cases;
}

// What a receiver makes of a HeaderCase (the reader and finish, as each link's read() does, then
// validateStrict): the verdict the worker's refusal must carry. `finished` tells whether the
// reader gave a record (then in `record`), which the refusal then carries as its receipt.
inline ValidationResult verdict(const HeaderCase& c, CommonMessageProperties& record,
                                bool& finished) {
  quillnote::RecordReader reader{quillnote::HeaderSafe()};
  ValidationResult result = reader.add(RecordField::TargetTopic, c.target.data(), c.target.size());
  if (result.ok() && !c.reply.empty())
    result = reader.add(RecordField::ReplyTopic, c.reply.data(), c.reply.size());
  for (std::size_t i = 0; result.ok() && i < c.headers.size(); ++i) {
    const auto& header = c.headers[i];
    result = reader.add(header.first.data(), header.first.size(), header.second.data(),
                        header.second.size());
  }
  if (result.ok()) result = reader.finish(record);
  finished = result.ok();
  return finished ? quillnote::validateStrict(record) : result;
}

// Why a served reply does not answer `request`, or nothing when it does.
inline std::string wrongReply(const Quillnote& request, const CommonMessageProperties& reply,
                              const std::string& receiptLine) {
  const ValidationResult fits = quillnote::checkReply(request, reply);
  if (!fits.ok()) return "it does not fit the request: " + quillnote::describe(fits);
  const boost::shared_ptr<Quillnote> related = reply.getRelatedToMessage();
  if (!quillnote::isPlaceholder(*related) || !(*related == request))
    return "the related message is no placeholder equal to the request";
  const std::string sent = receipt(request.getProperties());
  if (receiptLine != sent)
    return "the request arrived as " + receiptLine + "\n  but was sent as " + sent;
  return std::string();
}

// The requester's figures, for the split that round_trip.sh prints.
struct Figures {
  std::int64_t quillnoteNs = 0, mappingNs = 0, checkNs = 0;
};

// One request out and its answer in, checked: a reply that fits (`expected` ok), or a refusal
// with describe(expected) as its reason; either way with the request's receipt when the worker
// could read it (`sent` not null). Returns what is wrong, empty when all is right.
template <class Link>
std::string exchange(Link& link, typename Link::Outgoing& out, const Quillnote* sent,
                     const ValidationResult& expected, Figures& figures) {
  link.publish(out);
  const typename Link::Incoming in = link.receive(5000);
  if (!in) return "no answer within 5 s";
  const std::string payload = link.payload(in);
  std::string reason, receiptLine;
  if (readRefusal(payload, reason, receiptLine)) {
    if (expected.ok()) return "refused: " + reason;
    if (reason != quillnote::describe(expected))
      return "refused for \"" + reason + "\", not for \"" + quillnote::describe(expected) + "\"";
    const std::string sentLine = sent == nullptr ? std::string() : receipt(sent->getProperties());
    if (receiptLine != sentLine)
      return "the request arrived as \"" + receiptLine + "\"\n  but was sent as \"" + sentLine +
             "\"";
    return std::string();
  }
  if (!expected.ok()) return "served, not refused for \"" + quillnote::describe(expected) + "\"";
  CommonMessageProperties reply = emptyRecord();
  ValidationResult check;
  {
    Timed timed(figures.quillnoteNs);
    check = link.read(in, reply);
    if (check.ok()) check = quillnote::validateStrict(reply);
  }
  if (!check.ok()) return "reply refused: " + quillnote::describe(check);
  Timed timed(figures.checkNs);
  return wrongReply(*sent, reply, payload);
}

// The requester: `roundTrips` timed round trips of valid requests that vary their priority,
// delivery mode and user, then the tables; prints its figures. 0 when all went right, 1 at the
// first answer that is wrong or missing.
template <class Link>
int runRequester(Link& link, const Topics& topics, long roundTrips,
                 const std::vector<std::string>& unanswerable) {
  const char* const users[] = {"operator-0042", "", "op\xC3\xA9rateur-7"};  // the last in UTF-8
  const char* const items[] = {"bolts", "washers", "hinges"};
  std::vector<std::int64_t> wallNs;
  Figures figures;
  const std::int64_t cpuStart = cpuNs();
  for (long i = 0; i < roundTrips; ++i) {
    const std::int64_t start = nowNs();
    boost::shared_ptr<Quillnote> request;
    {
      Timed timed(figures.quillnoteNs);
      CommonMessageProperties record = transport::request(topics, users[i % 3]);
      record.setPriority(static_cast<int>(i % 3));
      record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(i % 4));
      const ValidationResult check = quillnote::validateStrict(record);
      if (!check.ok()) {
        std::cerr << "requester: not sent: " << quillnote::describe(check) << '\n';
        return 1;
      }
      request = boost::make_shared<Quillnote>(std::move(record));
    }
    typename Link::Outgoing out;
    {
      Timed timed(figures.mappingNs);
      out = link.toWire(*request, items[i % 3]);
    }
    const std::string wrong = exchange(link, out, request.get(), ValidationResult{}, figures);
    if (!wrong.empty()) {
      std::cerr << "requester: round trip " << i << ": " << wrong << "\n  request: " << *request
                << '\n';
      return 1;
    }
    wallNs.push_back(nowNs() - start);
  }
  const std::int64_t cpu = cpuNs() - cpuStart;

  // The tables, untimed. Each row's expected verdict is what the strict check says here; the
  // table also names the field, so that a check that passes everything cannot pass the test.
  Figures untimed;
  long served = 0, refused = 0, headerSets = 0;
  for (const RecordCase& c : recordCases(topics)) {  // sent unchecked: they test the receiver
    const ValidationResult expected = quillnote::validateStrict(c.record);
    const Quillnote request(c.record);
    typename Link::Outgoing out = link.toWire(request, "bolts");
    std::string wrong = expected.field != c.refusedAt
                            ? "the strict check says \"" + quillnote::describe(expected) + "\""
                            : exchange(link, out, &request, expected, untimed);
    if (!wrong.empty()) {
      std::cerr << "requester: hostile record \"" << c.name << "\": " << wrong << '\n';
      return 1;
    }
    ++(expected.ok() ? served : refused);
  }
  for (const HeaderCase& c : headerCases(topics)) {
    CommonMessageProperties read = emptyRecord();
    bool finished = false;
    const ValidationResult expected = verdict(c, read, finished);
    typename Link::Outgoing out = link.toWire(c, "bolts");
    std::string wrong;
    if (expected.ok() || expected.field != c.refusedAt) {
      wrong = "the reader and the strict check say \"" + quillnote::describe(expected) + "\"";
    } else {
      const Quillnote asRead(read);
      wrong = exchange(link, out, finished ? &asRead : nullptr, expected, untimed);
    }
    if (!wrong.empty()) {
      std::cerr << "requester: hostile headers \"" << c.name << "\": " << wrong << '\n';
      return 1;
    }
    ++headerSets;
  }
  // Requests that no answer can reach: the worker refuses each (its log shows why, and
  // round_trip.sh looks for each line printed here) and answers the next request as usual.
  for (const std::string& topic : unanswerable) {
    CommonMessageProperties record = transport::request(topics, "operator-0042");
    record.setReplyTopic(topic);
    const Quillnote lost(record);
    typename Link::Outgoing out = link.toWire(lost, "bolts");
    link.publish(out);
    const Quillnote next(transport::request(topics, "operator-0042"));
    out = link.toWire(next, "bolts");
    const std::string wrong = exchange(link, out, &next, ValidationResult{}, untimed);
    if (!wrong.empty()) {
      std::cerr << "requester: after a request with reply topic \"" << topic << "\": " << wrong
                << '\n';
      return 1;
    }
    const char* why = Link::unpublishable(topic);
    if (why == nullptr) {
      std::cerr << "requester: the reply topic \"" << topic << "\" is publishable\n";
      return 1;
    }
    std::cout << "requester: unanswerable: reply topic: " << why << '\n';
  }

  std::int64_t total = 0;
  for (std::int64_t ns : wallNs) total += ns;
  std::sort(wallNs.begin(), wallNs.end());
  const std::int64_t median = wallNs.empty() ? 0 : wallNs[wallNs.size() / 2];
  std::cout << "requester: hostile records arrived exactly, " << served << " served and " << refused
            << " refused as expected; " << headerSets
            << " hostile header sets refused with their reasons; " << unanswerable.size()
            << " requests no answer can reach\n";
  std::cout << "requester: round_trips " << roundTrips << " wall_ns " << total << " median_ns "
            << median << " quillnote_ns " << figures.quillnoteNs << " mapping_ns "
            << figures.mappingNs << " check_ns " << figures.checkNs << " cpu_ns " << cpu << '\n';
  return 0;
}

// How many messages the requester sends besides its timed round trips.
inline long untimedRequests(const Topics& topics, std::size_t unanswerable) {
  return static_cast<long>(recordCases(topics).size() + headerCases(topics).size() +
                           2 * unanswerable);
}

// The worker: serves `roundTrips` timed requests, then the requester's untimed ones, each read
// (the reader, finish, validateStrict), answered with replyTo on its reply topic, the reply
// checked (validateStrict, checkReply, its address) before it is published; a request that fails
// any of it is refused. Prints its figures.
template <class Link>
int serve(Link& link, const Topics& topics, long roundTrips, std::size_t unanswerable) {
  const long requests = roundTrips + untimedRequests(topics, unanswerable);
  Figures figures;
  std::int64_t cpu = 0;
  const std::int64_t cpuStart = cpuNs();
  for (long handled = 0; handled < requests; ++handled) {
    if (handled == roundTrips) cpu = cpuNs() - cpuStart;
    Figures untimed;
    Figures& f = handled < roundTrips ? figures : untimed;
    const typename Link::Incoming in = link.receive(30000);
    if (!in) {
      std::cerr << "worker: no request for 30 s after " << handled << '\n';
      return 1;
    }
    const char* const noAnswer = Link::unpublishable(link.replyAddress(in));
    const auto refuse = [&](const std::string& reason, const std::string& receiptLine) {
      std::cerr << "worker: refused: " << reason << '\n';
      if (noAnswer != nullptr) return;
      typename Link::Outgoing out = link.refusal(in, refusal(reason, receiptLine));
      link.publish(out);
    };
    CommonMessageProperties record = emptyRecord();
    ValidationResult check;
    {
      Timed timed(f.quillnoteNs);
      check = link.read(in, record);
    }
    if (!check.ok()) {
      refuse(quillnote::describe(check), std::string());
      continue;
    }
    std::string receiptLine;
    {
      Timed timed(f.checkNs);
      receiptLine = receipt(record);
    }
    {
      Timed timed(f.quillnoteNs);
      check = quillnote::validateStrict(record);
    }
    if (!check.ok()) {
      refuse(quillnote::describe(check), receiptLine);
      continue;
    }
    if (noAnswer != nullptr) {
      refuse(std::string("reply topic: ") + noAnswer, std::string());
      continue;
    }
    boost::shared_ptr<Quillnote> reply;
    {
      Timed timed(f.quillnoteNs);
      const boost::shared_ptr<Quillnote> request = boost::make_shared<Quillnote>(std::move(record));
      CommonMessageProperties answer = quillnote::replyTo(request, kReplyType);
      check = quillnote::validateStrict(answer);
      if (check.ok()) check = quillnote::checkReply(*request, answer);
      if (check.ok()) reply = boost::make_shared<Quillnote>(std::move(answer));
    }
    if (!check.ok()) {
      refuse("the reply: " + quillnote::describe(check), receiptLine);
      continue;
    }
    typename Link::Outgoing out;
    {
      Timed timed(f.mappingNs);
      out = link.toWire(*reply, std::move(receiptLine));
    }
    if (const char* why = Link::unpublishable(link.address(out))) {
      refuse(std::string("target topic of the reply: ") + why, std::string());
      continue;
    }
    link.publish(out);
  }
  if (requests == roundTrips) cpu = cpuNs() - cpuStart;
  std::cout << "worker: answered " << roundTrips << " quillnote_ns " << figures.quillnoteNs
            << " mapping_ns " << figures.mappingNs << " check_ns " << figures.checkNs << " cpu_ns "
            << cpu << '\n';
  return 0;
}

}  // namespace transport

#endif
