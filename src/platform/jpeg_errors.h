#pragma once
// libjpeg reports a fatal error by calling error_exit, which must not return: these errors
// jump back to the caller's setjmp instead of ending the process, and print nothing.
// Header only: its users link libjpeg themselves.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace platform {

// libjpeg's error manager plus the place error_exit jumps back to. Only plain C objects may
// live between setjmp and the jump, so no destructor is skipped.
struct JumpingJpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;

  // Makes this the error manager of `info`'s decompressor; call setjmp(jump) next.
  jpeg_error_mgr* Install() {
    jpeg_std_error(&manager);
    manager.error_exit = JumpOnError;
    manager.output_message = DropMessage;  // warnings are still counted, only not printed
    return &manager;
  }

 private:
  [[noreturn]] static void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JumpingJpegErrors*>(info->err)->jump, 1);
  }
  static void DropMessage(j_common_ptr) {}
};

}  // namespace platform
