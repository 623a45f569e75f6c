// SPDX-License-Identifier: MIT
// The part of libpng's reading interface the game module (and the resource store's checks)
// use, for the web build, where
// no libpng is at hand: the same calls and the same rules (a custom read function pulls
// every byte, errors go to the error function and then long-jump, no transformations),
// with the decoding done by stb_image. Only 8-bit reads are decoded, as the module asks.
// The first signature bytes are taken as compared by the caller (png_set_sig_bytes).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#define PNG_LIBPNG_VER_STRING "1.6.39-web"

#define PNG_COLOR_TYPE_GRAY 0
#define PNG_COLOR_TYPE_RGB 2
#define PNG_COLOR_TYPE_PALETTE 3
#define PNG_COLOR_TYPE_GRAY_ALPHA 4
#define PNG_COLOR_TYPE_RGB_ALPHA 6
#define PNG_INTERLACE_NONE 0
#define PNG_INTERLACE_ADAM7 1

typedef unsigned char png_byte;
typedef png_byte* png_bytep;
typedef png_bytep* png_bytepp;
typedef const char* png_const_charp;
typedef const png_byte* png_const_bytep;
typedef size_t png_size_t;
typedef uint32_t png_uint_32;
typedef void* png_voidp;

struct png_struct_def;
struct png_info_def;
typedef png_struct_def* png_structp;
typedef png_struct_def** png_structpp;
typedef png_info_def* png_infop;
typedef png_info_def** png_infopp;

typedef void (*png_error_ptr)(png_structp, png_const_charp);
typedef void (*png_rw_ptr)(png_structp, png_bytep, png_size_t);

// 0 when the num_to_check bytes of sig from start match the PNG signature.
int png_sig_cmp(png_const_bytep sig, size_t start, size_t num_to_check);

png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                   png_error_ptr error_fn, png_error_ptr warn_fn);
png_infop png_create_info_struct(png_structp png);
void png_destroy_read_struct(png_structpp png, png_infopp info, png_infopp end_info);

void png_set_read_fn(png_structp png, png_voidp io_ptr, png_rw_ptr read_data_fn);
png_voidp png_get_io_ptr(png_structp png);
png_voidp png_get_error_ptr(png_structp png);
void png_set_sig_bytes(png_structp png, int num_bytes);

// Reads the whole stream through the read function and checks the header.
void png_read_info(png_structp png, png_infop info);
png_uint_32 png_get_image_width(png_structp png, png_infop info);
png_uint_32 png_get_image_height(png_structp png, png_infop info);
png_byte png_get_bit_depth(png_structp png, png_infop info);
png_byte png_get_channels(png_structp png, png_infop info);
png_byte png_get_color_type(png_structp png, png_infop info);
png_byte png_get_interlace_type(png_structp png, png_infop info);
size_t png_get_rowbytes(png_structp png, png_infop info);
// Decodes into rows, the top row of the image first.
void png_read_image(png_structp png, png_bytepp rows);
// The stream was read to its end by png_read_info: nothing is left to read.
void png_read_end(png_structp png, png_infop info);

// Calls the error function, then long-jumps; never returns.
[[noreturn]] void png_error(png_structp png, png_const_charp message);
[[noreturn]] void png_longjmp(png_structp png, int value);

jmp_buf* zv_png_jmpbuf(png_structp png);
#define png_jmpbuf(png) (*zv_png_jmpbuf(png))
