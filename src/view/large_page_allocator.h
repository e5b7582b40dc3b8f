#pragma once

namespace view {

// Makes OpenCV place images of several megabytes in memory the kernel backs with 2 MB pages
// where it can (madvise MADV_HUGEPAGE): a 12-megapixel photograph then costs a few dozen page
// faults instead of nine thousand, which for one short-lived rendering is more time than the
// JPEG decoding. Smaller images, and any image when such memory cannot be had, are allocated
// as OpenCV does. Call once, before the first image is made; it stays for the process. Both
// programs do, and so do the benchmarks, which measure the programs' image work.
void UseLargePagesForImages();

}  // namespace view
