// SPDX-License-Identifier: MIT
// libpng's simplified API does the work; it never long-jumps into our code.
#include "common/Png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/FileOutput.h"

namespace zvsim {

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height,
              std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Into a temporary renamed into place: a failed write leaves no partial picture
    // (and never removes what the path named before, a device included).
    OutputFile out;
    if (!out.Open(path, error)) {
        return false;
    }
    if (!png_image_write_to_stdio(&image, out.Stream(), 0, rgb, width * 3, nullptr)) {
        const int code = errno;
        out.Fail(std::ferror(out.Stream()) ? std::string("cannot write: ") + std::strerror(code)
                                           : std::string("cannot write: ") + image.message);
    }
    return out.Commit(error);
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height,
             std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

}  // namespace zvsim
