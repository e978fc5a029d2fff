// Formats every kind of Quillnote value with {fmt} and logs a message through spdlog: each text
// must be exactly what operator<< writes. Exits non-zero on the first difference.
#include <quillnote/fmt.h>
#include <quillnote/quillnote.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Mismatches are counted, not thrown: expectEqual carries on after one, so a single run reports
// them all, and main turns any count above zero into exit status 1.
int failures = 0;

// The reference text. A fresh stream for each call means no manipulator, such as
// quillnote::readable, carries over from an earlier value.
template <class T>
std::string streamed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

void expectEqual(const std::string& got, const std::string& expected, const char* what) {
  if (got != expected) {
    std::fprintf(stderr, "%s:\n  fmt:      %s\n  expected: %s\n", what, got.c_str(),
                 expected.c_str());
    ++failures;
  }
}

struct Payload : ISerializable {};

}  // namespace

int main() {
  // The quotes and the newline in the user make the default form's escaping part of what is
  // compared.
  CommonMessageProperties record("target://orders", "order.created", "event://orders.replies",
                                 "user \"7\"\n");
  record.setRelatedToMessage(quillnote::placeholder(UUId()));
  const boost::shared_ptr<Quillnote> message =
      boost::make_shared<Quillnote>(record, boost::make_shared<Payload>());
  const NullMessage none;

  expectEqual(fmt::format("{}", record.getMessageId()), streamed(record.getMessageId()),
              "identifier");
  expectEqual(fmt::format("{}", record), streamed(record), "record");
  expectEqual(fmt::format("{}", *message), streamed(*message), "message");
  expectEqual(fmt::format("{}", none), streamed(none), "null message");
  expectEqual(fmt::format("{}", CommonMessageProperties::InvalidCharacter), "InvalidCharacter",
              "error code");
  expectEqual(fmt::format("{}", static_cast<CommonMessageProperties::ErrorCode>(42)),
              "UnknownErrorCode", "unknown error code");
  // {:r}: the line a stream set to quillnote::readable writes; the string options still apply.
  const CommonMessageProperties accented("target://orders", "order.created", "",
                                         "Zo\xc3\xab \xe2\x80\xae");
  // The manipulator is set once and holds for all three values, while {fmt} keeps no state between
  // fields and needs r in each.
  std::ostringstream readable;
  readable << quillnote::readable << record << *message << accented;
  expectEqual(fmt::format("{:r}{:r}{:r}", record, *message, accented), readable.str(),
              "readable form");
  // Cutting at "userId=" drops the generated identifiers, which differ from run to run. The
  // accented letter stays as it is; the three bytes after the space come out as \x escapes.
  const std::string line = fmt::format("{:r}", accented);
  expectEqual(line.substr(line.find("userId=")),
              "userId=\"Zo\xc3\xab \\xe2\\x80\\xae\", deliveryMode=0}", "readable user");
  expectEqual(fmt::format("{}", accented), streamed(accented), "escaped by default");
  std::size_t characters = 0;  // {fmt} pads to a width in characters, not bytes
  // UTF-8 continuation bytes have 10 as their top bits and are skipped, so the two bytes c3 ab
  // count as one character. The line must stay within 400 characters, or the unsigned subtraction
  // below wraps.
  for (const char byte : line) characters += (static_cast<unsigned char>(byte) & 0xc0) != 0x80;
  expectEqual(fmt::format("[{:*>400r}]", accented),
              "[" + std::string(400 - characters, '*') + line + "]", "padded readable line");
  // A width taken from an argument (the 5), a second type letter before r, and r twice.
  // fmt::runtime moves the parsing to run time, where a bad format throws.
  for (const char* refused : {"{:{}r}", "{:xr}", "{:rr}"}) {
    std::string outcome = "accepted";
    try {
      static_cast<void>(fmt::format(fmt::runtime(refused), accented, 5));
    } catch (const fmt::format_error&) {
      outcome = "refused";
    }
    expectEqual(outcome, "refused", refused);
  }
  // 36 characters of identifier in a width of 40 leave four spaces.
  expectEqual(fmt::format("[{:>40}]", record.getMessageId()),
              "[    " + record.getMessageId().getValue() + "]", "padded identifier");

  std::ostringstream log;
  // The sink keeps a reference to log, so log is declared first and outlives it. The pattern "%v"
  // drops time, level and name, leaving the bare text and a newline to compare.
  const auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::logger logger("quillnote", sink);
  logger.set_pattern("%v");
  logger.info("received {}", *message);
  logger.flush();
  expectEqual(log.str(), "received " + streamed(*message) + "\n", "spdlog line");

  if (failures == 0) std::printf("fmt and spdlog format every value as operator<< does\n");
  return failures == 0 ? 0 : 1;
}
