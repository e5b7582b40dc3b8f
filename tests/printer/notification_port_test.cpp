// The port the backend announces jobs on: read as the editor reads it, except that a value that
// is not a number is an error; reading leaves no file behind.
#include "printer/notification_port.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace {

// A row with ok set to false is checked for its status and message only, so its port of 0 is never
// compared.
struct PortCase {
  const char* name;
  const char* text;
  bool ok;
  int port;
};

class PortText : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortText, DecodesAsTheEditorDoes) {
  // Starts at -1, which no row expects, so a reader that reports success without setting the port
  // is caught.
  int port = -1;
  const printer::Outcome outcome = printer::PortFromText(GetParam().text, port);
  EXPECT_EQ(outcome.Ok(), GetParam().ok) << outcome.message;
  if (GetParam().ok) {
    EXPECT_EQ(port, GetParam().port);
  } else {
    EXPECT_EQ(outcome.status, printer::kBackendHold);
    EXPECT_NE(outcome.message.find("not a number"), std::string::npos);
  }
}

// The port keeps only the low 16 bits: 70000 - 65536 = 4464, and -1 wraps to 65535. Zero, empty
// and blank texts all give the default, 4567, while trailing letters, a lone sign or a second
// number make the whole text an error.
INSTANTIATE_TEST_SUITE_P(
    Values, PortText,
    ::testing::Values(PortCase{"Plain", "5000", true, 5000},
                      PortCase{"Blanks", "  5000 ", true, 5000},
                      PortCase{"Plus", "+5000", true, 5000},
                      PortCase{"Above16Bits", "70000", true, 4464},  // its low 16 bits
                      PortCase{"Zero", "0", true, 4567}, PortCase{"Empty", "", true, 4567},
                      PortCase{"OnlyBlanks", "   ", true, 4567},
                      PortCase{"MinusOne", "-1", true, 65535}, PortCase{"Word", "fax", false, 0},
                      PortCase{"DigitsThenLetters", "12ab", false, 0},
                      PortCase{"SignOnly", "+", false, 0}, PortCase{"TwoNumbers", "1 2", false, 0}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

class PortFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }
  // The port=1 under [other] comes first, so a reader that ignored section names would return 1.
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // it is read. It creates no folders: the path's folder must exist.
  void Write(const std::string& path, const std::string& port) {
    std::ofstream(path) << "[other]\nport=1\n[SOFTWARE\\Brimcor\\Kevport]\nport=" << port << "\n";
  }
  QTemporaryDir dir_;
};

TEST_F(PortFiles, TheUsersFileWinsOverTheMachineFile) {
  Write(Path("machine.ini"), "6000");
  Write(Path("user.ini"), "7000");
  int port = 0;
  ASSERT_TRUE(printer::ReadNotificationPort(Path("machine.ini"), Path("user.ini"), port).Ok());
  EXPECT_EQ(port, 7000);
  std::filesystem::remove(Path("user.ini"));
  ASSERT_TRUE(printer::ReadNotificationPort(Path("machine.ini"), Path("user.ini"), port).Ok());
  EXPECT_EQ(port, 6000);
}

// Both paths lie in folders that do not exist. The config folder is checked as well as the machine
// file, because an empty folder left behind would also be a trace.
TEST_F(PortFiles, NoKeyMeansTheDefaultAndCreatesNothing) {
  const std::string machine = Path("etc/registry.ini");
  const std::string user = Path("config/varnel/registry.ini");
  int port = 0;
  ASSERT_TRUE(printer::ReadNotificationPort(machine, user, port).Ok());
  EXPECT_EQ(port, 4567);
  EXPECT_FALSE(std::filesystem::exists(machine));
  EXPECT_FALSE(std::filesystem::exists(Path("config")));
}

// The machine file does not exist, which alone is no error, so the failure must come from the
// user's text.
TEST_F(PortFiles, AValueThatIsNotANumberIsAnError) {
  Write(Path("user.ini"), "fax");
  int port = 0;
  EXPECT_FALSE(printer::ReadNotificationPort(Path("none.ini"), Path("user.ini"), port).Ok());
}

}  // namespace
