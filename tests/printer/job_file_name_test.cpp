// Job file names: unique per id, time and retry, and exactly the names the editor offers from
// the spool folder (never the files its conversion leaves beside a job).
#include "printer/job_file_name.h"

#include <gtest/gtest.h>

#include "intake/waiting_jobs.h"

namespace {

TEST(JobFileName, NamesTheJobByIdTimeAndRetry) {
  const std::time_t when = 1765800000;  // 2025-12-15 12:00:00 UTC
  EXPECT_EQ(printer::JobFileName("42", when, 0, false), "job42-20251215T120000.ps");
  EXPECT_EQ(printer::JobFileName("42", when, 3, true), "job42-20251215T120000-3.pdf");
}

TEST(JobFileName, TheEditorOffersJobsButNotWhatTheirConversionLeaves) {
  for (bool pdf : {false, true}) {
    for (int retry : {0, 1, printer::kMaxNameRetries}) {
      const std::string job = printer::JobFileName("1234567890", 1765800000, retry, pdf);
      EXPECT_TRUE(intake::IsWaitingJobName(job)) << job;
      for (const char* leftover : {".tif", ".pdf", ".tiff"}) {
        EXPECT_FALSE(intake::IsWaitingJobName(job + leftover)) << job + leftover;
      }
    }
  }
  EXPECT_FALSE(intake::IsWaitingJobName(".job42-1234.part"));
}

}  // namespace
