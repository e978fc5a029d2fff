// What the transport examples (mqtt_bridge/, nats_bridge/) share: the requests they send, the
// tables of hostile records and hostile headers their round trips also send, the form of a
// refusal, and the requester's and the worker's loops, written once over a transport's Link:
//
//   transport::Link       what it does (each transport's *_fields.h has one)
//   Outgoing toWire(const Quillnote&, std::string payload)   the message in the wire form
//   Outgoing toWire(const HeaderCase&, std::string payload)  headers as the table gives them
//   Outgoing refusal(const Incoming& request, std::string payload)   to its reply address
//   Outgoing answer(const Incoming& request, const Quillnote& reply, std::string payload)
//                                           the reply, to the request's reply address as it came;
//                                           throws Unwritable when the wire cannot carry it
//   void publish(Outgoing&)                 sends, waiting while the client's buffer is full;
//                                           throws TransportError when the link is down
//   Incoming receive(int milliseconds)      a message, or empty when none came in time; throws
//                                           TransportError when the link is down
//   bool reconnect()                        back on the link (with back-off), false on a stop
//   long reconnections()                    how often the link came back
//   ValidationResult read(const Incoming&, CommonMessageProperties&)   reader and finish (or
//                                           any result with ok() and a describe() ADL finds)
//   std::string payload(const Incoming&), replyAddress(const Incoming&), address(const Incoming&),
//     correlation(const Incoming&)          the transport's own tag an answer echoes (or empty)
//   static const char* unpublishable(const std::string& address)   why no message can go there
//
// Nothing a request holds ends a worker: every bad request is refused with its reason (one line
// on stderr, and a refusal to its reply address when there is one it can publish to) and the
// worker goes on serving. A lost link is reconnected with back-off; only SIGTERM or SIGINT (or a
// link that can never come back) ends it. Addresses are compared and published to as the bytes
// that arrived: a reply address is never decoded and encoded again on its way back.
#ifndef QUILLNOTE_EXAMPLES_TRANSPORT_COMMON_H
#define QUILLNOTE_EXAMPLES_TRANSPORT_COMMON_H

#include "timing.h"

#include <quillnote/quillnote.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace transport {

using quillnote::RecordField;
using quillnote::ValidationResult;

const char* const kRequestType = "stock.level.request";
const char* const kReplyType = "stock.level.receipt";

// The link to the broker or server is down: the loops reconnect (Link::reconnect) and go on.
struct TransportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reply cannot go on the wire as it is (a CloudEvents binding refuses a text of it): the
// worker refuses the request with what() as the reason instead.
struct Unwritable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a worker's reply is: a receipt (type kReplyType, its payload the request's record as it
// arrived) or, as a CloudEvents service answers, an event in kind (the request's type followed by
// ".reply", its payload the request's own).
enum class Replies { Receipt, InKind };

// Set by SIGTERM and SIGINT: the loops look at it between messages, so a stop never cuts a
// request in half. Lock-free, so that the handler may set it on whichever thread it runs.
inline std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

inline bool stopRequested() { return stopFlag.load(std::memory_order_relaxed); }

