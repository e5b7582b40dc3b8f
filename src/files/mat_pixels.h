#pragma once
#include <opencv2/core.hpp>

#include "platform/pixel_buffer.h"

// Where plain pixels (platform/pixel_buffer.h) meet cv::Mat: neither way copies a pixel.
namespace files {

// The pixels of an 8-bit grey or BGR picture; an empty view (no channels) for any other kind.
platform::PixelView ViewOf(const cv::Mat& image);

// A picture over the same bytes as `pixels` (grey, or BGR for three channels), which it keeps
// alive: the buffer may go first. Empty for an empty buffer.
cv::Mat MatOf(const platform::PixelBuffer& pixels);

}  // namespace files
