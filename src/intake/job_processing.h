#pragma once
#include "intake/job_conversion.h"
#include "platform/job_notification.h"
#include "sending/submit_fax.h"

namespace intake {

// Deals with one job notification on the listener's thread: a path that is not whole UTF-16,
// not directly in the private job folder (JobFolder) or fails CheckJobAt is refused through
// ReportRefusal and nothing is touched; a path with a double quote is ignored without a
// message; otherwise the job is converted in a work folder of its own (ConvertInWorkFolder; a
// failed step is reported and ends the job), the account is looked up, and the
// fax J.tiff goes to SubmitFax: to the account's gateway mailbox, or to the default intake
// mailbox when the look-up found none; the dialog names the job (title, file, pages). Returns
// when the send dialog was closed and the submission ended: then J.tiff is removed unless the
// send failed (ClearAwayJobFax), and kept faxes of earlier jobs that have grown old are removed
// from the job's folder (PruneKeptJobFaxes). Nothing is submitted once `limits.cancelFd` is
// readable. The send dialog and the progress are those of `ui`.
void ProcessJob(const platform::Notification& notification, const ConverterLimits& limits,
                const sending::SubmitInterface& ui);

// The checks of ProcessJob that need no more than the notification and a look at the job
// folder, for the listener to refuse junk as soon as it arrives: false after refusing it (or,
// for a path with a double quote, after ignoring it), true for a path directly in the job
// folder, which ProcessJob then checks again in its turn.
bool AcceptsJobPath(const platform::Notification& notification);

}  // namespace intake