inline void stopOnSignals() {
  struct sigaction action {};
  action.sa_handler = [](int) { stopFlag.store(true, std::memory_order_relaxed); };
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// A client name no other process uses, so that two workers on one broker never take each
// other's session: the role, the process id and 32 random bits (a process id comes back after a
// restart, and another host has its own).
inline std::string uniqueClientId(const char* role) {
  std::random_device random;
  char id[96];
  std::snprintf(id, sizeof id, "%s-%ld-%08x", role, static_cast<long>(::getpid()),
                static_cast<unsigned>(random()));
  return id;
}

// The wait before each attempt to reconnect: 50 ms, doubling up to 5 s, each drawn at random
// between half and the whole of it, so that the clients a broker lost at once do not all come
// back in the same millisecond. Sleeps in short steps so that a stop is seen at once.
class Backoff {
 public:
  // False when a stop was asked for instead.
  bool wait() {
    std::uniform_int_distribution<long> draw(ceiling_ / 2, ceiling_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(draw(random_));
    while (std::chrono::steady_clock::now() < until) {
      if (stopRequested()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ceiling_ = std::min(ceiling_ * 2, kMostMs);
    return !stopRequested();
  }
  static long delayMs(int attempt) {  // for a client that schedules its own attempts
    long ceiling = kFirstMs;
    for (int i = 1; i < attempt && ceiling < kMostMs; ++i) ceiling *= 2;
    ceiling = std::min(ceiling, kMostMs);
    thread_local std::minstd_rand random(std::random_device{}());
    return std::uniform_int_distribution<long>(ceiling / 2, ceiling)(random);
  }

 private:
  static constexpr long kFirstMs = 50, kMostMs = 5000;
  long ceiling_ = kFirstMs;
  std::minstd_rand random_{std::random_device{}()};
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

// Headers as a sender other than Quillnote may write them: most sets with one fault that the
// worker must refuse at `refusedAt`, never building a message of it; some valid (`refusedAt`
// None) with a reply address that is not in the form Quillnote writes (an escape of a byte that
// needs none, in either case), which the worker must answer there, byte for byte: decoded and
// encoded again it would be another address. `target` and `reply` are the addresses in wire form
// (`reply` empty: none); `headers` the key/value pairs in wire form. No value is empty: the NATS
// C client reads an empty header value as the next header line.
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
                       RecordField refusedAt, std::string target = std::string(),
                       std::string reply = std::string()) {
    cases.push_back(HeaderCase{name, target.empty() ? topics.target : std::move(target),
                               reply.empty() ? topics.reply : std::move(reply), std::move(pairs),
                               refusedAt});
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
  // '.' is NATS's level separator and 'A' a plain letter: "%2Eq" decoded and encoded again would
  // be ".q", another subject.
  add("a reply address with %41", headers, RecordField::None, std::string(),
      topics.below(topics.reply, "%41bc"));
  add("a reply address with %2E", headers, RecordField::None, std::string(),
      topics.below(topics.reply, "red5%2Eq"));
  add("a reply address with %2e", headers, RecordField::None, std::string(),
      topics.below(topics.reply, "red5%2eq"));
  add("a refused request with %41 and %2e in its reply address", without(RecordField::Priority),
      RecordField::Priority, std::string(), topics.below(topics.reply, "%41b%2ec"));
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

// Why a served reply does not answer `request`, or nothing when it does. The type is the one a
// requester awaits (kReplyType): a worker that echoes the request's type has not answered it.
inline std::string wrongReply(const Quillnote& request, const CommonMessageProperties& reply,
                              const std::string& receiptLine) {
  const ValidationResult fits = quillnote::checkReply(request, reply, kReplyType);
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

// The bytes of its request an answer must echo: its reply address and the transport's tag.
struct Echo {
  std::string address, correlation;
  template <class Link>
  static Echo of(Link& link, const typename Link::Incoming& request) {
    return {link.replyAddress(request), link.correlation(request)};
  }
};

// Why an answer did not arrive on the address its request gave, or does not carry its tag, byte
// for byte, or nothing.
template <class Link>
std::string wrongAddress(Link& link, const typename Link::Incoming& in, const Echo& gave) {
  const std::string arrived = link.address(in);
  if (arrived != gave.address)
    return "the answer arrived on \"" + arrived + "\", not on the address the request gave, \"" +
           gave.address + "\"";
  const std::string tag = link.correlation(in);
  if (tag != gave.correlation)
    return "the answer carries \"" + tag + "\", not the request's correlation \"" +
           gave.correlation + "\"";
  return std::string();
}

// One request out and its answer in, checked: on the request's reply address as it was sent, a
// reply that fits (`expected` ok), or a refusal with describe(expected) as its reason; either way
// with the request's receipt when the worker could read it (`sent` not null). Returns what is
// wrong, empty when all is right.
template <class Link>
std::string exchange(Link& link, typename Link::Outgoing& out, const Quillnote* sent,
                     const ValidationResult& expected, Figures& figures) {
  const Echo gave = Echo::of(link, out);
  link.publish(out);
  const typename Link::Incoming in = link.receive(5000);
  if (!in) return "no answer within 5 s";
  const std::string misplaced = wrongAddress(link, in, gave);
  if (!misplaced.empty()) return misplaced;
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

// Sends `out` across as many reconnections as it takes: false when a stop came first. A link
// that can never come back (reconnect false without a stop) throws the TransportError on.
template <class Link>
bool publishAcross(Link& link, typename Link::Outgoing& out, const char* who) {
  for (;;) {
    try {
      link.publish(out);
      return true;
    } catch (const TransportError& e) {
      std::cerr << who << ": " << e.what() << "; reconnecting" << std::endl;
      if (!link.reconnect()) {
        if (stopRequested()) return false;
        throw;
      }
    }
  }
}

// A message, or empty when none came in time or the link went down (it is back when this
// returns, unless a stop came first).
template <class Link>
typename Link::Incoming receiveAcross(Link& link, int milliseconds, const char* who) {
  try {
    return link.receive(milliseconds);
  } catch (const TransportError& e) {
    std::cerr << who << ": " << e.what() << "; reconnecting" << std::endl;
    if (!link.reconnect() && !stopRequested()) throw;
    return typename Link::Incoming();
  }
}

// `count` copies of one refused header set, up to `window` unanswered at once: each must come
// back as its refusal, with its reason and receipt, on its reply address as it was sent.
template <class Link>
std::string refusedBurst(Link& link, const HeaderCase& c, long count, long window) {
  CommonMessageProperties read = emptyRecord();
  bool finished = false;
  const ValidationResult expected = verdict(c, read, finished);
  if (expected.ok()) return "the header set \"" + std::string(c.name) + "\" is valid";
  const std::string receiptLine = finished ? receipt(read) : std::string();
  Echo gave;
  long sent = 0, back = 0;
  while (back < count) {
    for (; sent < count && sent - back < window; ++sent) {
      typename Link::Outgoing out = link.toWire(c, "bolts");
      gave = Echo::of(link, out);
      link.publish(out);
    }
    const typename Link::Incoming in = link.receive(5000);
    if (!in) return "refusal " + std::to_string(back) + " not within 5 s";
    std::string wrong = wrongAddress(link, in, gave);
    std::string reason, line;
    if (wrong.empty() && !readRefusal(link.payload(in), reason, line)) wrong = "served";
    if (wrong.empty() && reason != quillnote::describe(expected)) wrong = "refused for " + reason;
    if (wrong.empty() && line != receiptLine) wrong = "the request arrived as " + line;
    if (!wrong.empty()) return "refusal " + std::to_string(back) + ": " + wrong;
    ++back;
  }
  return std::string();
}

// Valid requests, up to `window` unanswered at once, `limit` of them at most (-1: no limit),
// until done(answered); each answer checked as exchange() checks one, and no request answered
// twice or answered when none was sent. Then it listens until 300 ms pass without an answer, for
// late and second answers. The window stands for a requester's own timeouts: mosquitto drops
// QoS 0 messages for a client past its queue limit (1,000 by default), and a requester that floods
// without one measures that queue, not the worker. `lossy`: the link may go down on the way (a
// broker restarted, a session taken): a request unanswered after 1 s is given up and another sent
// in its place (its answer, should it still come, is taken once). Otherwise every request must be
// answered within 5 s. It gives up after 30 s (lossy) or 120 s. `answered` counts the answers
// of this flow, `book` those of the run.
// What one flow leaves to the next: a late answer to a request an earlier flow gave up is taken
// once, a second answer to any request of the run is wrong.
struct FlowBook {
  struct Pending {
    boost::shared_ptr<Quillnote> request;
    Echo gave;
    std::int64_t sentNs;
  };
  std::unordered_map<std::string, Pending> givenUp;
  std::unordered_set<std::string> seen;  // every request answered
};

template <class Link>
std::string flow(Link& link, const Topics& topics, long window, long limit, bool lossy,
                 const std::function<bool(long)>& done, FlowBook& book, long& answered) {
  using Pending = FlowBook::Pending;
  std::unordered_map<std::string, Pending> outstanding;
  std::unordered_map<std::string, Pending>& givenUp = book.givenUp;
  std::unordered_set<std::string>& seen = book.seen;
  const std::int64_t patienceNs = lossy ? 1000000000 : 5000000000;
  const std::int64_t deadline = nowNs() + (lossy ? 30000000000 : 120000000000);
  long sent = 0;
  answered = 0;
  bool draining = false;
  for (;;) {
    if (stopRequested()) return "stopped";
    if (nowNs() > deadline)
      return std::string("not done within ") + (lossy ? "30" : "120") + " s, " +
             std::to_string(answered) + " answered";
    draining = draining || done(answered);
    for (; !draining && static_cast<long>(outstanding.size()) < window && sent != limit; ++sent) {
      CommonMessageProperties record = request(topics, sent % 2 == 0 ? "operator-0042" : "");
      record.setPriority(static_cast<int>(sent % 3));
      const boost::shared_ptr<Quillnote> message = boost::make_shared<Quillnote>(std::move(record));
      typename Link::Outgoing out = link.toWire(*message, "bolts");
      Pending pending{message, Echo::of(link, out), nowNs()};
      if (!publishAcross(link, out, "requester")) return "stopped";
      outstanding.emplace(message->getMessageId().getValue(), std::move(pending));
    }
    const typename Link::Incoming in = receiveAcross(link, draining ? 300 : 100, "requester");
    if (!in) {
      if (draining) return std::string();
      const std::int64_t now = nowNs();
      for (auto it = outstanding.begin(); it != outstanding.end();) {
        if (now - it->second.sentNs < patienceNs) {
          ++it;
          continue;
        }
        if (!lossy) return "request " + it->first + ": no answer within 5 s";
        givenUp.insert(*it);
        it = outstanding.erase(it);
      }
      continue;
    }
    const std::string payload = link.payload(in);
    std::string reason, receiptLine;
    if (readRefusal(payload, reason, receiptLine)) return "refused: " + reason;
    CommonMessageProperties reply = emptyRecord();
    ValidationResult check = link.read(in, reply);
    if (check.ok()) check = quillnote::validateStrict(reply);
    if (!check.ok()) return "reply refused: " + quillnote::describe(check);
    const boost::shared_ptr<Quillnote> related = reply.getRelatedToMessage();
    const std::string id = related ? related->getMessageId().getValue() : std::string();
    if (seen.count(id) != 0) return "request " + id + " answered twice";
    auto* from = &outstanding;
    auto it = outstanding.find(id);
    if (it == outstanding.end()) {
      from = &givenUp;
      it = givenUp.find(id);
      if (it == givenUp.end()) return "an answer to no request of this run: " + id;
    }
    std::string wrong = wrongAddress(link, in, it->second.gave);
    if (wrong.empty()) wrong = wrongReply(*it->second.request, reply, payload);
    if (!wrong.empty()) return "request " + id + ": " + wrong;
    from->erase(it);
    seen.insert(id);
    ++answered;
  }
}

// What a requester is asked to do, from its command line:
//   PORT ROUND_TRIPS [--burst] [--take-over CLIENT_ID] [--restart]
// --burst: 2,000 refused and 100,000 valid requests after the tables; --take-over: connects as
// the worker's client and leaves, then checks that the worker came back; --restart: asks for the
// broker's restart ("requester: restart the broker" on stdout) and checks that the worker serves
// across it.
struct RequesterOptions {
  std::string port;
  long roundTrips = 0;
  bool burst = false, restart = false;
  std::string takeOver;
};

inline bool parse(int argc, char** argv, RequesterOptions& options) {
  if (argc < 3) return false;
  options.port = argv[1];
  options.roundTrips = std::stol(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--burst") {
      options.burst = true;
    } else if (flag == "--restart") {
      options.restart = true;
    } else if (flag == "--take-over" && i + 1 < argc) {
      options.takeOver = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

// The requester: `roundTrips` timed round trips of valid requests that vary their priority,
// delivery mode and user, then the tables, then what `options` asks for (`takeOver` connects
// with the worker's client name and leaves); prints its figures. 0 when all went right, 1 at the
// first answer that is wrong or missing.
template <class Link>
int runRequester(Link& link, const Topics& topics, const RequesterOptions& options,
                 const std::vector<std::string>& unanswerable,
                 const std::function<void(const std::string&)>& takeOver) {
  const long roundTrips = options.roundTrips;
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
  std::cout << "requester: timed round trips done"
            << std::endl;  // round_trip.sh reads the server's CPU time here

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
    if (expected.field != c.refusedAt) {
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

  FlowBook book;
  if (options.burst) {
    const std::int64_t start = nowNs();
    const std::vector<HeaderCase> cases = headerCases(topics);
    const auto refused = std::find_if(cases.begin(), cases.end(), [](const HeaderCase& c) {
      return std::string(c.name) == "priority 7";
    });
    std::string wrong = refusedBurst(link, *refused, 2000, 500);
    long answered = 0;
    if (wrong.empty())
      wrong = flow(
          link, topics, 500, 100000, false, [](long n) { return n == 100000; }, book, answered);
    if (!wrong.empty()) {
      std::cerr << "requester: burst: " << wrong << '\n';
      return 1;
    }
    std::cout << "requester: burst: 2000 refused and " << answered << " answered, each once, in "
              << (nowNs() - start) / 1000000 << " ms" << std::endl;
  }
  if (!options.takeOver.empty()) {
    const std::int64_t start = nowNs();
    takeOver(options.takeOver);
    long answered = 0;
    const std::string wrong = flow(
        link, topics, 10, -1, true, [](long n) { return n >= 200; }, book, answered);
    if (!wrong.empty()) {
      std::cerr << "requester: after the worker's session was taken: " << wrong << '\n';
      return 1;
    }
    std::cout << "requester: the worker's session taken, it came back: " << answered
              << " answered, each once, in " << (nowNs() - start) / 1000000 << " ms" << std::endl;
  }
  if (options.restart) {
    const long before = link.reconnections();
    const std::int64_t start = nowNs();
    std::cout << "requester: restart the broker" << std::endl;
    long since = -1;  // answered when the link came back
    long answered = 0;
    const std::string wrong = flow(
        link, topics, 10, -1, true,
        [&](long n) {
          if (since < 0 && link.reconnections() > before) since = n;
          return since >= 0 && n >= since + 500;
        },
        book, answered);
    if (!wrong.empty()) {
      std::cerr << "requester: across the broker's restart: " << wrong << '\n';
      return 1;
    }
    std::cout << "requester: the broker restarted, the worker served on: " << answered
              << " answered, each once, " << answered - since << " after the link came back, in "
              << (nowNs() - start) / 1000000 << " ms" << std::endl;
  }

  std::int64_t total = 0;
  for (std::int64_t ns : wallNs) total += ns;
  std::sort(wallNs.begin(), wallNs.end());
  const std::int64_t median = wallNs.empty() ? 0 : wallNs[wallNs.size() / 2];
  std::cout << "requester: hostile records arrived exactly, " << served << " served and " << refused
            << " refused as expected; " << headerSets
            << " hostile header sets served or refused with their reasons; " << unanswerable.size()
            << " requests no answer can reach\n";
  std::cout << "requester: round_trips " << roundTrips << " wall_ns " << total << " median_ns "
            << median << " quillnote_ns " << figures.quillnoteNs << " mapping_ns "
            << figures.mappingNs << " check_ns " << figures.checkNs << " cpu_ns " << cpu << '\n';
  return 0;
}

// What the worker sends for one request: its reply, or its refusal, into `out` (nothing when
// the request gave no address one can publish to). True when it is a reply.
template <class Link>
bool respond(Link& link, const typename Link::Incoming& in, Figures& f,
             typename Link::Outgoing& out, Replies replies = Replies::Receipt) {
  const std::string gave = link.replyAddress(in);  // as it came: never decoded for the answer
  const char* const noAnswer = Link::unpublishable(gave);
  const auto refuse = [&](const std::string& reason, const std::string& receiptLine) {
    std::cerr << "worker: refused: " << reason << '\n';
    if (noAnswer == nullptr) out = link.refusal(in, refusal(reason, receiptLine));
    return false;
  };
  CommonMessageProperties record = emptyRecord();
  ValidationResult check;
  std::string unread;
  {
    Timed timed(f.quillnoteNs);
    const auto read = link.read(in, record);  // each mode's reader has its own result and words
    if (!read.ok()) unread = describe(read);
  }
  if (!unread.empty()) return refuse(unread, std::string());
  std::string receiptLine;
  {
    Timed timed(f.checkNs);
    receiptLine = receipt(record);
  }
  {
    Timed timed(f.quillnoteNs);
    check = quillnote::validateStrict(record);
  }
  if (!check.ok()) return refuse(quillnote::describe(check), receiptLine);
  if (noAnswer != nullptr) return refuse(std::string("reply topic: ") + noAnswer, std::string());
  boost::shared_ptr<Quillnote> reply;
  {
    Timed timed(f.quillnoteNs);
    const std::string type =
        replies == Replies::InKind ? record.getMessageType() + ".reply" : kReplyType;
    const boost::shared_ptr<Quillnote> request = boost::make_shared<Quillnote>(std::move(record));
    CommonMessageProperties answer = quillnote::replyTo(request, type);
    check = quillnote::validateStrict(answer);
    if (check.ok()) check = quillnote::checkReply(*request, answer, type);
    if (check.ok()) reply = boost::make_shared<Quillnote>(std::move(answer));
  }
  if (!check.ok()) return refuse("the reply: " + quillnote::describe(check), receiptLine);
  typename Link::Outgoing answer;
  try {
    Timed timed(f.mappingNs);
    answer = link.answer(in, *reply, replies == Replies::InKind ? link.payload(in) : receiptLine);
  } catch (const Unwritable& e) {
    return refuse(std::string("the reply: ") + e.what(), receiptLine);
  }
  // What goes on the wire is what the request gave, byte for byte.
  if (link.address(answer) != gave)
    return refuse("target topic of the reply: not the address the request gave", std::string());
  out = std::move(answer);
  return true;
}

// The worker: serves until SIGTERM or SIGINT (stopOnSignals). Each request is read (the reader,
// finish, validateStrict), answered with replyTo on its reply address as it arrived (a reply as
// `replies` says), the reply checked (validateStrict, checkReply with the reply type, its
// address, the link's writing) before it is published; a request that fails any of it is refused. A
// lost link is reconnected with back-off, and a request taken but not answered is answered after
// it. When stopped, prints the figures of the first `timed` requests and what it did.
template <class Link>
int serve(Link& link, long timed, Replies replies = Replies::Receipt) {
  Figures figures;
  std::int64_t cpu = 0;
  const std::int64_t cpuStart = cpuNs();
  long handled = 0, answered = 0;
  while (!stopRequested()) {
    const typename Link::Incoming in = receiveAcross(link, 200, "worker");
    if (!in) continue;
    if (handled == timed) cpu = cpuNs() - cpuStart;
    Figures untimed;
    typename Link::Outgoing out;
    if (respond(link, in, handled < timed ? figures : untimed, out, replies)) ++answered;
    ++handled;
    if (out && !publishAcross(link, out, "worker")) break;
  }
  if (handled <= timed) cpu = cpuNs() - cpuStart;
  std::cout << "worker: answered " << std::min(handled, timed) << " quillnote_ns "
            << figures.quillnoteNs << " mapping_ns " << figures.mappingNs << " check_ns "
            << figures.checkNs << " cpu_ns " << cpu << '\n';
  std::cout << "worker: stopped after " << handled << " requests: " << answered << " answered, "
            << handled - answered << " refused, " << link.reconnections() << " reconnections"
            << std::endl;
  return 0;
}

}  // namespace transport

#endif
