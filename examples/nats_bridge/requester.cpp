// The requester: sends stock queries over NATS to the worker, one at a time, and checks every
// answer as it arrives (transport_common.h): a reply that fits its request, its related message a
// placeholder equal to the request, and its payload (the request as the worker read it) showing
// every field exactly as it was sent. Then the hostile records and headers, each served or
// refused with its reason as the table says, and requests no answer can reach.
//   quillnote_nats_requester PORT ROUND_TRIPS   (exits 1 at the first answer that is wrong or late)
#include "nats_fields.h"

#include <nats/nats.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_nats_requester PORT ROUND_TRIPS\n";
    return 2;
  }
  int status = 1;
  try {
    const nats_bridge::Connection connection = nats_bridge::connect(argv[1]);
    const nats_bridge::Subscription replies =
        nats_bridge::subscribe(connection.get(), nats_bridge::kRequesterSubscription);
    nats_bridge::Link link{connection.get(), replies.get()};
    status = transport::runRequester(link, nats_bridge::topics(), std::stol(argv[2]),
                                     nats_bridge::unanswerable());
  } catch (const std::exception& e) {  // no server, a refused or lost connection, ...
    std::cerr << "requester: " << e.what() << '\n';
  }
  nats_Close();
  return status;
}
