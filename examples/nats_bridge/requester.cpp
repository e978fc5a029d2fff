// The requester: sends stock queries over NATS to the worker, one at a time, and checks every
// answer as it arrives (transport_common.h): on the reply subject the request gave, a reply that
// fits its request, its related message a placeholder equal to the request, and its payload (the
// request as the worker read it) showing every field exactly as it was sent. Then the hostile
// records and headers, each served or refused with its reason as the table says, requests no
// answer can reach, and what the options ask for (transport::RequesterOptions; a NATS client
// has no session to take, so --take-over is refused).
//   quillnote_nats_requester PORT ROUND_TRIPS [--burst] [--restart]
//   (exits 1 at the first answer that is wrong or late)
#include "nats_fields.h"

#include <nats/nats.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  transport::RequesterOptions options;
  if (!transport::parse(argc, argv, options) || !options.takeOver.empty()) {
    std::cerr << "usage: quillnote_nats_requester PORT ROUND_TRIPS [--burst] [--restart]\n";
    return 2;
  }
  transport::stopOnSignals();
  int status = 1;
  try {
    nats_bridge::Link link(options.port, transport::uniqueClientId("quillnote-requester"),
                           nats_bridge::kRequesterSubscription);
    status = transport::runRequester(link, nats_bridge::topics(), options,
                                     nats_bridge::unanswerable(), nullptr);
  } catch (const std::exception& e) {  // no server, a refused or lost connection, ...
    std::cerr << "requester: " << e.what() << '\n';
  }
  nats_Close();
  return status;
}
