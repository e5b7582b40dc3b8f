#pragma once
// A private SANE configuration folder for tests: dll.conf names only the `test` backend (a
// virtual scanner that comes with SANE), so no test ever reaches a real device, and test.conf
// sets that backend's options (its source, its errors, its speed). SANE_CONFIG_DIR points a
// process at it; a folder named without a trailing ':' is the only one SANE reads.
//
// SANE reads its configuration once per process (the scanning unit initialises SANE once and
// keeps it): a test that needs a configuration of its own runs in its own process, as ctest
// runs every test. UseInThisProcess says when another configuration was used already.
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using SaneOptions = std::vector<std::pair<std::string, std::string>>;

class SaneTestConfig {
 public:
  // `options` go into test.conf after the defaults below (a later line wins).
  explicit SaneTestConfig(const SaneOptions& options = {}, bool withTestBackend = true) {
    std::ofstream(Folder() + "/dll.conf") << (withTestBackend ? "test\n" : "# none\n");
    std::ofstream conf(Folder() + "/test.conf");
    // Two devices; an A4 sheet fits (the backend's own default area is 200 mm square).
    conf << "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50\n"
            "test-picture \"Grid\"\ngeometry_min 0.0\ngeometry_max 300.0\n"
            "br_x 80.0\nbr_y 100.0\n";
    for (const auto& [name, value] : options) conf << name << " " << value << "\n";
  }

  std::string Folder() const { return dir_.path().toStdString(); }

  // Sets SANE_CONFIG_DIR for this process. False when SANE in this process may already have
  // read another folder.
  bool UseInThisProcess() {
    static std::string used;
    const std::string config = ConfigText();
    if (!used.empty() && used != config) return false;
    used = config;
    setenv("SANE_CONFIG_DIR", Folder().c_str(), 1);
    return true;
  }

 private:
  std::string ConfigText() const {
    std::ifstream dll(Folder() + "/dll.conf"), conf(Folder() + "/test.conf");
    return std::string(std::istreambuf_iterator<char>(dll), {}) +
           std::string(std::istreambuf_iterator<char>(conf), {});
  }

  QTemporaryDir dir_;
};

}  // namespace test_support

// Skips the test (with the reason) when SANE cannot be loaded or this process already read
// another configuration.
#define USE_SANE_CONFIG_OR_SKIP(config)                                                          \
  do {                                                                                           \
    if (!scanning::Sane()) GTEST_SKIP() << "libsane.so.1 cannot be loaded (scripts/setup-deps)"; \
    if (!(config).UseInThisProcess())                                                            \
      GTEST_SKIP() << "SANE read another configuration in this process: run this test alone";    \
  } while (0)
