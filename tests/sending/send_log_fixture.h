#pragma once
// The send log in tests: a data folder of the test's own (XDG_DATA_HOME), small fax files
// written with libtiff, direct SQL on the log file for what a test must arrange (old rows) or
// look at (the journal mode), and this test program started again as a second process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sending/send_log.h"
#include "support/file_bytes.h"
#include "support/program_folder_test.h"
#include "support/scoped_env.h"

namespace sendlog_test {

using test_support::ReadBytes;
using test_support::WriteBytes;

// A black-and-white TIFF of `pages` pages, each `rows` rows of 1728 pixels, Group 4; `seed`
// changes the pixels, so different seeds give different files.
inline void WriteFaxTiff(const std::string& path, int pages, int seed = 0, int rows = 64) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  std::vector<uint8_t> row(1728 / 8);
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pages);
    for (int y = 0; y < rows; ++y) {
      for (size_t x = 0; x < row.size(); ++x) {
        row[x] = static_cast<uint8_t>(((x + y) * 31 + seed * 7 + page) % 5 == 0 ? 0xF0 : 0);
      }
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

// Runs one statement on the log file with its own connection (waiting for locks); returns
// the first column of the first row, if any.
inline std::optional<std::string> Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      int code = sqlite3_step(statement);
      if (code == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
        while (code == SQLITE_ROW) code = sqlite3_step(statement);
      } else if (code == SQLITE_DONE) {
        value = "";
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return value;
}

// A send log as the first version of the program wrote it (schema version 1), with one row per
// stored result name: subject "旧主题" typed, file "old.tif", owner `ownerPid`. False when it
// could not be written.
inline bool WriteVersion1Log(const std::string& path, const std::vector<std::string>& results,
                             int64_t ownerPid) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string sql =
      "CREATE TABLE sends (id INTEGER PRIMARY KEY AUTOINCREMENT, time INTEGER NOT NULL,"
      " source TEXT NOT NULL, recipient TEXT NOT NULL, server TEXT NOT NULL,"
      " mailbox TEXT NOT NULL, subject TEXT NOT NULL, result TEXT NOT NULL,"
      " reply TEXT NOT NULL DEFAULT '', file_name TEXT NOT NULL, pages INTEGER NOT NULL,"
      " size INTEGER NOT NULL, sha256 TEXT NOT NULL, kept_copy TEXT NOT NULL,"
      " copy_kept INTEGER NOT NULL, submission TEXT NOT NULL, owner_pid INTEGER NOT NULL,"
      " owner_start INTEGER NOT NULL);"
      "CREATE INDEX sends_by_time ON sends(time, id);"
      "CREATE INDEX sends_by_copy ON sends(kept_copy);"
      "CREATE INDEX sends_pending ON sends(result) WHERE result = 'pending';"
      "PRAGMA user_version = 1;";
  for (size_t i = 0; i < results.size(); ++i) {
    sql +=
        "INSERT INTO sends (time, source, recipient, server, mailbox, subject, result, reply,"
        " file_name, pages, size, sha256, kept_copy, copy_kept, submission, owner_pid,"
        " owner_start) VALUES (" +
        std::to_string(1700000000 + i) + ", 'editor', '010" + std::to_string(i) +
        "', '127.0.0.1:25', 'fax@varnel.example', '旧主题', '" + results[i] +
        "', '', 'old.tif', 1, 10, 'aa', '', 0, 'old', " + std::to_string(ownerPid) + ", 0);";
  }
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The name of the test that turns this program into a helper process (see Child()).
inline constexpr const char* kChildTest = "SendLogChild.DISABLED_Run";

}  // namespace sendlog_test

class SendLogTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    dataHome_ = dir_.filePath("data").toStdString();
    std::filesystem::create_directories(dataHome_);
    dataHomeEnv_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", dataHome_);
    logPath_ = sending::DefaultSendLogPath();
    ASSERT_EQ(logPath_, dataHome_ + "/varnel/sent.db");
  }
  void TearDown() override {
    dataHomeEnv_.reset();
    ProgramFolderTest::TearDown();
  }

  std::unique_ptr<sending::SendLog> OpenLog() {
    std::string error;
    std::unique_ptr<sending::SendLog> log = sending::SendLog::Open(logPath_, error);
    EXPECT_TRUE(log) << error;
    return log;
  }

  // This test program again, as a helper process running SendLogChild with `mode` and the
  // given environment values (the test's program and data folders are inherited).
  std::unique_ptr<QProcess> Child(const std::string& mode,
                                  const std::vector<std::pair<std::string, std::string>>& values) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VARNEL_SENDLOG_CHILD", QString::fromStdString(mode));
    for (const auto& [key, value] : values) {
      environment.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(
        QCoreApplication::applicationFilePath(),
        {QString("--gtest_filter=") + sendlog_test::kChildTest, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(process->waitForStarted(60000)) << process->errorString().toStdString();
    return process;
  }

  std::string dataHome_, logPath_;
  std::unique_ptr<ScopedEnv> dataHomeEnv_;
};
