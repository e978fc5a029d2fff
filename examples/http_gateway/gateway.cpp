// An HTTP service that takes CloudEvents: `POST /` with one event in binary content mode (the
// attributes as ce- headers) or structured content mode (application/cloudevents+json). A request
// with a reply topic is answered with 200 and its reply as a binary-mode event: built by replyTo,
// its type the request's followed by ".reply", checked by validateStrict and checkReply, its data
// the request's. One without a reply topic gets 202; a refused one 400 and describe()'s sentence
// as text/plain.
//   quillnote_http_gateway PORT   (serves 127.0.0.1:PORT until SIGTERM or SIGINT)
//
// What cpp-httplib does to a request before the handler sees it, and what the service does
// about it (docs/WIRE.md has the whole list):
// - it percent-decodes every header value, so the reader takes them as already decoded
//   (ValueForm::Decoded); decoding them again would turn a user's "50%41" into "50A";
// - it keeps the double quotes of a quoted value; unquoting must come before decoding, which the
//   stack has already done, so a value in quotes is ambiguous here and refused;
// - it drops a header whose value is empty, so an empty ce-source is reported missing;
// - a folded (obs-fold) line that holds a colon arrives as a header whose name starts with white
//   space: refused; one without a colon is dropped by the stack unseen;
// - Nagle's algorithm is on unless TCP_NODELAY is set: a round trip then waits for the peer's
//   delayed acknowledgement (about 40 ms) instead of taking a fraction of a millisecond;
// - each connection holds a worker thread while it sends: a read timeout cuts a client that stops
//   sending, and the pool is large enough that trickling clients leave threads for others.
#include <quillnote/cloudevents.h>
#include <quillnote/quillnote.h>

#include <httplib.h>
#include <boost/make_shared.hpp>

#include <pthread.h>
#include <signal.h>

#include "../timing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

namespace ce = quillnote::cloudevents;

// The source of every reply: this service.
const char* const kSource = "/quillnote/http-gateway";

// A payload the library shares but never reads: the request's data, as the reply's.
struct Data : ISerializable {
  explicit Data(std::string bytes) : bytes(std::move(bytes)) {}
  std::string bytes;
};

void refuse(httplib::Response& response, const std::string& reason) {
  response.status = 400;
  response.set_content(reason, "text/plain");
}

bool startsWithBlank(const std::string& name) {
  return name.empty() || name[0] == ' ' || name[0] == '\t';
}

