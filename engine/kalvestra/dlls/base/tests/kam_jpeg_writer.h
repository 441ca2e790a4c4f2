// JPEG files made by libjpeg's own encoder from rows of pixels, for the JPEG loader's tests and
// its benchmark.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace ka_base {

// pixels holds height rows of width x components bytes in the given colour space; quality 90.
inline std::string EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int components,
                              J_COLOR_SPACE space, bool progressive = false) {
  jpeg_compress_struct encoder;
  jpeg_error_mgr error;
  encoder.err = jpeg_std_error(&error);
  jpeg_create_compress(&encoder);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &out, &size);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = components;
  encoder.in_color_space = space;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 90, TRUE);
  if (progressive) jpeg_simple_progression(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels.data()) +
                   static_cast<size_t>(encoder.next_scanline) * static_cast<size_t>(width * components);
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  std::string file(reinterpret_cast<char*>(out), size);
  std::free(out);
  jpeg_destroy_compress(&encoder);
  return file;
}

}  // namespace ka_base
