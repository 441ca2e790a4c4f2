// The JPEG decoder: colour JPEG files through libjpeg's 6b interface, read from an archive.
//
// libjpeg reports a fatal error by calling back, and the callback jumps back into DecodeJpeg with
// longjmp. The jump leaves nothing behind only because every frame it crosses is libjpeg's C code
// or DecodeJpeg, which holds no object with a destructor: keep it so.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "ka_archive.h"
#include "kam_image.h"
#include "kam_image_input.h"

namespace ka_base {
namespace {

constexpr size_t kSourceBufferSize = 4096;
// Rows handed to libjpeg per call; it fills as many as it has ready.
constexpr int kRowsPerRead = 16;

// libjpeg's input from an archive. At the archive's end the refill answers that no data is there
// (libjpeg's suspension), and the decoder stops where it stands: nothing more will ever come.
struct ArchiveSource {
  jpeg_source_mgr manager;
  KaArchive* archive;
  bool ended;
  JOCTET buffer[kSourceBufferSize];
};

struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Everything one decode needs, in plain data that outlives DecodeJpeg's frame.
struct JpegJob {
  jpeg_decompress_struct decoder;
  ErrorTrap error;
  ArchiveSource source;
  KaImage* image;
};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr decoder) {
  auto* source = reinterpret_cast<ArchiveSource*>(decoder->src);
  if (source->ended) return FALSE;
  const int32_t got = source->archive->Serialize(source->buffer, static_cast<int32_t>(kSourceBufferSize));
  if (got <= 0) {
    source->ended = true;
    return FALSE;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

// Skips forward by refilling; at the end the skip stops and the next refill suspends.
void SkipInput(j_decompress_ptr decoder, long count) {
  auto* source = reinterpret_cast<ArchiveSource*>(decoder->src);
  if (count <= 0) return;
  while (static_cast<size_t>(count) > source->manager.bytes_in_buffer) {
    count -= static_cast<long>(source->manager.bytes_in_buffer);
    source->manager.bytes_in_buffer = 0;
    if (!FillInput(decoder)) return;
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

[[noreturn]] void ErrorExit(j_common_ptr decoder) {
  std::longjmp(reinterpret_cast<ErrorTrap*>(decoder->err)->jump, 1);
}

// libjpeg's messages are not the engine's to show.
void Silence(j_common_ptr) {}

// The pixels came out as R, G, B and a filler byte: the filler becomes alpha 0, and the rows that
// were not decoded are zeroed.
void FinishPixels(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t decodedRows) {
  const size_t decoded = static_cast<size_t>(width) * decodedRows;
  for (size_t i = 0; i < decoded; ++i) pixels[i * 4 + 3] = 0;
  std::memset(pixels + decoded * 4, 0, static_cast<size_t>(width) * (height - decodedRows) * 4);
}

bool DecodeJpeg(JpegJob* job) {
  jpeg_decompress_struct* decoder = &job->decoder;
  decoder->err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = ErrorExit;
  job->error.manager.output_message = Silence;
  if (setjmp(job->error.jump) != 0) {
    jpeg_destroy_decompress(decoder);
    job->image->FreePixels();
    return false;
  }
  jpeg_create_decompress(decoder);
  job->source.manager.init_source = InitSource;
  job->source.manager.fill_input_buffer = FillInput;
  job->source.manager.skip_input_data = SkipInput;
  job->source.manager.resync_to_restart = jpeg_resync_to_restart;
  job->source.manager.term_source = TermSource;
  decoder->src = &job->source.manager;

  if (jpeg_read_header(decoder, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(decoder);
    return false;
  }
  decoder->do_fancy_upsampling = TRUE;
  decoder->do_block_smoothing = TRUE;
  jpeg_calc_output_dimensions(decoder);
  // Colour pictures only: grayscale and four-channel files are refused.
  if (decoder->output_components != 3 || decoder->out_color_space != JCS_RGB ||
      !job->image->AllocatePixels(decoder->output_width, decoder->output_height, 1)) {
    jpeg_destroy_decompress(decoder);
    return false;
  }
  // The same R, G, B values, each pixel padded to four bytes by libjpeg-turbo itself, so the rows
  // land in the pixel buffer as they are.
  decoder->out_color_space = JCS_EXT_RGBX;
  if (!jpeg_start_decompress(decoder)) {
    // The data ended before the first row could be made (a progressive file is read whole first).
    jpeg_destroy_decompress(decoder);
    job->image->FreePixels();
    return false;
  }
  uint8_t* pixels = job->image->GetPixels();
  const uint32_t width = decoder->output_width;
  const uint32_t height = decoder->output_height;
  while (decoder->output_scanline < height) {
    JSAMPROW rows[kRowsPerRead];
    const uint32_t first = decoder->output_scanline;
    const uint32_t count = height - first < kRowsPerRead ? height - first : kRowsPerRead;
    for (uint32_t i = 0; i < count; ++i) rows[i] = pixels + static_cast<size_t>(first + i) * width * 4;
    // No rows means the data ended; what is missing stays black.
    if (jpeg_read_scanlines(decoder, rows, count) == 0) break;
  }
  FinishPixels(pixels, width, height, decoder->output_scanline);
  // The rest of the file (up to its end marker) is of no interest.
  jpeg_destroy_decompress(decoder);
  return true;
}

}  // namespace

bool kaLoadImageJPG(KaArchive* archive, KaImage* image) {
  if (!KamStartDecode(archive, image)) return false;
  JpegJob job{};
  job.source.archive = archive;
  job.image = image;
  const bool decoded = DecodeJpeg(&job);
  if (decoded) image->Describe(KaImage::kFormatJPG, false, KaImage::kDdsUncompressedAlpha, 1);
  return decoded;
}

}  // namespace ka_base
