// Linked into every test program, and preloaded into the programs the tests start to scan.
//
// SANE's test backend (the tests' virtual scanner) feeds each page through a reader thread that
// asks for asynchronous cancellation, and the backend cancels that thread the moment the last
// byte of a page has been read, while the thread may still be freeing its page buffer. Under a
// sanitizer a thread stopped inside the allocator can leave one of the allocator's locks held:
// the backend then waits forever to join its reader, and so does the process at its exit. Here
// an asynchronous request becomes a deferred one: the reader stops only in a blocking call (its
// write to the pipe), as it does when a scan is cancelled in the middle of a page.
#include <dlfcn.h>
#include <pthread.h>

extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type,
                                                                            int* oldType) {
  using Function = int (*)(int, int*);
  static const Function next =
      reinterpret_cast<Function>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  if (!next) return 0;  // the thread keeps the default, deferred cancellation
  return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}
