/*
 * Prints a fax file to a CUPS queue as an IPP job and polls that job until it ends. Submitting
 * first resolves the queue to the server that really prints it, and the returned QueueJob carries
 * that server with the job's id, so later reads ask the same place. Each submission and each
 * status read opens its own connection and closes it on return; nothing is shared between calls
 * except libcups's own settings and last error.
 */
#include "sending/office_queue.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sending/recipients.h"

namespace sending {
namespace {

// A state number outside the IPP list becomes Lost, which counts as final, so a follower stops
// instead of polling it forever.
QueueJobState FromIpp(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return QueueJobState::Pending;
    case IPP_JSTATE_HELD:
      return QueueJobState::Held;
    case IPP_JSTATE_PROCESSING:
      return QueueJobState::Processing;
    case IPP_JSTATE_STOPPED:
      return QueueJobState::Stopped;
    case IPP_JSTATE_CANCELED:
      return QueueJobState::Canceled;
    case IPP_JSTATE_ABORTED:
      return QueueJobState::Aborted;
    case IPP_JSTATE_COMPLETED:
      return QueueJobState::Completed;
    default:
      return QueueJobState::Lost;
  }
}

// An open connection to a CUPS server, closed when it goes.
class Connection {
 public:
  explicit Connection(const std::string& server) {
    std::string host = server.empty() ? cupsServer() : server;
    int port = ippPort();
    if (!host.empty() && host[0] != '/') {
      const size_t colon = host.rfind(':');
      // Only a colon after any "]" starts a port: "host:632" and "[::1]:632" are split, while the
      // last colon of "[::1]" lies inside the brackets and the text stays whole. A leading "/"
      // means a socket path and is not searched; without a port, ippPort() stands.
      if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
      }
    }
    // Blocks for up to 30000 ms. On failure http_ stays null, so callers test Get() before use.
    http_ =
        httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  }
  ~Connection() {
    if (http_) httpClose(http_);
  }
  // A copy would close the same http_t twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* Get() const { return http_; }

 private:
  http_t* http_ = nullptr;
};

// Where jobs for `queue` are best printed: the IPP server and queue it forwards to, or itself.
void ResolveQueue(const std::string& queue, std::string& server, std::string& name) {
  // These results stand unless a forwarding address is found below: an empty server means the
  // default one.
  server.clear();
  name = queue;
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (!dest) return;
  const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (uri &&
      httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) >= HTTP_URI_STATUS_OK &&
      std::string(scheme) == "ipp" && std::string(resource).rfind("/printers/", 0) == 0) {
    server = std::string(host) + ":" + std::to_string(port);
    name = std::string(resource).substr(10);
    name = name.substr(0, name.find('?'));  // the URI's options (waitjob=false)
  }
  // Frees the options that uri points into, so it comes after the last use of uri.
  cupsFreeDests(1, dest);
}

}  // namespace

QueueJob SubmitToQueue(const std::string& queue, const std::string& fax, const std::string& title,
                       const QueueFaxOptions& options, std::string& error) {
  QueueJob job;
  // Checked before anything is looked up or connected, so a refused option never reaches a server.
  for (const std::string* value : {&options.recipients, &options.subject, &options.message}) {
    if (HasControlCharacter(*value)) {
      error = "接收人、主题和内容不能含有换行或控制字符";
      return job;
    }
  }
  std::vector<std::pair<std::string, std::string>> pairs = {{"fax-to", options.recipients}};
  if (!options.subject.empty()) pairs.emplace_back("fax-subject", options.subject);
  if (!options.message.empty()) pairs.emplace_back("fax-message", options.message);
  if (options.cover) pairs.emplace_back("fax-cover", "true");
  std::string name;
  ResolveQueue(queue, job.server, name);
  Connection connection(job.server);
  if (!connection.Get()) {
    error = "无法连接传真服务器 " + (job.server.empty() ? std::string(cupsServer()) : job.server);
    return job;
  }
  // A Print-Job request of our own to that server's queue: libcups's print calls would look
  // the queue up again on the server this desktop uses.
  const std::string resource = "/printers/" + name;
  char uri[1024];
  // The address is built from the open connection, so the request names the host and port actually
  // reached.
  httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr,
                  httpGetHostname(connection.Get(), nullptr, 0),
                  httpAddrPort(httpGetAddress(connection.Get())), resource.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               "image/tiff");
  cups_option_t* list = nullptr;
  int count = 0;
  for (const auto& [option, value] : pairs) {
    // Adding an option may move the list and change its length, so both are carried from call to
    // call.
    count = cupsAddOption(option.c_str(), value.c_str(), count, &list);
  }
  cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
  cupsFreeOptions(count, list);
  // cupsDoFileRequest frees the request itself; only the response is left to delete. The response
  // may be null, which the lookup and ippDelete accept.
  ipp_t* response = cupsDoFileRequest(connection.Get(), request, resource.c_str(), fax.c_str());
  if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
    job.id = ippGetInteger(id, 0);
  }
  ippDelete(response);
  if (job.id <= 0) {
    // Success is known by a positive id alone; anything else becomes 0, the value callers test,
    // and libcups's last error gives the reason.
    job.id = 0;
    const char* why = cupsLastErrorString();
    error = "无法提交到传真服务器队列 " + queue + "：" + (why ? why : "未知错误");
  }
  return job;
}

// Without a connection the default status is returned: Lost with no message. As Lost is final, a
// single failed read also ends FollowQueueJob.
QueueJobStatus ReadQueueJob(const QueueJob& job) {
  QueueJobStatus status;
  Connection connection(job.server);
  if (!connection.Get()) return status;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job.id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  static const char* const kAttributes[] = {"job-state", "job-printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kAttributes);
  ipp_t* response = cupsDoRequest(connection.Get(), request, "/");
  // The constant is the highest of the successful status codes, so every success passes. Otherwise
  // the state stays Lost and the message says why.
  if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      status.state = FromIpp(ippGetInteger(a, 0));
    }
    if (ipp_attribute_t* a =
            ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
      const char* text = ippGetString(a, 0, nullptr);
      status.message = text ? text : "";
    }
  } else {
    const char* why = cupsLastErrorString();
    status.message = why ? why : "";
  }
  ippDelete(response);
  return status;
}

QueueJobStatus FollowQueueJob(const QueueJob& job,
                              const std::function<void(const QueueJobStatus&)>& onChange,
                              const std::atomic<bool>* stop, int intervalMs) {
  QueueJobStatus last{QueueJobState::Pending, "\x01"};  // differs from every real status
  for (;;) {
    const QueueJobStatus now = ReadQueueJob(job);
    if (now.state != last.state || now.message != last.message) {
      if (onChange) onChange(now);
      last = now;
    }
    // Tested after the report, so onChange has seen the final status before it is returned. The
    // stop flag is read once per round: the job is read at least once, and a stop set during the
    // sleep waits for it to end and for one more read.
    if (IsFinalState(now.state) || (stop && stop->load())) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
  }
}

// The header's extern declaration gives this const object external linkage. Calls through its
// pointers have no default arguments, so stop and intervalMs must be passed.
const OfficeQueueRoute kOfficeQueue{SubmitToQueue, FollowQueueJob};

}  // namespace sending
