#pragma once

#include "platform/ImageDecoder.h"

#include <memory>

namespace nerevo::platform::qt {

// Qt's image readers on memory: PNG, JPEG, GIF, BMP, TIFF, WebP and Qt's other plain formats
// (ICO, PBM/PGM/PPM, XBM, XPM). Anything else (JPEG 2000, HEIF, AVIF, ICNS, PICT …) counts as
// unreadable. Needs no application object.
std::unique_ptr<ImageDecoder> createImageDecoder();

} // namespace nerevo::platform::qt
