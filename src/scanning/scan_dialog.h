#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "scanning/scan_choices.h"
#include "scanning/scan_types.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace scanning {

class ScanJob;

// 文件 → 扫描…: the scanners found (looked for on a worker; 刷新 looks again), source, mode
// and resolution as the chosen scanner offers them, 扫描 with a progress bar per page, 取消
// that stops at once. Every page scanned whole goes to the page sink at once, so a scan that
// fails later keeps it. Remembers its choices (scan_choices.h) when a scan starts. The window
// never waits for a device: the list, the options and the scan run on threads of their own.
class ScanDialog : public QDialog {
  Q_OBJECT

 public:
  using PageSink = std::function<void(ScannedPage page)>;

  // `choicesFile` is where the choices are kept ("" for the user's own file).
  ScanDialog(QWidget* owner, PageSink sink, std::string choicesFile = "");
  ~ScanDialog() override;

  // Looks for scanners again (刷新).
  void Refresh();
  // Starts a scan with what the controls show (扫描).
  void StartScan();
  // Stops a scan under way (取消).
  void CancelScan();
  bool Scanning() const { return job_ != nullptr; }

  QComboBox* Devices() const { return devices_; }
  QComboBox* Sources() const { return sources_; }
  QComboBox* Modes() const { return modes_; }
  QComboBox* Resolutions() const { return resolutions_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* Status() const { return status_; }
  QPushButton* ScanButton() const { return scanButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

  struct Relay;

 signals:
  // A scan ended (whatever the outcome); pages handed over are with the sink already.
  void scanFinished(int pages, bool ok);
  // The device list (and the chosen device's options) is shown.
  void devicesShown();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void ShowDevices(const std::vector<ScannerInfo>& scanners, const ScanOutcome& outcome);
  void DeviceChosen();
  void ShowCapabilities(const std::string& device, const Capabilities& capabilities,
                        const ScanOutcome& outcome);
  void ShowProgress(int page, int percent);
  void PageDone(ScannedPage page);
  void ScanDone(const ScanOutcome& outcome);
  void UpdateButtons();
  ScanChoices ChoicesShown() const;

  PageSink sink_;
  std::string choicesFile_;
  ScanChoices choices_;
  std::shared_ptr<Relay> relay_;  // lets worker threads post to this dialog while it lives
  std::unique_ptr<ScanJob> job_;
  bool looking_ = false;
  bool closeWhenDone_ = false;  // closed during a scan: closes once the scan has stopped
  int pagesThisScan_ = 0;

  QComboBox* devices_ = nullptr;
  QPushButton* refreshButton_ = nullptr;
  QComboBox* sources_ = nullptr;
  QComboBox* modes_ = nullptr;
  QComboBox* resolutions_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace scanning
