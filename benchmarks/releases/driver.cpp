// A driver (driver.h): the operations the paired release cases time, written once and compiled
// against each build's own headers, so that each side runs what a user of that build compiles.
// Where a build offers a faster way to do the same job, the driver takes it (the message built in
// place since 1.2), as a user of that build would.
//
// Adding an operation: a function below that does it once on the fixture, and its line in
// kOperations (inside an #if where older releases lack what it calls). The program pairs it,
// for every release that has it, against today's under the group "NAME, against releases".
#include "driver.h"

#include <quillnote/quillnote.h>
#include <quillnote/version.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../texts.h"

#define QN_SINCE(major, minor)        \
  (QUILLNOTE_VERSION_MAJOR > major || \
   (QUILLNOTE_VERSION_MAJOR == major && QUILLNOTE_VERSION_MINOR >= minor))
#define QN_TEXT(x) #x
#define QN_VERSION_TEXT(a, b, c) QN_TEXT(a) "." QN_TEXT(b) "." QN_TEXT(c)

namespace {

namespace qb = quillnote::bench;

// Keeps a value the compiler would otherwise drop (as benchmark::DoNotOptimize, which the
// driver does not link).
template <class T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

struct Payload : ISerializable {
  explicit Payload(const unsigned char* bytes) { std::memcpy(data, bytes, sizeof data); }
  unsigned char data[qb::kPayloadBytes];
};

boost::shared_ptr<ISerializable> payload() {
  return boost::make_shared<Payload>(qb::payloadBytes());
}

CommonMessageProperties record() {
  return CommonMessageProperties(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                 qb::userId());
}

std::string topicOf(std::size_t length) {
  std::string text = "target://";
  const char pattern[] = "orders.created.eu-west/";
  while (text.size() < length) text += pattern[text.size() % (sizeof pattern - 1)];
  return text;
}

// `length` bytes of `pattern` repeated, never cutting a character short.
std::string textOf(std::size_t length, const std::string& pattern) {
  std::string text;
  while (text.size() < length) text += pattern;
  std::size_t end = length;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The fixture's record with `user`, in a message with a payload.
boost::shared_ptr<Quillnote> withUser(const std::string& user) {
  return boost::make_shared<Quillnote>(
      CommonMessageProperties(qb::targetTopic(), qb::messageType(), qb::replyTopic(), user),
      payload());
}

struct Fixture {
  Fixture()
      : source(boost::make_shared<Quillnote>(record(), payload())),
        request(boost::make_shared<Quillnote>(record())),
        printed([this] {
          CommonMessageProperties fields = record();
          fields.setRelatedToMessage(request);
          return boost::make_shared<Quillnote>(std::move(fields), payload());
        }()),
        walked([this] {
          CommonMessageProperties fields = record();
          fields.setRelatedToMessage(request);
          return fields;
        }()),
        valid(record()),
        topic20(topicOf(20)),
        topic255(topicOf(255)),
        user1k(withUser(textOf(1024, "user-4711.orders.eu-west/"))),
        user10k(withUser(textOf(10240, "user-4711.orders.eu-west/"))),
        asciiUser(withUser(textOf(300, "Zoe Mueller, Tokyo; cafe, Beijing. "))),
        mixedUser(withUser(textOf(300,
                                  "Zo\xc3\xab M\xc3\xbcller \xe6\x9d\xb1\xe4\xba\xac, "
                                  "caf\xc3\xa9 \xe5\x8c\x97\xe4\xba\xac. "))) {
#if QN_SINCE(1, 3)
    readableOut << quillnote::readable;
#endif
  }
  boost::shared_ptr<Quillnote> source;   // cloned: a payload, no related message
  boost::shared_ptr<Quillnote> request;  // replied to
  boost::shared_ptr<Quillnote> printed;  // printed: related to the request, a payload
  CommonMessageProperties walked;        // the printed message's fields, as a record of its own
  CommonMessageProperties valid;         // validated
  std::string topic20, topic255;
  // Printed with a long user: plain ASCII of 1 KB and 10 KB; 300 bytes of ASCII, and of Latin
  // and CJK characters mixed, in the readable form.
  boost::shared_ptr<Quillnote> user1k, user10k, asciiUser, mixedUser;
  qb::NullStream out;
  qb::NullStream readableOut;  // set to the readable form where the build has it
};

Fixture& fixtureOf(void* fixture) { return *static_cast<Fixture*>(fixture); }

void identifier(void*) {
  UUId id;
  keep(id.getValue().data());
}

void build(void*) {
#if QN_SINCE(1, 2)
  Quillnote message(quillnote::InPlace(), qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                    qb::userId(), payload());
#else
  Quillnote message(record(), payload());
#endif
  keep(&message);
}

void sharedBuild(void*) {
#if QN_SINCE(1, 2)
  boost::shared_ptr<Quillnote> message = quillnote::makeMessage(
      qb::targetTopic(), qb::messageType(), qb::replyTopic(), qb::userId(), payload());
#else
  boost::shared_ptr<Quillnote> message = boost::make_shared<Quillnote>(record(), payload());
#endif
  keep(message.get());
}

void clone(void* fixture) {
  boost::shared_ptr<Quillnote> copy = fixtureOf(fixture).source->clone();
  keep(copy.get());
}

void reply(void* fixture) {
  CommonMessageProperties fields =
      quillnote::replyTo(fixtureOf(fixture).request, qb::messageType());
  keep(&fields);
}

void print(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.out << *f.printed;
  keep(&f.out);
}

void printUser1k(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.out << *f.user1k;
  keep(&f.out);
}

void printUser10k(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.out << *f.user10k;
  keep(&f.out);
}

#if QN_SINCE(1, 3)
void printReadable(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.readableOut << *f.printed;
  keep(&f.readableOut);
}

void printReadableAscii(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.readableOut << *f.asciiUser;
  keep(&f.readableOut);
}

void printReadableMixed(void* fixture) {
  Fixture& f = fixtureOf(fixture);
  f.readableOut << *f.mixedUser;
  keep(&f.readableOut);
}
#endif

void validateRecord(void* fixture) {
  const CommonMessageProperties& valid = fixtureOf(fixture).valid;
  keep(&valid);
  quillnote::ValidationResult result = quillnote::validate(valid);
  keep(&result);
}

void validate20(void* fixture) {
  const std::string& topic = fixtureOf(fixture).topic20;
  keep(topic.data());
  CommonMessageProperties::ErrorCode result = CommonMessageProperties::validateTopic(topic, false);
  keep(result);
}

void validate255(void* fixture) {
  const std::string& topic = fixtureOf(fixture).topic255;
  keep(topic.data());
  CommonMessageProperties::ErrorCode result = CommonMessageProperties::validateTopic(topic, false);
  keep(result);
}

// A message from what a transport handed over, every text in a string of its own: since 1.2
// moved into the message's record, before that a built record (two identifiers generated) whose
// identifiers are then replaced.
void receive(void*) {
  std::string messageId(qb::kReceivedMessageId), sessionId(qb::kReceivedSessionId),
      target(qb::targetTopic()), type(qb::messageType()), replyTopic(qb::replyTopic()),
      user(qb::userId());
#if QN_SINCE(1, 2)
  Quillnote message(quillnote::InPlace(), UUId(std::move(messageId)), UUId(std::move(sessionId)),
                    std::move(target), std::move(type), std::move(replyTopic), std::move(user),
                    payload());
#else
  CommonMessageProperties fields(target, type, replyTopic, user);
  fields.setMessageId(UUId(messageId));
  fields.setSessionId(UUId(sessionId));
  Quillnote message(std::move(fields), payload());
#endif
  keep(&message);
}

#if QN_SINCE(1, 2)
// Every field given out as text, summed so that nothing is dropped: since 1.3 the walk is
// compiled into the library, in 1.2 it was the header's template, inlined here.
template <class Fields>
void walk(const Fields& fields) {
  std::size_t total = 0;
  quillnote::forEachField(
      fields, [&total](quillnote::RecordField field, const char* data, std::size_t size) {
        total += static_cast<std::size_t>(field) + size;
        keep(data);
      });
  keep(total);
}

// The printed message (1.2 read it through the message's out-of-line getters) and the same
// fields as a record (1.2's inline getters).
void eachField(void* fixture) { walk(*fixtureOf(fixture).printed); }
void eachFieldOfARecord(void* fixture) { walk(fixtureOf(fixture).walked); }
#endif

#if QN_SINCE(1, 3)
// The record's fields in header-safe form (nothing to escape), each value copied out.
void headerFields(void* fixture) {
  char buffer[512];
  char* out = buffer;
  quillnote::forEachField(
      fixtureOf(fixture).walked,
      [&out](quillnote::RecordField, const char* data, std::size_t size) {
        std::memcpy(out, data, size);
        out += size;
      },
      quillnote::HeaderSafe());
  keep(buffer);
  keep(out);
}
#endif

#if QN_SINCE(1, 3)
// Eight of each input, rotated, so that no build's branches learn one text: typical records for
// the strict check, and header-safe forms of 1 KiB with 5% and 50% of their bytes escaped.
struct Codec {
  Codec() {
    const boost::shared_ptr<Quillnote> related = boost::make_shared<Quillnote>(record());
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (int k = 0; k < 8; ++k) {
      const std::string n = std::to_string(k * 7919);
      CommonMessageProperties typical("target://orders." + n + ".created", "order.created." + n,
                                      "event://replies/" + n, "user." + n + "@example.org");
      typical.setRelatedToMessage(related);
      records.push_back(typical);
      for (unsigned share : {5u, 50u}) {
        std::string text(1024, 'a');
        for (char& c : text) {
          state ^= state << 13;
          state ^= state >> 7;
          state ^= state << 17;
          c = state % 100 < share ? " %\"\n\x7f\xc3"[(state >> 8) % 6]
                                  : "abcdefghijklmnopqrstuvwxyz0123456789.-_/"[(state >> 8) % 40];
        }
        CommonMessageProperties user = quillnote::emptyRecord();
        user.setUserId(text);
        (share == 5 ? users5 : users50).push_back(user);
        std::string form;
        quillnote::forEachField(
            user,
            [&form](quillnote::RecordField field, const char* data, std::size_t size) {
              if (field == quillnote::RecordField::UserId) form.assign(data, size);
            },
            quillnote::HeaderSafe());
        (share == 5 ? forms5 : forms50).push_back(form);
      }
    }
  }
  std::vector<CommonMessageProperties> records, users5, users50;
  std::vector<std::string> forms5, forms50;
  CommonMessageProperties target = quillnote::emptyRecord();
  std::size_t next = 0;
};

Codec& codec() {
  static Codec inputs;
  return inputs;
}

void validateStrict(void*) {
  Codec& c = codec();
  quillnote::ValidationResult result = quillnote::validateStrict(c.records[c.next++ % 8]);
  keep(&result);
}

void readHeaderSafe(std::vector<std::string>& forms) {
  Codec& c = codec();
  const std::string& form = forms[c.next++ % 8];
  quillnote::ValidationResult result = quillnote::setField(
      c.target, quillnote::RecordField::UserId, form.data(), form.size(), quillnote::HeaderSafe());
  keep(&result);
}
void readHeaderSafe5(void*) { readHeaderSafe(codec().forms5); }
void readHeaderSafe50(void*) { readHeaderSafe(codec().forms50); }

void walkHeaderSafe(std::vector<CommonMessageProperties>& users) {
  Codec& c = codec();
  std::size_t total = 0;
  quillnote::forEachField(
      users[c.next++ % 8],
      [&total](quillnote::RecordField field, const char* data, std::size_t size) {
        total += static_cast<std::size_t>(field) + size;
        keep(data);
      },
      quillnote::HeaderSafe());
  keep(total);
}
void walkHeaderSafe5(void*) { walkHeaderSafe(codec().users5); }
void walkHeaderSafe50(void*) { walkHeaderSafe(codec().users50); }
#endif

const quillnote_bench_operation kOperations[] = {
    {"Identifier", identifier},
    {"Build", build},
    {"Shared build", sharedBuild},
    {"Clone", clone},
    {"Reply", reply},
    {"Print message", print},
    {"Print, user of 1 KB", printUser1k},
    {"Print, user of 10 KB", printUser10k},
#if QN_SINCE(1, 3)
    {"Print readable", printReadable},
    {"Print readable, ASCII user of 300 B", printReadableAscii},
    {"Print readable, Latin and CJK user of 300 B", printReadableMixed},
#endif
    {"Validate record", validateRecord},
    {"Validate 20 bytes", validate20},
    {"Validate 255 bytes", validate255},
    {"Receive", receive},
#if QN_SINCE(1, 2)
    {"Each field", eachField},
    {"Each field of a record", eachFieldOfARecord},
#endif
#if QN_SINCE(1, 3)
    {"Header fields of a record", headerFields},
#endif
#if QN_SINCE(1, 3)
    {"Validate strict", validateStrict},
    {"Header-safe read 1 KiB, 5%", readHeaderSafe5},
    {"Header-safe read 1 KiB, 50%", readHeaderSafe50},
    {"Header-safe walk 1 KiB user, 5%", walkHeaderSafe5},
    {"Header-safe walk 1 KiB user, 50%", walkHeaderSafe50},
#endif
    {nullptr, nullptr},
};

void* makeFixture() { return new Fixture; }
void freeFixture(void* fixture) { delete static_cast<Fixture*>(fixture); }

using ReplyTo = CommonMessageProperties (*)(const boost::shared_ptr<Quillnote>&,
                                            const std::string&);
using PrintIdentifier = std::ostream& (*)(std::ostream&, const UUId&);

}  // namespace

extern "C" __attribute__((visibility("default"))) const quillnote_bench_driver*
quillnote_bench_driver_get(void) {
  static const quillnote_bench_driver driver = {
      QN_VERSION_TEXT(QUILLNOTE_VERSION_MAJOR, QUILLNOTE_VERSION_MINOR, QUILLNOTE_VERSION_PATCH),
      makeFixture,
      freeFixture,
      kOperations,
      reinterpret_cast<const void*>(static_cast<ReplyTo>(&quillnote::replyTo)),
      reinterpret_cast<const void*>(static_cast<PrintIdentifier>(&operator<<)),
  };
  return &driver;
}
