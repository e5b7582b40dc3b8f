// The fax printer's CUPS backend (URI scheme "varnel:"). On a desktop (varnel:/) each job's
// document goes into the job user's spool folder, and the editor's job listener is told where
// it is; on a fax server (varnel:/send) the backend converts and sends the job itself.
#include <cstdio>
#include <string>

#include "printer/backend_arguments.h"
#include "printer/backend_job.h"
#include "printer/server_job.h"

int main(int argc, char** argv) {
  const printer::BackendCall call = printer::ReadArguments(argc, argv);
  switch (call.kind) {
    case printer::BackendCall::Kind::Discover:
      std::fputs(printer::DiscoveryLine().c_str(), stdout);
      return printer::kBackendOk;
    case printer::BackendCall::Kind::Usage:
      std::fputs(printer::UsageText(argc > 0 ? argv[0] : "varnel").c_str(), stderr);
      return printer::kBackendFailed;
    case printer::BackendCall::Kind::Job:
      break;
  }
  // A fax server's queue sends the job itself; every other queue hands it to the editor.
  return printer::IsServerQueue() ? printer::RunServerJob(call) : printer::RunJob(call);
}
