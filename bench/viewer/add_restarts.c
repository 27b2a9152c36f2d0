/* Writes a JPEG again with a restart marker every ROWS rows of blocks, losslessly (the same
 * coefficients, so the same pixels): a benchmark set of pictures with restart markers made from
 * one without. Usage: add_restarts ROWS IN OUT. Build: cc -O2 add_restarts.c -ljpeg */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: %s ROWS IN OUT\n", argv[0]);
		return 2;
	}
	FILE* in = fopen(argv[2], "rb");
	FILE* out = fopen(argv[3], "wb");
	if (!in || !out) {
		perror("add_restarts");
		return 1;
	}
	struct jpeg_decompress_struct src;
	struct jpeg_compress_struct dst;
	struct jpeg_error_mgr srcErr, dstErr;
	src.err = jpeg_std_error(&srcErr);
	dst.err = jpeg_std_error(&dstErr);
	jpeg_create_decompress(&src);
	jpeg_create_compress(&dst);
	jpeg_stdio_src(&src, in);
	jpeg_save_markers(&src, JPEG_APP0 + 1, 0xffff);
	jpeg_save_markers(&src, JPEG_APP0 + 2, 0xffff);
	jpeg_read_header(&src, TRUE);
	jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
	jpeg_stdio_dest(&dst, out);
	jpeg_copy_critical_parameters(&src, &dst);
	dst.restart_in_rows = atoi(argv[1]);
	dst.optimize_coding = TRUE;  /* tables fitted to the picture, as the set's own are */
	jpeg_write_coefficients(&dst, coefficients);
	for (jpeg_saved_marker_ptr m = src.marker_list; m; m = m->next)
		jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
	jpeg_finish_compress(&dst);
	jpeg_destroy_compress(&dst);
	jpeg_finish_decompress(&src);
	jpeg_destroy_decompress(&src);
	fclose(in);
	return fclose(out) == 0 ? 0 : 1;
}
