// Test entry: one QApplication for the whole run. The platform comes from QT_QPA_PLATFORM
// (./test sets offscreen; tests that need a real X display set xcb themselves).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <opencv2/core/utility.hpp>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's data folder (send log, kept faxes, the submission lock) is a private one for
  // this run, so tests never write into the real user's. A test program started by a test
  // (as a second process) keeps the folder its parent gave it.
  QTemporaryDir dataHome;
  if (qEnvironmentVariableIsEmpty("VARNEL_TEST_PARENT") && dataHome.isValid()) {
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("VARNEL_TEST_PARENT", "1");
  }
  QApplication app(argc, argv);
#ifdef VARNEL_TSAN
  // OpenCV hands cv::parallel_for_ stripes to its uninstrumented thread pool, whose hand-over
  // ThreadSanitizer cannot see: every stripe would seem to race with the code that set up its
  // data. Under the sanitizer the stripes run on the calling thread; the program's own threads
  // are checked as they are.
  cv::setNumThreads(1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
