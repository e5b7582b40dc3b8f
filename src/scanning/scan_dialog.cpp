/*
 * Runs a scan window whose device work happens on other threads while the widgets are handled on
 * the dialog's own. Refresh leads to ShowDevices, DeviceChosen and ShowCapabilities, which fill
 * the boxes; StartScan creates a job whose events come back as ShowProgress, PageDone and
 * ScanDone. Results travel through the shared relay as calls queued to the dialog's event loop.
 * looking_ marks a lookup under way and job_ a scan; a search or scan does not start while either
 * is set. UpdateButtons works out the enabled controls from both, so it has to run after they
 * change.
 */
#include "scanning/scan_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/message_box.h"
#include "scanning/scan_job.h"
#include "scanning/scanner_list.h"

namespace scanning {

// Worker threads post their results through the relay; once the dialog is gone, nothing more
// is posted (a posted call still queued is dropped with its receiver).
struct ScanDialog::Relay {
  std::mutex mutex;
  // Cleared by the dialog's destructor. Posted calls read it without the mutex because they run on
  // the dialog's own thread, the same one that clears it.
  ScanDialog* dialog = nullptr;

  template <typename Function>
  void Post(Function function) {
    // Held across invokeMethod, not just the test: the destructor needs this mutex to clear the
    // pointer, so the dialog cannot go away between the two.
    std::lock_guard<std::mutex> hold(mutex);
    if (dialog) QMetaObject::invokeMethod(dialog, std::move(function), Qt::QueuedConnection);
  }
};

namespace {

QString Text(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace

// Members are initialised in the order the class declares them, so choicesFile_ has to stay ahead
// of choices_, which is loaded from it. Refresh comes last in the body because it works on the
// widgets created before it.
ScanDialog::ScanDialog(QWidget* owner, PageSink sink, std::string choicesFile)
    : QDialog(owner),
      sink_(std::move(sink)),
      choicesFile_(choicesFile.empty() ? ScanChoicesFile() : std::move(choicesFile)),
      choices_(LoadScanChoices(choicesFile_)),
      relay_(std::make_shared<Relay>()) {
  // Has to be set before Refresh starts a worker, as Post drops calls while the pointer is null.
  relay_->dialog = this;
  setObjectName(QStringLiteral("scanDialog"));
  setWindowTitle(QStringLiteral("扫描"));

  devices_ = new QComboBox(this);
  devices_->setObjectName(QStringLiteral("devices"));
  devices_->setMinimumWidth(300);
  refreshButton_ = new QPushButton(QStringLiteral("刷新"), this);
  refreshButton_->setObjectName(QStringLiteral("refresh"));
  sources_ = new QComboBox(this);
  sources_->setObjectName(QStringLiteral("source"));
  modes_ = new QComboBox(this);
  modes_->setObjectName(QStringLiteral("mode"));
  resolutions_ = new QComboBox(this);
  resolutions_->setObjectName(QStringLiteral("resolution"));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  scanButton_ = new QPushButton(QStringLiteral("扫描"), this);
  scanButton_->setObjectName(QStringLiteral("scan"));
  scanButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  closeButton_ = new QPushButton(QStringLiteral("关闭"), this);
  closeButton_->setObjectName(QStringLiteral("close"));

  auto* deviceRow = new QHBoxLayout;
  deviceRow->addWidget(devices_, 1);
  deviceRow->addWidget(refreshButton_);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("扫描仪"), deviceRow);
  form->addRow(QStringLiteral("来源"), sources_);
  form->addRow(QStringLiteral("模式"), modes_);
  form->addRow(QStringLiteral("分辨率"), resolutions_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(scanButton_);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  connect(refreshButton_, &QPushButton::clicked, this, &ScanDialog::Refresh);
  connect(devices_, &QComboBox::currentIndexChanged, this, [this] { DeviceChosen(); });
  connect(scanButton_, &QPushButton::clicked, this, &ScanDialog::StartScan);
  connect(cancelButton_, &QPushButton::clicked, this, &ScanDialog::CancelScan);
  connect(closeButton_, &QPushButton::clicked, this, &ScanDialog::reject);
  Refresh();
}

ScanDialog::~ScanDialog() {
  {
    // The pointer is cleared first, so events the job sends while stopping are dropped. The block
    // then releases the mutex before the job is torn down, since a worker inside Post may be
    // waiting for it.
    std::lock_guard<std::mutex> hold(relay_->mutex);
    relay_->dialog = nullptr;
  }
  job_.reset();  // cancels; the device is released before the dialog goes
}

void ScanDialog::Refresh() {
  if (looking_ || job_) return;
  looking_ = true;
  // Clearing a filled list fires currentIndexChanged and so runs DeviceChosen with no device. That
  // returns early, and looking_, already set, keeps the buttons off.
  devices_->clear();
  sources_->clear();
  modes_->clear();
  resolutions_->clear();
  status_->setText(QStringLiteral("正在查找扫描仪…"));
  UpdateButtons();
  // The thread is detached and may outlive the dialog, so it shares ownership of the relay and
  // does not capture `this`.
  std::thread([relay = relay_] {
    const ScannerList found = ListScanners();
    relay->Post([relay, found] {
      if (relay->dialog) relay->dialog->ShowDevices(found.scanners, found.outcome);
    });
  }).detach();
}

void ScanDialog::ShowDevices(const std::vector<ScannerInfo>& scanners, const ScanOutcome& outcome) {
  looking_ = false;
  // Without this, adding the first item would select it and start a read, and setCurrentIndex
  // could start a second one. DeviceChosen is called once by hand at the end instead.
  const QSignalBlocker quiet(devices_);
  devices_->clear();
  // The first scanner is taken unless the remembered one is listed: with "b" remembered, the list
  // a, b, c gives 1.
  int chosen = 0;
  for (size_t i = 0; i < scanners.size(); ++i) {
    devices_->addItem(Text(scanners[i].Label()), Text(scanners[i].name));
    if (scanners[i].name == choices_.device) chosen = static_cast<int>(i);
  }
  if (!outcome.Ok()) {
    status_->setText(Text(OutcomeText(outcome)));
    UpdateButtons();
    emit devicesShown();
    return;
  }
  devices_->setCurrentIndex(chosen);
  DeviceChosen();
}

void ScanDialog::DeviceChosen() {
  sources_->clear();
  modes_->clear();
  resolutions_->clear();
  const std::string device = devices_->currentData().toString().toStdString();
  if (device.empty()) {
    UpdateButtons();
    return;
  }
  looking_ = true;
  status_->setText(QStringLiteral("正在读取扫描仪的选项…"));
  UpdateButtons();
  // The device name travels with the answer, so ShowCapabilities can tell whether it still belongs
  // to the selected scanner.
  std::thread([relay = relay_, device] {
    const ScannerCapabilities read = ReadScannerCapabilities(device);
    relay->Post([relay, device, read] {
      if (relay->dialog) relay->dialog->ShowCapabilities(device, read.capabilities, read.outcome);
    });
  }).detach();
}

void ScanDialog::ShowCapabilities(const std::string& device, const Capabilities& capabilities,
                                  const ScanOutcome& outcome) {
  looking_ = false;
  if (devices_->currentData().toString().toStdString() != device) {
    UpdateButtons();  // another device was chosen meanwhile: its own read follows
    return;
  }
  if (!outcome.Ok()) {
    status_->setText(Text(OutcomeText(outcome)));
    UpdateButtons();
    emit devicesShown();
    return;
  }
  for (Source source : capabilities.sources) {
    // The enum value is stored as item data, which findData searches below and ChoicesShown casts
    // back.
    sources_->addItem(Text(SourceLabel(source)), static_cast<int>(source));
  }
  for (Mode mode : capabilities.modes) {
    modes_->addItem(Text(ModeLabel(mode)), static_cast<int>(mode));
  }
  // The remembered resolution, else 200 dpi: the nearest the device offers.
  int nearest = 0;
  for (size_t i = 0; i < capabilities.resolutions.size(); ++i) {
    const int dpi = capabilities.resolutions[i];
    resolutions_->addItem(QStringLiteral("%1 dpi").arg(dpi), dpi);
    const int best = capabilities.resolutions[static_cast<size_t>(nearest)];
    // A tie goes to the higher value: with 200 remembered, 100 and 300 are both 100 away and 300
    // wins. From 150 and 300 it stays at 150, 50 away against 100.
    if (std::abs(dpi - choices_.dpi) < std::abs(best - choices_.dpi) ||
        (std::abs(dpi - choices_.dpi) == std::abs(best - choices_.dpi) && dpi > best)) {
      nearest = static_cast<int>(i);
    }
  }
  // With no resolutions offered the box stays empty, and ChoicesShown keeps the remembered value.
  resolutions_->setCurrentIndex(nearest);
  // findData gives -1 when the device lacks the remembered source; the first entry, selected when
  // it was added, then stands.
  if (const int i = sources_->findData(static_cast<int>(choices_.source)); i >= 0) {
    sources_->setCurrentIndex(i);
  }
  if (const int i = modes_->findData(static_cast<int>(choices_.mode)); i >= 0) {
    modes_->setCurrentIndex(i);
  }
  status_->setText(QString());
  UpdateButtons();
  emit devicesShown();
}

ScanChoices ScanDialog::ChoicesShown() const {
  // Starts from the remembered choices, so a source, mode or resolution box with nothing selected
  // keeps its old value.
  ScanChoices shown = choices_;
  shown.device = devices_->currentData().toString().toStdString();
  if (sources_->currentIndex() >= 0) {
    shown.source = static_cast<Source>(sources_->currentData().toInt());
  }
  if (modes_->currentIndex() >= 0) shown.mode = static_cast<Mode>(modes_->currentData().toInt());
  if (resolutions_->currentIndex() >= 0) shown.dpi = resolutions_->currentData().toInt();
  return shown;
}

void ScanDialog::StartScan() {
  if (job_ || looking_ || devices_->currentIndex() < 0) return;
  choices_ = ChoicesShown();
  // Saved before the scan runs, so the choices last even if it fails; a failed save does not stop
  // the scan.
  SaveScanChoices(choices_, choicesFile_);
  pagesThisScan_ = 0;
  progress_->setValue(0);
  status_->setText(QStringLiteral("正在扫描第 1 页…"));

  ScanRequest request;
  request.device = choices_.device;
  request.source = choices_.source;
  request.mode = choices_.mode;
  request.dpi = choices_.dpi;
  ScanEvents events;
  std::shared_ptr<Relay> relay = relay_;
  events.progress = [relay](int page, int percent) {
    relay->Post([relay, page, percent] {
      if (relay->dialog) relay->dialog->ShowProgress(page, percent);
    });
  };
  events.page = [relay](ScannedPage page) {
    relay->Post([relay, page] {
      if (relay->dialog) relay->dialog->PageDone(page);
    });
  };
  // Queued calls run in the order they were posted, so pages posted before the outcome are counted
  // and with the sink when ScanDone runs.
  events.finished = [relay](const ScanOutcome& outcome) {
    relay->Post([relay, outcome] {
      if (relay->dialog) relay->dialog->ScanDone(outcome);
    });
  };
  // Even if the job reports at once, its events wait in the queue until this method has returned,
  // so the handlers find job_ set.
  job_ = std::make_unique<ScanJob>(request, std::move(events));
  UpdateButtons();
}

void ScanDialog::CancelScan() {
  if (!job_) return;
  job_->Cancel();
  status_->setText(QStringLiteral("正在取消…"));
  // job_ stays set until ScanDone arrives, so UpdateButtons would leave this button enabled; it is
  // switched off directly.
  cancelButton_->setEnabled(false);
}

void ScanDialog::ShowProgress(int page, int percent) {
  if (!job_) return;
  progress_->setValue(percent);
  // arg() fills in %1 and leaves %p for the progress bar, which puts its percentage there.
  progress_->setFormat(QStringLiteral("第 %1 页：%p%").arg(page));
  status_->setText(QStringLiteral("正在扫描第 %1 页…").arg(page));
}

void ScanDialog::PageDone(ScannedPage page) {
  // Counted even when there is no sink; ScanDone reports this number.
  ++pagesThisScan_;
  if (sink_) sink_(std::move(page));
}

void ScanDialog::ScanDone(const ScanOutcome& outcome) {
  // Runs from the event loop, not inside the job's own callback, so the job can be destroyed here.
  // It goes first because UpdateButtons and reject take a set job_ as a running scan.
  job_.reset();
  progress_->setValue(outcome.Ok() ? 100 : 0);
  progress_->setFormat(QStringLiteral("%p%"));
  const QString kept = QStringLiteral("已扫描 %1 页，已加入文档。").arg(pagesThisScan_);
  UpdateButtons();
  if (outcome.Ok()) {
    status_->setText(kept);
  } else {
    QString text = Text(OutcomeText(outcome));
    if (pagesThisScan_ > 0) text += QStringLiteral("\n之前") + kept;
    status_->setText(text);
    // A cancelled scan, or one ended by closing the window, gets no message box; the status line
    // still tells the outcome.
    if (outcome.status != ScanStatus::Cancelled && !closeWhenDone_) {
      platform::ShowMessage(text.toStdString(), "扫描", platform::MessageIcon::Warning, true);
    }
  }
  emit scanFinished(pagesThisScan_, outcome.Ok());
  if (closeWhenDone_) {
    // Reset so that a dialog shown again does not close itself after its next scan.
    closeWhenDone_ = false;
    QDialog::reject();
  }
}

void ScanDialog::UpdateButtons() {
  const bool scanning = job_ != nullptr;
  // ShowCapabilities is what fills sources_, so a non-empty box means the chosen device's options
  // have been read.
  const bool ready =
      !scanning && !looking_ && devices_->currentIndex() >= 0 && sources_->count() > 0;
  scanButton_->setEnabled(ready);
  cancelButton_->setEnabled(scanning);
  refreshButton_->setEnabled(!scanning && !looking_);
  devices_->setEnabled(!scanning && !looking_);
  sources_->setEnabled(!scanning);
  modes_->setEnabled(!scanning);
  resolutions_->setEnabled(!scanning);
}

void ScanDialog::closeEvent(QCloseEvent* event) {
  if (job_) {
    // The pages still coming belong in the document: close once the scan has stopped.
    event->ignore();
    closeWhenDone_ = true;
    CancelScan();
    return;
  }
  // For a visible window QDialog's handler calls reject(), which goes straight through when there
  // is no job.
  QDialog::closeEvent(event);
}

// Escape and the close button come here without a close event, so the wait for a running scan is
// needed here as well.
void ScanDialog::reject() {
  if (job_) {
    closeWhenDone_ = true;
    CancelScan();
    return;
  }
  QDialog::reject();
}

}  // namespace scanning
