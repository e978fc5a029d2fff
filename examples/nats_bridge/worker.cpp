// The worker: answers stock queries that arrive over NATS on "target://warehouse.stock" and the
// subjects below it. Each request is read as it was sent (nats_fields.h), checked with
// validateStrict, and answered with replyTo on its reply topic, the reply checked before it is
// published; its payload is a receipt, the request as it arrived. A bad request is refused with
// its reason and the worker goes on (transport_common.h); only a transport failure ends it.
//   quillnote_nats_worker PORT ROUND_TRIPS   (serves the requester's run, then prints its figures)
#include "nats_fields.h"

#include <nats/nats.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillnote_nats_worker PORT ROUND_TRIPS\n";
    return 2;
  }
  int status = 1;
  try {
    const nats_bridge::Connection connection = nats_bridge::connect(argv[1]);
    const nats_bridge::Subscription requests =
        nats_bridge::subscribe(connection.get(), nats_bridge::kWorkerSubscription);
    std::cout << "worker: ready" << std::endl;
    nats_bridge::Link link{connection.get(), requests.get()};
    status = transport::serve(link, nats_bridge::topics(), std::stol(argv[2]),
                              nats_bridge::unanswerable().size());
  } catch (const std::exception& e) {  // no server, a refused or lost connection, ...
    std::cerr << "worker: " << e.what() << '\n';
  }
  nats_Close();
  return status;
}
