// Linked into the test programs of a ThreadSanitizer build only (VARNEL_TSAN).
//
// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it execs. The sanitizer's clone() handling treats every clone as a
// fork, and its child-side bookkeeping then lands in the parent thread's own state, after which
// the sanitizer no longer sees that thread's locks: every later lock of the thread that
// started a process looks absent, and correct code is reported as racing. A clone that shares
// the memory goes straight to the C library here; the others keep the sanitizer's handling.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

namespace {

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFunction LibcClone() {
  static const CloneFunction libc = [] {
    void* handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return handle ? reinterpret_cast<CloneFunction>(dlsym(handle, "clone")) : nullptr;
  }();
  return libc;
}

CloneFunction SanitizerClone() {
  static const CloneFunction next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
  return next;
}

}  // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list rest;
  va_start(rest, arg);
  pid_t* parentTid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* childTid = va_arg(rest, pid_t*);
  va_end(rest);
  const CloneFunction real = (flags & CLONE_VM) && LibcClone() ? LibcClone() : SanitizerClone();
  return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
