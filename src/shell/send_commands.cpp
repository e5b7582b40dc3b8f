// The send flow: PreviewFax / SendFax, their workers, and the submission steps.
#include "shell/send_commands.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <utility>

#include "account/account_file.h"
#include "account/gateways.h"
#include "editing/document_enhance.h"
#include "editing/edit_history.h"
#include "editing/page_publish.h"
#include "editing/worker_start.h"
#include "files/document_output.h"
#include "files/image_files.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "sending/cover_faxes.h"
#include "sending/fax_tiff_writer.h"
#include "sending/page_viewer_dialog.h"
#include "sending/submit_fax.h"
#include "view/app_state.h"
#include "view/view.h"

namespace shell {
namespace {

using sending::FaxTiffResult;
using sending::ResendSubmission;
using sending::SendSource;
using sending::SubmitContext;

constexpr const char* kCaption = "提示";

// What a rendering needs, captured on the UI thread when the command is given.
struct FaxRenderJob {
  cv::Mat page;  // the displayed image (shares pixels; pages are never written in place)
  int resolutionX = 0;
  int resolutionY = 0;
  int drawnWidth = 0;  // the page's display rectangle on the canvas
  int drawnHeight = 0;
  double zoomRatio = 1.0;
  uint64_t epoch = 0;  // the page the command was given on
  // The whole document when it has several pages (then the fax has every page and the page
  // shown is not replaced by its rendering); empty for a document of one page.
  std::shared_ptr<const files::DocumentSnapshot> document;
  std::shared_ptr<editing::EditHistory> history;  // the page shown's
  bool clean = false;                             // the send dialog's 文档增强 as last left
};

// The send dialog's 文档增强 box is remembered in the account file beside the recipients line.
constexpr const char* kOptionsSection = "选项";
constexpr const char* kCleanKey = "DocumentEnhance";

bool CleanFaxWanted() {
  return platform::GetProfileString(kOptionsSection, kCleanKey, "0", account::AccountFilePath()) ==
         "1";
}

void RememberCleanFax(bool clean) {
  platform::WriteProfileString(kOptionsSection, kCleanKey, clean ? "1" : "0",
                               account::AccountFilePath());
}

FaxRenderJob CaptureRenderJob(view::AppState& state) {
  FaxRenderJob job;
  job.clean = CleanFaxWanted();
  if (state.Pages.Count() >= 2) {
    job.document = std::make_shared<const files::DocumentSnapshot>(files::SnapshotDocument(state));
  }
  std::lock_guard<std::mutex> hold(state.PageLock);
  job.history = state.History;
  const view::CvImage& page = state.PageImage;
  job.page = page.Image();
  page.GetResolution(&job.resolutionX, &job.resolutionY);
  job.drawnWidth = page.CurrentView.Width();
  job.drawnHeight = page.CurrentView.Height();
  job.zoomRatio = state.ZoomRatio;
  job.epoch = state.PageEpoch;
  return job;
}

// The rendering becomes the page (displayed and source, resolution pair (204, 196)), the
// current file path names the fax, and a copy is recorded so undo returns to the page before.
// False when the page was replaced since the command: the rendering is then for a page that
// is gone and is neither shown nor sent.
bool PublishRendering(view::AppState& state, const FaxTiffResult& fax, uint64_t epoch) {
  cv::Mat step = fax.page.clone();
  const uint64_t fingerprint = files::PageFingerprint(fax.page);
  std::lock_guard<std::mutex> hold(state.PageLock);
  if (state.PageEpoch != epoch) return false;
  editing::BumpPageEpoch(state);
  state.PageImage.Image() = fax.page;
  state.PageImage.SetSource(fax.page);
  state.PageImage.SetResolution(204, 196);
  state.CurrentFilePath = fax.tiffPath;
  state.LoadedFilePath = fax.tiffPath;
  state.LoadedPageFingerprint = fingerprint;
  if (state.History) state.History->RecordStep(std::move(step), fax.tiffPath);
  state.FaxRendered = true;
  return true;
}

// The fax of `job` written into `folder`; with `clean` every page is first cleaned as 文档增强
// cleans it (a page already black and white stays as it is). "" when written, else why not;
// the one-page result goes to `single`.
std::string WriteJobFax(const FaxRenderJob& job, const std::string& folder, bool clean,
                        FaxTiffResult* single) {
  if (!job.document) {
    const cv::Mat page = clean ? editing::EnhanceDocument(job.page) : job.page;
    *single = sending::WriteFaxTiff(page, job.resolutionX, job.resolutionY, job.drawnWidth,
                                    job.drawnHeight, job.zoomRatio, folder);
    return single->ok ? "" : single->error;
  }
  std::vector<files::OutputPage> pages;
  std::string error;
  if (!files::ResolveDocument(*job.document, &pages, &error)) return error;
  std::vector<sending::FaxPageInput> inputs;
  inputs.reserve(pages.size());
  for (files::OutputPage& page : pages) {
    if (clean) page.pixels = editing::EnhanceDocument(page.pixels);
    inputs.push_back({std::move(page.pixels), page.resolutionX, page.resolutionY, page.drawnWidth,
                      page.drawnHeight, page.zoomRatio});
  }
  pages.clear();
  const sending::FaxDocumentResult fax = sending::WriteFaxDocument(inputs, folder, false);
  return fax.ok ? "" : fax.error;
}

// The fax of every page, shown in the page viewer (on the UI thread, owned by nobody: it
// closes itself).
void ShowFaxPages(const std::string& tiffPath) {
  QMetaObject::invokeMethod(
      qApp,
      [tiffPath] {
        auto* viewer = new sending::PageViewerDialog(tiffPath);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
      },
      Qt::QueuedConnection);
}

// The render steps shared by both workers. Returns the fax's path, or "" when nothing was
// rendered (the failure has been reported; the page and the current file path are unchanged).
std::string RenderFax(view::AppState& state, const FaxRenderJob& job) {
  const std::string folder = platform::GetProgramFolder();
  if (folder.empty()) return "";  // GetProgramFolder has said why
  FaxTiffResult fax;
  if (const std::string error = WriteJobFax(job, folder, job.clean, &fax); !error.empty()) {
    platform::ShowMessage("传真生成失败：" + error, kCaption);
    return "";
  }
  if (job.document) return folder + "/output.tif";
  if (!PublishRendering(state, fax, job.epoch)) return "";
  RefreshView(state, true);
  state.ZoomInSteps = 0;
  state.ZoomOutSteps = 0;
  return fax.tiffPath;
}

// The submission steps: account lookup, then the send dialog and the messages. The dialog
// offers `recipients` when given (a resend, `resent`), else the stored line. Runs off the UI
// thread.
// True when every recipient accepted the fax.
bool SubmitDocument(const sending::SubmitInterface& ui, const std::string& document,
                    const std::string* recipients = nullptr, const FaxRenderJob* job = nullptr,
                    const ResendSubmission* resent = nullptr) {
  account::Account account;  // its values are overwritten when it goes
  SubmitContext context;
  if (platform::GetSettings().serverQueue.empty()) {
    if (!account::GetMailAddress(account)) return false;
  } else {
    // An office that sends through its fax server needs no gateway account at each desk: the
    // dialog still offers the server, and only sending directly needs the account.
    context.accountProblem = account::LookUpMailAddress(account);
  }
  context.source = SendSource::Editor;
  context.makeCovers = sending::MakeCoverFaxes;
  context.ui = ui;
  context.officeQueue = &sending::kOfficeQueue;
  if (resent) {
    // The dialog offers the first send's texts, and the fax goes under its first name.
    context.subject = resent->subject;
    context.body = resent->message;
    context.attachmentName = resent->fileName;
  }
  if (job) {
    // The 文档增强 box makes the fax again from the same pages, into the same file.
    context.clean = job->clean;
    context.remakeFax = [job = *job, document](bool clean) {
      const std::string folder = std::filesystem::path(document).parent_path().string();
      FaxTiffResult single;
      const std::string error = WriteJobFax(job, folder, clean, &single);
      if (error.empty()) RememberCleanFax(clean);
      return error;
    };
  }
  return sending::SubmitFax(account, recipients ? *recipients : account.szFaxnumber, document,
                            context)
             .result == sending::SubmitResult::Sent;
}

void PreviewWorker(view::AppState& state, const FaxRenderJob& job) {
  const std::string fax = RenderFax(state, job);
  if (job.document && !fax.empty()) ShowFaxPages(fax);
}

void SendWorker(view::AppState& state, const sending::SubmitInterface& ui,
                const FaxRenderJob& job) {
  const std::string document = RenderFax(state, job);
  // The page work is done: the indicator closes and later commands may run while the send
  // dialog is open.
  editing::EndPageWork();
  if (document.empty() || !SubmitDocument(ui, document, nullptr, &job)) return;
  // Every page went out as it stood: nothing is lost when the document is closed.
  if (job.history) job.history->MarkSaved();
  if (!job.document) return;
  for (const view::HeldPage& page : job.document->pages) {
    if (page.history) page.history->MarkSaved();
  }
}

// A second submission from the editor while one runs would wait unseen behind the other's
// dialog: say so instead.
bool RefuseWhileSubmitting() {
  if (!sending::SubmissionRunning()) return false;
  platform::ShowMessage(sending::RetryPending() ? "另一份传真正在等待重试，请等它结束再试"
                                                : "另一份传真正在发送，请等它发送完再试",
                        kCaption, platform::MessageIcon::None, true);
  return true;
}

}  // namespace

void PreviewFax(view::AppState& state) {
  if (!state.HasPage()) {
    platform::ShowMessage("请先打开图片", kCaption, platform::MessageIcon::None, true);
    return;
  }
  if (state.FaxRendered && state.Pages.Count() < 2) return;  // the page already is the rendering
  editing::StartBusyWorker(state,
                           [&state, job = CaptureRenderJob(state)] { PreviewWorker(state, job); });
}

void SendFax(view::AppState& state, const sending::SubmitInterface& ui) {
  if (!state.HasPage()) return;
  if (RefuseWhileSubmitting()) return;
  if (!state.FaxRendered || state.Pages.Count() >= 2) {
    editing::StartBusyWorker(
        state, [&state, ui, job = CaptureRenderJob(state)] { SendWorker(state, ui, job); });
    return;
  }
  std::string document;
  std::shared_ptr<editing::EditHistory> history;
  {
    std::lock_guard<std::mutex> hold(state.PageLock);
    document = state.CurrentFilePath;
    history = state.History;
  }
  // The network never runs on the UI thread: the submission goes to a quiet worker. It still
  // takes its turn after page work started before it.
  editing::StartQuietWorker(state, [ui, document = std::move(document), history] {
    editing::EndPageWork();
    if (SubmitDocument(ui, document) && history) history->MarkSaved();
  });
}

void ResendFaxes(view::AppState& state, const sending::SubmitInterface& ui,
                 std::vector<ResendSubmission> submissions) {
  if (submissions.empty() || RefuseWhileSubmitting()) return;
  editing::StartQuietWorker(state, [ui, submissions = std::move(submissions)] {
    editing::EndPageWork();  // no page work: later commands need not wait for the dialogs
    for (const ResendSubmission& submission : submissions) {
      SubmitDocument(ui, submission.attachment, &submission.recipients, nullptr, &submission);
    }
  });
}

bool ConfirmQuitWithRetries(QWidget* owner) {
  if (!sending::RetryPending()) return true;
  QMessageBox ask(QMessageBox::Question, QString::fromUtf8(kCaption),
                  QStringLiteral("有传真正在等待重试。现在退出将不再重试，这些接收人记为“已中断”。"
                                 "\n确定要退出吗？"),
                  QMessageBox::Yes | QMessageBox::Cancel, owner);
  ask.setObjectName(QStringLiteral("retryQuestion"));
  ask.button(QMessageBox::Yes)->setText(QStringLiteral("退出"));
  ask.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
  ask.setDefaultButton(QMessageBox::Cancel);
  return ask.exec() == QMessageBox::Yes;
}

}  // namespace shell
