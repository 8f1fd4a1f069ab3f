#include "fzctrl/play/JpegFile.h"

#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace fz {
namespace {

struct ErrorManager {
    jpeg_error_mgr library; // first member: libjpeg sees only this part
    std::jmp_buf abandon;
};

ui::WindowHandle ActiveWindow() {
    return 0;
}

void FatalErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    ui::MessageBox(0, text, "JPEG Fatal Error", ui::kMbOk | ui::kMbIconError);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->abandon, 1);
}

void OutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    ui::MessageBox(ActiveWindow(), text, "JPEG Error", ui::kMbOk);
}

// Where the compressed bytes come from: an open file, or bytes in memory.
struct JpegInput {
    std::FILE* file = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

enum class JpegOutput { HeaderOnly, TopDownRgb, BottomUpDib };

struct DecodeOutcome {
    DibAllocator allocate = nullptr; // BottomUpDib
    void* context = nullptr;
    std::uint8_t* rgb = nullptr; // TopDownRgb: new[], the caller's once the decode succeeded
    int width = 0;
    int height = 0;
};

// Rows handed to the library per call: enough for its largest output group (two rows for
// 2:1 vertical sampling), so that it writes straight into them.
constexpr int kRowsPerRead = 16;

// Colour spaces the library itself turns into blue, green, red while it decodes. Any other
// one (CMYK, YCCK, unknown) comes out in its own components, converted line by line.
bool LibraryConvertsToBgr(J_COLOR_SPACE space) {
    return space == JCS_YCbCr || space == JCS_GRAYSCALE || space == JCS_RGB;
}

// One output line in the library's default colour space to the pixel order wanted: three
// components copied (exchanging the first and the third for a DIB), one component written
// three times, anything else black.
void ConvertLine(const std::uint8_t* line, int components, std::size_t width, bool bgr,
                 std::uint8_t* row) {
    if (components == 3) {
        if (!bgr) {
            std::memcpy(row, line, width * 3);
            return;
        }
        for (std::size_t x = 0; x < width; ++x) {
            row[3 * x] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x];
        }
    } else if (components == 1) {
        for (std::size_t x = 0; x < width; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = line[x];
    } else {
        std::memset(row, 0, width * 3);
    }
}

// The libjpeg part, kept free of C++ objects with destructors because a fatal error leaves it
// through longjmp. Nothing it calls out to (the allocator) is on the stack when that happens.
bool RunDecompressor(const JpegInput* input, JpegOutput mode, DecodeOutcome* outcome) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = FatalErrorExit;
    errors.library.output_message = OutputMessage;
    if (setjmp(errors.abandon) != 0) {
        jpeg_destroy_decompress(&cinfo);
        delete[] outcome->rgb;
        outcome->rgb = nullptr;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A hostile header must not make the library allocate without bound.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodedJpegBytes);
    if (input->file != nullptr)
        jpeg_stdio_src(&cinfo, input->file);
    else
        jpeg_mem_src(&cinfo, input->bytes, static_cast<unsigned long>(input->size));
    jpeg_read_header(&cinfo, TRUE);
    if (mode == JpegOutput::HeaderOnly) {
        outcome->width = static_cast<int>(cinfo.image_width);
        outcome->height = static_cast<int>(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const std::uint64_t expected = std::uint64_t{cinfo.image_width} * cinfo.image_height * 3;
    if (expected == 0 || expected > kMaxDecodedJpegBytes) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool dib = mode == JpegOutput::BottomUpDib;
    const bool direct = dib && LibraryConvertsToBgr(cinfo.jpeg_color_space);
    if (direct)
        cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t width = cinfo.output_width;
    const std::size_t height = cinfo.output_height;
    const std::uint64_t bytes = std::uint64_t{width} * height * 3;
    if (bytes == 0 || bytes > kMaxDecodedJpegBytes) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const std::size_t rowBytes = dib ? DibRowBytes(static_cast<int>(width)) : width * 3;
    std::uint8_t* image = nullptr;
    if (dib)
        image =
            outcome->allocate(outcome->context, static_cast<int>(width), static_cast<int>(height));
    else
        image = outcome->rgb = new (std::nothrow) std::uint8_t[bytes];
    if (image == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Output line n goes to row n, or to row height - 1 - n when the rows are stored bottom-up.
    const auto rowOf = [&](std::size_t line) {
        return image + (dib ? height - 1 - line : line) * rowBytes;
    };
    if (direct) {
        for (std::size_t y = 0; y < height; ++y)
            std::memset(rowOf(y) + width * 3, 0, rowBytes - width * 3);
        JSAMPROW rows[kRowsPerRead];
        while (cinfo.output_scanline < cinfo.output_height) {
            const std::size_t first = cinfo.output_scanline;
            const std::size_t count = std::min<std::size_t>(kRowsPerRead, height - first);
            for (std::size_t i = 0; i < count; ++i)
                rows[i] = rowOf(first + i);
            jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
        }
    } else {
        const int components = cinfo.output_components;
        JSAMPARRAY line =
            (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                       cinfo.output_width * components, 1);
        while (cinfo.output_scanline < cinfo.output_height) {
            jpeg_read_scanlines(&cinfo, line, 1);
            std::uint8_t* row = rowOf(cinfo.output_scanline - 1);
            ConvertLine(line[0], components, width, dib, row);
            if (dib)
                std::memset(row + width * 3, 0, rowBytes - width * 3);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    outcome->width = static_cast<int>(width);
    outcome->height = static_cast<int>(height);
    return true;
}

bool RunOnFile(const std::string& hostPath, JpegOutput mode, DecodeOutcome& outcome) {
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (file == nullptr)
        return false;
    JpegInput input;
    input.file = file;
    const bool ok = RunDecompressor(&input, mode, &outcome);
    std::fclose(file);
    return ok;
}

} // namespace

DecodedJpeg DecodeJpegFile(const std::string& hostPath) {
    DecodeOutcome outcome;
    DecodedJpeg decoded;
    if (!RunOnFile(hostPath, JpegOutput::TopDownRgb, outcome))
        return decoded;
    decoded.rgb.reset(outcome.rgb);
    decoded.width = outcome.width;
    decoded.height = outcome.height;
    return decoded;
}

bool ReadJpegSize(const std::string& hostPath, int& width, int& height) {
    DecodeOutcome outcome;
    if (!RunOnFile(hostPath, JpegOutput::HeaderOnly, outcome))
        return false;
    width = outcome.width;
    height = outcome.height;
    return true;
}

bool DecodeJpegToDib(const std::uint8_t* bytes, std::size_t size, DibAllocator allocate,
                     void* context, int& width, int& height) {
    DecodeOutcome outcome;
    outcome.allocate = allocate;
    outcome.context = context;
    JpegInput input;
    input.bytes = bytes;
    input.size = size;
    if (!RunDecompressor(&input, JpegOutput::BottomUpDib, &outcome))
        return false;
    width = outcome.width;
    height = outcome.height;
    return true;
}

bool DecodeJpegFileToDib(const std::string& hostPath, DibAllocator allocate, void* context,
                         int& width, int& height) {
    DecodeOutcome outcome;
    outcome.allocate = allocate;
    outcome.context = context;
    if (!RunOnFile(hostPath, JpegOutput::BottomUpDib, outcome))
        return false;
    width = outcome.width;
    height = outcome.height;
    return true;
}

} // namespace fz
