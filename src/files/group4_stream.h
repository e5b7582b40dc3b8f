#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pixel_buffer.h"

namespace files {

// A black-and-white page encoded in CCITT Group 4 while its rows still come in (from a
// scanner), so that writing it afterwards costs no more than copying the code. At the first
// row with a grey value it gives up and frees what it made: the page is then written as usual.
class Group4Stream {
 public:
  Group4Stream();
  ~Group4Stream();
  Group4Stream(Group4Stream&&) noexcept;
  Group4Stream& operator=(Group4Stream&&) noexcept;

  // Encodes the rows of `rowsSoFar` (the page's first rows, 8-bit grey, in the same memory
  // each time) that earlier calls did not have.
  void Add(const platform::PixelView& rowsSoFar);
  // The Group 4 data of `page` (as EncodeGroup4 gives it) when `page` is the very rows added
  // (the same memory, all of them) and they are black and white; else empty. Ends the stream.
  std::vector<uint8_t> Finish(const platform::PixelView& page);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace files
