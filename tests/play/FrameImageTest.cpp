#include "fzctrl/play/CFrameImage.h"
#include "fzctrl/play/CPreviewDrawer.h"
#include "fzctrl/play/JpegFile.h"
#include "fzctrl/play/MovieFrameHandler.h"
#include "platform/ui/DrawDib.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowPicture.h"
#include "tests/play/PlayTestSupport.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/fixtures/JpegFixture.h"
#include "tests/support/fixtures/MovieFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace fz {
namespace {

using test::Rgb;

std::string WriteJpeg(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = test::WorkDir() / name;
    test::WriteBytes(path, bytes);
    return path.string();
}

// How a test picture is coded: its colour space, the luma sampling factors of a YCbCr picture
// and whether the scan is progressive. The picture is textured (gradients and noise) so that
// upsampling and colour conversion matter.
struct JpegCoding {
    const char* name;
    int width;
    int height;
    J_COLOR_SPACE space; // JCS_YCbCr, JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    int hSampling = 2;
    int vSampling = 2;
    bool progressive = false;
};

std::vector<std::uint8_t> TexturedJpeg(const JpegCoding& coding) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    const int components = coding.space == JCS_GRAYSCALE ? 1 : (coding.space == JCS_CMYK ? 4 : 3);
    cinfo.image_width = static_cast<JDIMENSION>(coding.width);
    cinfo.image_height = static_cast<JDIMENSION>(coding.height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 4 ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, coding.space);
    if (coding.space == JCS_YCbCr) {
        cinfo.comp_info[0].h_samp_factor = coding.hSampling;
        cinfo.comp_info[0].v_samp_factor = coding.vSampling;
    }
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (coding.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(coding.width) * components);
    std::uint32_t noise = 99;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (std::size_t i = 0; i < row.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            row[i] =
                static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 3 + (noise >> 27));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

// The frame bitmap as the straightforward rule builds it from the library's RGB decode: red and
// blue exchanged, rows reversed, each row padded with zeros to a multiple of 4 bytes.
std::vector<std::uint8_t> ReferenceBitmap(const std::string& path, int& width, int& height) {
    const DecodedJpeg rgb = DecodeJpegFile(path);
    width = rgb.width;
    height = rgb.height;
    if (!rgb.rgb)
        return {};
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t rowBytes = CFrameImage::RowBytesFor(width);
    std::vector<std::uint8_t> bitmap(rowBytes * h, 0);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* source = rgb.rgb.get() + (y * w + x) * 3;
            std::uint8_t* target = bitmap.data() + (h - 1 - y) * rowBytes + x * 3;
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
        }
    }
    return bitmap;
}

bool NearBgr(const std::uint8_t* pixel, Rgb colour) {
    return std::abs(pixel[0] - colour.b) <= 6 && std::abs(pixel[1] - colour.g) <= 6 &&
           std::abs(pixel[2] - colour.r) <= 6;
}

// 175 pixels give rows of 525 bytes padded to 528; the odd height (5) keeps the middle row in
// place when the rows are turned bottom-up.
TEST(FrameImageTest, LoadsBottomUpBgrRowsPaddedToFourBytes) {
    const Rgb top{200, 40, 10};
    const Rgb bottom{10, 60, 220};
    CFrameImage image;
    ASSERT_EQ(image.LoadJpeg(WriteJpeg("two.jpg", test::MakeTwoColourJpeg(175, 5, top, bottom))),
              1);
    EXPECT_EQ(image.RowBytes(), 528u);
    EXPECT_EQ(image.Header().size, 40u);
    EXPECT_EQ(image.Header().width, 175);
    EXPECT_EQ(image.Header().height, 5);
    EXPECT_EQ(image.Header().bitCount, 24);
    EXPECT_EQ(image.Header().sizeImage, 175u * 5 * 3);
    const std::uint8_t* pixels = image.Pixels();
    // Picture rows 0 and 1 are `top`; rows 2..4 `bottom`. Stored bottom-up: buffer row 4 is
    // picture row 0.
    for (int x : {0, 87, 174}) {
        EXPECT_TRUE(NearBgr(pixels + 4 * 528 + 3 * x, top)) << x;
        EXPECT_TRUE(NearBgr(pixels + 0 * 528 + 3 * x, bottom)) << x;
    }
    // JPEG blocks blur the boundary a little; the middle row stays a bottom row, well away
    // from the top colour.
    EXPECT_FALSE(NearBgr(pixels + 2 * 528 + 3 * 87, top));
}

