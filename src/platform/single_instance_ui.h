#pragma once
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace platform {

// Keeps the program to one running copy per user. The running copy owns a local socket whose
// name is derived from the window class name and the title; a later start finds it answering
// and knows it must not start. A later start given a file hands the file's absolute path to the
// running copy over that socket; one without a file sends nothing.
//
// The hand-over message: the 4 bytes "VOPN" (open the file) or "VADD" (add its pages to the
// document open there), the path's length in bytes (4 bytes, big endian,
// 1 to kMaxPathBytes), then the path in UTF-8. The running copy answers one byte 'K' when it
// took the path; anything else (wrong start, bad length, not UTF-8, a NUL, a relative path, a
// message that stalls) is dropped without an answer.
class SingleInstance {
 public:
  static constexpr int kMaxPathBytes = 4096;

  // `add`: the file's pages go after the document's (the second and later files of one start).
  using FileHandler = std::function<void(const std::string& absolutePath, bool add)>;

  SingleInstance(const std::string& className, const std::string& title);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other copy runs; this copy then holds the socket until it is destroyed.
  // False when another copy answers (or the socket cannot be set up because one just started).
  bool Claim();

  // Where handed-over paths go, called on the UI thread from the event loop (never inside the
  // socket's own handling). Without a handler paths are taken and dropped.
  void SetFileHandler(FileHandler handler);

  // From a copy that did not get the claim: hands `absolutePath` to the running copy, waiting a
  // few seconds for one that is still starting. True when the running copy took it; otherwise
  // false with the reason in `error`.
  bool HandOverFile(const std::string& absolutePath, std::string& error, bool add = false) const;

  // The socket's full path: in $XDG_RUNTIME_DIR when set, else in the temp folder with the
  // user id in the name, so that users never see each other's copies.
  const std::string& SocketPath() const { return path_; }

 private:
  void AcceptHandOvers();

  std::string path_;
  std::unique_ptr<QLocalServer> server_;
  std::shared_ptr<FileHandler> handler_;
};

}  // namespace platform
