#pragma once
// The peak resident memory of this process or of its waited-for children (the largest one), in
// bytes, as the kernel counts it (getrusage's ru_maxrss, kept in KiB).
#include <sys/resource.h>

#include <cstdint>

namespace test_support {

inline int64_t PeakResidentBytes(int who = RUSAGE_SELF) {
  rusage usage{};
  if (getrusage(who, &usage) != 0) return -1;
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace test_support
