#pragma once
// A program folder of its own for each test: VARNEL_PROGRAM_FOLDER points at a temporary
// folder, and the settings are read again from it (and once more after the test).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/settings.h"

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    setenv("VARNEL_PROGRAM_FOLDER", dir_.path().toUtf8().constData(), 1);
    platform::ReloadSettings();
  }
  void TearDown() override {
    unsetenv("VARNEL_PROGRAM_FOLDER");
    platform::ReloadSettings();
  }
  // Writes settings.ini into the program folder and reads it. A failed send is not tried again
  // unless `text` has a [retry] section of its own: a test of a failure would otherwise wait
  // minutes for the retries.
  void WriteSettings(const std::string& text) {
    std::ofstream(dir_.filePath("settings.ini").toStdString(), std::ios::binary)
        << text << (text.find("[retry]") == std::string::npos ? kNoRetries : "");
    platform::ReloadSettings();
  }

  static constexpr const char* kNoRetries = "\n[retry]\ncount=0\n";

  QTemporaryDir dir_;
};