// The library converts colour and gray pictures to blue, green, red itself while it decodes,
// straight into the bottom-up rows; other colour spaces go line by line. Either way the bitmap
// is byte for byte the one the straightforward rule builds from the RGB decode, from a file or
// from memory, into a fresh image or into one that held a larger or a smaller picture before.
TEST(FrameImageTest, BitmapIsTheRgbDecodeTurnedBottomUpBgrToTheByte) {
    const JpegCoding codings[] = {
        {"4:2:0", 320, 240, JCS_YCbCr},
        {"4:2:0 odd size", 175, 5, JCS_YCbCr},
        {"4:2:2", 97, 33, JCS_YCbCr, 2, 1},
        {"4:4:4", 64, 48, JCS_YCbCr, 1, 1},
        {"4:4:0", 33, 65, JCS_YCbCr, 1, 2},
        {"progressive 4:2:0", 123, 77, JCS_YCbCr, 2, 2, true},
        {"grayscale", 81, 19, JCS_GRAYSCALE},
        {"RGB colour space", 50, 30, JCS_RGB},
        {"CMYK (comes out black)", 40, 24, JCS_CMYK},
    };
    // Loaded first with the largest picture, so that later ones reuse its buffer.
    CFrameImage reused;
    const std::vector<std::uint8_t> largest = TexturedJpeg(codings[0]);
    ASSERT_EQ(reused.LoadJpegData(largest.data(), largest.size()), 1);
    for (const JpegCoding& coding : codings) {
        SCOPED_TRACE(coding.name);
        const std::vector<std::uint8_t> jpeg = TexturedJpeg(coding);
        const std::string path = WriteJpeg("textured.jpg", jpeg);
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> expected = ReferenceBitmap(path, width, height);
        ASSERT_EQ(width, coding.width);
        ASSERT_EQ(expected.size(), CFrameImage::RowBytesFor(width) * coding.height);

        CFrameImage fromMemory;
        CFrameImage fromFile;
        ASSERT_EQ(fromMemory.LoadJpegData(jpeg.data(), jpeg.size()), 1);
        ASSERT_EQ(fromFile.LoadJpeg(path), 1);
        ASSERT_EQ(reused.LoadJpegData(jpeg.data(), jpeg.size()), 1);
        for (const CFrameImage* image : {&fromMemory, &fromFile, &reused}) {
            EXPECT_EQ(image->Header().width, width);
            EXPECT_EQ(image->Header().height, height);
            EXPECT_EQ(std::memcmp(image->Pixels(), expected.data(), expected.size()), 0);
        }
    }
    // A failed load into a used image leaves it without pixels.
    ui::MessageBoxRecorder boxes;
    const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(reused.LoadJpegData(junk, sizeof junk), 0);
    EXPECT_EQ(reused.Pixels(), nullptr);
}

TEST(FrameImageTest, GrayscaleFramesComeOutGray) {
    CFrameImage image;
    ASSERT_EQ(image.LoadJpeg(WriteJpeg(
                  "gray.jpg", test::MakeJpeg(33, 17, {0, 140, 0}, test::JpegColour::Gray))),
              1);
    const std::uint8_t* pixel = image.Pixels() + image.RowBytes() * 8 + 3 * 16;
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
    EXPECT_NEAR(pixel[1], 140, 3);
}

TEST(FrameImageTest, FailuresLeaveNoPixelsAndShowOnlyLibraryMessages) {
    ui::MessageBoxRecorder boxes;
    CFrameImage image;
    EXPECT_EQ(image.LoadJpeg((test::WorkDir() / "missing.jpg").string()), 0);
    EXPECT_TRUE(boxes.Messages().empty());

    EXPECT_EQ(image.LoadJpeg(WriteJpeg("junk.jpg", {0xFF, 0xD8, 0xFF, 0xD9})), 0);
    EXPECT_EQ(image.Pixels(), nullptr);
    ASSERT_FALSE(boxes.Messages().empty());
    EXPECT_EQ(boxes.Messages().back().caption, "JPEG Fatal Error");

    int width = 0;
    int height = 0;
    EXPECT_TRUE(ReadJpegSize(WriteJpeg("ok.jpg", test::MakeJpeg(31, 7, {1, 2, 3})), width, height));
    EXPECT_EQ(width, 31);
    EXPECT_EQ(height, 7);
}

// A picture cut in its scan data is decoded with the library's warning in the "JPEG Error" box
// (owned by the active window) and then drawn.
TEST(FrameImageTest, DamageTheLibraryStepsOverShowsOneWarning) {
    auto jpeg = test::MakeJpeg(64, 64, {100, 100, 100});
    jpeg.resize(jpeg.size() - 40);
    ui::MessageBoxRecorder boxes;
    CFrameImage image;
    EXPECT_EQ(image.LoadJpeg(WriteJpeg("cut.jpg", jpeg)), 1);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].caption, "JPEG Error");
    EXPECT_EQ(boxes.Messages()[0].style, ui::kMbOk);
}

