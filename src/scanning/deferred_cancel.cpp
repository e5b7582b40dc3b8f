// Compiled into every program that scans (varnel_scanning_program in CMakeLists.txt), in place of
// the C library's pthread_setcanceltype and exported, so that scanner backends loaded later
// bind to it.
//
// SANE backends that read the device on a thread of their own ask for asynchronous
// cancellation of that thread, and cancel it at the end of every page, at whatever instruction
// it has reached: often while it still frees its buffer. A thread stopped there can leave a
// lock of the C library held (the allocator's, the dynamic loader's); the process then hangs
// at the next library load or at its exit (the test backend did so under a plain command-line
// frontend here). An asynchronous request becomes a deferred one: the reader stops at its next
// blocking call (its read of the device or its write to the pipe), which is where a cancel in
// the middle of a page finds it anyway.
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
