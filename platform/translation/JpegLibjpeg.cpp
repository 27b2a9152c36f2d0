/*
 * Reads a JPEG's size and colour kind, or decodes it row by row into the caller's buffer. Both
 * entry points build their own decompressor, arm setjmp and then share the header reading, so a
 * libjpeg error at any later step lands back in them, where the decompressor is destroyed and
 * false returned.
 */
#include "translation/JpegLibjpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr int kMaxScans = 500;

// The manager stays first: error_exit casts libjpeg's pointer to it back to the whole struct.
struct ErrorExit {
	jpeg_error_mgr manager;
	jmp_buf jump;
};

void error_exit(j_common_ptr info)
{
	longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

// Warnings and traces go nowhere: a warning is not a failure, and nothing is printed.
void emit_message(j_common_ptr, int)
{
}

void output_message(j_common_ptr)
{
}

// libjpeg takes in all scans of a progressive file inside jpeg_start_decompress, so the count is
// checked from its progress hook: scan 500 passes, 501 jumps out.
void limit_scans(j_common_ptr info)
{
	auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
	if (decompress->input_scan_number > kMaxScans)
		error_exit(info);
}

// One decompressor, its errors turned into a jump back to the caller. Holds only C structures:
// nothing with a destructor lives across setjmp.
struct Decompressor {
	jpeg_decompress_struct info;
	ErrorExit error;
	jpeg_progress_mgr progress;

	Decompressor()
	{
		info.err = jpeg_std_error(&error.manager);
		error.manager.error_exit = error_exit;
		error.manager.emit_message = emit_message;
		error.manager.output_message = output_message;
		progress.progress_monitor = limit_scans;
	}
};

bool read_header(Decompressor& d, const uint8* data, size_t length)
{
	jpeg_create_decompress(&d.info);
	// Set after jpeg_create_decompress, which zeroes the struct but keeps err.
	d.info.progress = &d.progress;
	jpeg_mem_src(&d.info, data, (unsigned long)length);
	return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK;
}

bool is_cmyk(J_COLOR_SPACE space)
{
	return space == JCS_CMYK || space == JCS_YCCK;
}

}  // namespace

bool ReadJpegHeaderWithLibjpeg(const uint8* data, size_t length, JpegLibjpegHeader* header)
{
	Decompressor d;
	if (setjmp(d.error.jump) != 0) {
		jpeg_destroy_decompress(&d.info);
		return false;
	}
	bool ok = read_header(d, data, length);
	if (ok) {
		header->width = int32(d.info.image_width);
		header->height = int32(d.info.image_height);
		header->cmyk = is_cmyk(d.info.jpeg_color_space);
	}
	jpeg_destroy_decompress(&d.info);
	return ok;
}

bool DecodeJpegWithLibjpeg(const uint8* data, size_t length, const JpegLibjpegHeader& header,
	uint8* pixels, size_t stride)
{
	Decompressor d;
	if (setjmp(d.error.jump) != 0) {
		jpeg_destroy_decompress(&d.info);
		return false;
	}
	// The caller's header describes the buffer, so a file that disagrees is refused before any row
	// is written.
	if (!read_header(d, data, length) || int32(d.info.image_width) != header.width
		|| int32(d.info.image_height) != header.height
		|| is_cmyk(d.info.jpeg_color_space) != header.cmyk) {
		jpeg_destroy_decompress(&d.info);
		return false;
	}
	d.info.out_color_space = header.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
	jpeg_start_decompress(&d.info);
	while (d.info.output_scanline < d.info.output_height) {
		// Reading a row advances output_scanline, which both places the next row and ends the
		// loop.
		JSAMPROW row = pixels + size_t(d.info.output_scanline) * stride;
		jpeg_read_scanlines(&d.info, &row, 1);
	}
	jpeg_finish_decompress(&d.info);
	jpeg_destroy_decompress(&d.info);
	return true;
}
