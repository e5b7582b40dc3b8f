/*
 * Builds a job's spool name from UTC time: job 12 at time 0, retry 2, as PDF gives
 * job12-19700101T000000-2.pdf.
 */
#include "printer/job_file_name.h"

namespace printer {

std::string JobFileName(const std::string& jobId, std::time_t when, int retry, bool pdf) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &parts);
  std::string name = "job" + jobId + "-" + stamp;
  if (retry > 0) name += "-" + std::to_string(retry);
  return name + (pdf ? ".pdf" : ".ps");
}

}  // namespace printer
