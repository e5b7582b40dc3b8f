#pragma once
#include "intake/job_conversion.h"
#include "intake/job_notification.h"

namespace intake {

// Deals with one job notification on the listener's thread: a path that is not whole UTF-16 or
// fails CheckJobFile is refused with a message (caption "错误", no owner) and nothing is
// touched; a path with a double quote is ignored without a message; otherwise the job is
// converted (a failed step is reported and ends the job), the account is looked up, and the
// fax J.tiff goes to SubmitFax: to the account's gateway mailbox, or to the default intake
// mailbox when the look-up found none; the dialog names the job (title, file, pages). Returns
// when the send dialog was closed and the submission ended: then J.tiff is removed unless the
// send failed (ClearAwayJobFax), and kept faxes of earlier jobs that have grown old are removed
// from the job's folder (PruneKeptJobFaxes). Nothing is submitted once `limits.cancelFd` is
// readable.
void ProcessJob(const Notification& notification, const ConverterLimits& limits);

}  // namespace intake