class FrameDrawTest : public ::testing::Test {
protected:
    FrameDrawTest()
        : window(340, 270) {
        drawer.SetFormat(MakeMoviePictureFormat(64, 48));
        drawer.SetTarget(window.handle, 10, 20, 320, 240);
        drawer.Open();
    }

    void Handle(const std::vector<std::uint8_t>& jpeg) {
        HandleMovieFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), drawer);
    }

    // The rectangle's corners and centre, and a pixel outside it.
    void ExpectRectangle(Rgb colour) {
        for (auto [x, y] : {std::pair{10, 20}, {329, 20}, {10, 259}, {329, 259}, {170, 140}})
            EXPECT_TRUE(test::Near(window.PixelAt(x, y), colour)) << x << "," << y;
        EXPECT_EQ(window.PixelAt(5, 5), 0u);
        EXPECT_EQ(window.PixelAt(335, 265), 0u);
    }

    test::PreviewWindow window;
    CPreviewDrawer drawer;
};

TEST_F(FrameDrawTest, StretchesEachFrameIntoTheRectangleAndLeavesNoFile) {
    const Rgb colour = test::FrameColour(2);
    Handle(test::MakeJpeg(64, 48, colour));
    ExpectRectangle(colour);
    EXPECT_TRUE(test::NoFileInDriveC());
}

// The movie's format says 64 × 48; frames of another size are drawn from their own header,
// never read as if they had the movie's size.
TEST_F(FrameDrawTest, FramesOfAnotherSizeAreDrawnWhole) {
    Handle(test::MakeJpeg(16, 12, test::FrameColour(0)));
    ExpectRectangle(test::FrameColour(0));
    Handle(test::MakeJpeg(200, 150, test::FrameColour(1)));
    ExpectRectangle(test::FrameColour(1));
}

TEST_F(FrameDrawTest, EmptyOrUndecodableFramesAndAClosedDrawerDrawNothing) {
    ui::MessageBoxRecorder boxes;
    const std::uint64_t before = window.DrawCount();
    Handle({});
    Handle({0xFF, 0xD8, 0x01, 0xFF, 0xD9});
    drawer.Close();
    Handle(test::MakeJpeg(64, 48, test::FrameColour(3)));
    EXPECT_EQ(window.DrawCount(), before);
    EXPECT_EQ(window.PixelAt(170, 140), 0u);
    EXPECT_TRUE(test::NoFileInDriveC());
}

// Frames are decoded from memory: they need no temporary file, so a drive C: that cannot be
// used changes nothing.
TEST_F(FrameDrawTest, FramesNeedNoTemporaryFile) {
    setenv("FRAMZEL_DRIVE_C", "/proc/no-such-folder/c", 1);
    ui::MessageBoxRecorder boxes;
    Handle(test::MakeJpeg(64, 48, test::FrameColour(4)));
    ExpectRectangle(test::FrameColour(4));
    EXPECT_TRUE(boxes.Messages().empty());
}

// What reaches the window is exactly the reference bitmap stretched by the platform's drawing,
// for a frame of the movie's size and for one of another size, with the handler's working
// picture reused from frame to frame.
TEST_F(FrameDrawTest, DrawsExactlyTheReferenceBitmapStretched) {
    CFrameImage working;
    for (const JpegCoding& coding :
         {JpegCoding{"movie size", 64, 48, JCS_YCbCr}, JpegCoding{"other size", 175, 5, JCS_YCbCr},
          JpegCoding{"movie size again", 64, 48, JCS_YCbCr, 1, 1}}) {
        SCOPED_TRACE(coding.name);
        const std::vector<std::uint8_t> jpeg = TexturedJpeg(coding);
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> expected =
            ReferenceBitmap(WriteJpeg("frame.jpg", jpeg), width, height);
        HandleMovieFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), drawer, working);

        test::PreviewWindow reference(340, 270);
        const ui::DrawDibHandle draw = ui::DrawDibOpen();
        const ui::DibFormat format{width, height, 24, 0};
        ASSERT_TRUE(ui::DrawDibDraw(draw, ui::GetDC(reference.handle), 10, 20, 320, 240, format,
                                    expected.data(), expected.size(), 0, 0, width, height, 0));
        ui::DrawDibClose(draw);
        ui::WindowPicture drawn;
        ui::WindowPicture wanted;
        ASSERT_TRUE(ui::ReadWindowPicture(window.handle, &drawn));
        ASSERT_TRUE(ui::ReadWindowPicture(reference.handle, &wanted));
        EXPECT_EQ(drawn.pixels, wanted.pixels);
    }
}

} // namespace
} // namespace fz
