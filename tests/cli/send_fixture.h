#pragma once
// Sending tests: an SMTP server on loopback for the account's gateway, files of every kind to
// send, and the send log read back.
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "cli_fixture.h"
#include "sending/send_log.h"
#include "support/smtp_server.h"

class SendTest : public CliTest {
 protected:
  // A server of its own folder; by default it requires alice's login.
  SmtpServer& Server(SmtpServerOptions options = {.user = cli_test::kUser,
                                                  .password = cli_test::kPassword}) {
    servers_.push_back(std::make_unique<SmtpServer>(Path("mail" + std::to_string(servers_.size())),
                                                    std::move(options)));
    return *servers_.back();
  }

  // A one-page picture with a black frame and text (PNG).
  std::string Picture(const std::string& name) {
    cv::Mat page(1123, 793, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::rectangle(page, {40, 40}, {750, 1080}, {0, 0, 0}, 6);
    cv::putText(page, "INVOICE 42", {100, 300}, cv::FONT_HERSHEY_SIMPLEX, 3, {0, 0, 0}, 8);
    const std::string path = Path(name);
    EXPECT_TRUE(cv::imwrite(path, page));
    return path;
  }

  // A fax TIFF as render writes it.
  std::string FaxTiff(const std::string& name) {
    const std::string picture = Picture("for-" + name + ".png");
    const cli_test::CliRun run = Run({"render", picture, "-o", Path(name)});
    EXPECT_EQ(run.exitCode, 0) << run;
    return Path(name);
  }

  std::vector<sending::SendLogRow> LogRows(const sending::SendLogFilter& filter = {}) {
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(SendLogPath(), error);
    EXPECT_TRUE(log) << error;
    if (!log) return {};
    error.clear();
    std::vector<sending::SendLogRow> rows = log->List(filter, &error);
    EXPECT_EQ(error, "");
    return rows;
  }

  std::vector<std::unique_ptr<SmtpServer>> servers_;
};