bool isQuoted(const std::string& value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

// Headers cpp-httplib adds to every request: the connection's addresses, not the sender's.
bool isStackHeader(const std::string& name) {
  return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
         name == "REMOTE_PORT";
}

std::string mediaType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  type.erase(type.find_last_not_of(" \t") + 1);
  type.erase(0, std::min(type.find_first_not_of(" \t"), type.size()));
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

// An event has at most 17 attributes of its own; a request with more headers than this is no
// event (as a web server's own limit on a request's fields, 100, which the stack does not set).
constexpr std::size_t kMostHeaders = 100;

// Reads the request's event into `event`; an empty string, or why it was refused.
std::string readEvent(const httplib::Request& request, ce::Event& event) {
  std::size_t count = 0;
  for (const auto& header : request.headers) count += isStackHeader(header.first) ? 0 : 1;
  if (count > kMostHeaders)
    return std::to_string(count) + " headers are refused: a request may have at most " +
           std::to_string(kMostHeaders);
  for (const auto& header : request.headers) {
    if (startsWithBlank(header.first))
      return "header \"" + header.first + "\": a folded header line is refused";
  }
  const std::string media = mediaType(request.get_header_value("Content-Type"));
  if (media == "application/cloudevents-batch+json")
    return "a batch of events is refused: this service takes one event a request";
  if (media == "application/cloudevents+json") {
    const ce::Result read = ce::readJson(request.body.data(), request.body.size(), event);
    return read.ok() ? std::string() : ce::describe(read);
  }
  ce::BinaryReader reader(ce::Binding::Http, ce::ValueForm::Decoded);
  for (const auto& header : request.headers) {
    if (isStackHeader(header.first)) continue;
    if (isQuoted(header.second))
      return "header \"" + header.first +
             "\": a quoted value is refused: the HTTP stack decoded it before it could be "
             "unquoted";
    const ce::Result added = reader.add(header.first.data(), header.first.size(),
                                        header.second.data(), header.second.size());
    if (!added.ok()) return ce::describe(added);
  }
  const ce::Result read = reader.finish(event.record, event.context);
  if (!read.ok()) return ce::describe(read);
  event.dataForm = ce::DataForm::Binary;
  event.data = request.body;
  return std::string();
}

// What the handler takes, for the split of a round trip that the test prints: the wall time in
// the handler (Quillnote's calls and this file's own few checks) over every request.
std::atomic<std::int64_t> handlerNs{0};
std::atomic<std::int64_t> handled{0};

void serve(const httplib::Request& request, httplib::Response& response) {
  ce::Event event;
  const std::string refused = readEvent(request, event);
  if (!refused.empty()) return refuse(response, refused);
  const quillnote::ValidationResult strict = quillnote::validateStrict(event.record);
  if (!strict.ok()) return refuse(response, quillnote::describe(strict));
  if (event.record.getReplyTopic().empty()) {
    response.status = 202;
    return;
  }

  const std::string replyType = event.record.getMessageType() + ".reply";
  const auto payload = boost::make_shared<Data>(std::move(event.data));
  const auto sent = boost::make_shared<Quillnote>(std::move(event.record), payload);
  const CommonMessageProperties reply = quillnote::replyTo(sent, replyType);
  quillnote::ValidationResult check = quillnote::validateStrict(reply);
  if (check.ok()) check = quillnote::checkReply(*sent, reply);
  if (!check.ok()) return refuse(response, "no reply can be made: " + quillnote::describe(check));

  ce::EventContext context;
  context.source = kSource;
  context.dataContentType = event.context.dataContentType;
  const ce::Result written = ce::forEachAttribute(
      reply, context, ce::Binding::Http,
      [&](ce::Attribute, const char* name, std::size_t nameSize, const char* value,
          std::size_t valueSize) {
        response.set_header(std::string(name, nameSize), std::string(value, valueSize));
      });
  if (!written.ok()) return refuse(response, "no reply can be made: " + ce::describe(written));
  response.status = 200;
  response.body = payload->bytes;
}

void handle(const httplib::Request& request, httplib::Response& response) {
  const std::int64_t start = transport::nowNs();
  serve(request, response);
  handlerNs += transport::nowNs() - start;
  ++handled;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long port = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0' || port < 1 || port > 65535) {
    std::cerr << "usage: quillnote_http_gateway PORT\n";
    return 2;
  }
  // SIGTERM and SIGINT are taken by one thread with sigwait, which stops the server: blocked
  // here, before any thread starts, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that goes away mid-answer must not end the service.
  signal(SIGPIPE, SIG_IGN);

  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_read_timeout(2, 0);
  server.set_write_timeout(2, 0);
  server.set_keep_alive_timeout(2);
  // Each connection holds a thread while it sends: 30 clients trickling a byte a second must
  // leave threads for everyone else (the stack's default is one per core, at least eight).
  const unsigned threads = std::max(64u, 4 * std::thread::hardware_concurrency());
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.Post("/", handle);

  std::thread stopper([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  if (!server.bind_to_port("127.0.0.1", static_cast<int>(port))) {
    std::cerr << "gateway: cannot listen on 127.0.0.1:" << port << '\n';
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 1;
  }
  std::cout << "gateway: ready on 127.0.0.1:" << port << std::endl;
  server.listen_after_bind();
  // listen_after_bind returns when the server stops: only the stopper stops it.
  stopper.join();
  const std::int64_t count = handled;
  std::cout << "gateway: stopped after " << count << " requests, "
            << (count ? handlerNs / count : 0) << " ns in the handler per request" << std::endl;
  return 0;
}
