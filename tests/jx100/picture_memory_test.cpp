// Reading a bed picture takes about its RGB (3 bytes a pixel) at the limits,
// whatever its shape: a square one with transparency, the widest one with
// 16-bit samples; a picture wider than the side limit, and a progressive JPEG
// whose coefficients alone would take more than the largest picture, are
// refused. Whole
// headless runs read each picture as the bed and leave on the framing screen;
// the kernel tells each run's peak resident memory.
#include <fcntl.h>
#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"
#include "jx100/bed_picture.h"

namespace {

using vantu::testing::TempDir;

// Writes a w x h PNG of one colour (RGBA, 8 or 16 bits a sample), quickly:
// no filter, the fastest compression.
bool write_plain_png(const std::string& path, uint32_t w, uint32_t h, int depth)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    std::vector<png_byte> row(std::size_t{w} * 4 * static_cast<std::size_t>(depth / 8), 0x80);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, w, h, depth, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < h; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

// Writes a w x h progressive JPEG of one colour with full-resolution colour
// (no subsampling): all its coefficients, 6 bytes a pixel, stay in memory
// until its last scan is read.
bool write_progressive_jpeg(const std::string& path, uint32_t w, uint32_t h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t{w} * 3, 0x80);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

struct Peak {
    int status = -1;    // how the run ended
    long peak_kib = 0;  // its largest resident set
};

// A headless run with the picture on the bed, leaving on the framing screen.
Peak run_with_bed(const TempDir& dir, const std::string& picture)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        vantu::testing::exec_program_in_child({"-sb", "-ps-", dir / "out"},
                                              {{"HOME", dir.path()},
                                               {"TMP", dir.path() + "/"},
                                               {"VANTU_DISPLAY", "none"},
                                               {"VANTU_SCANNER", "sim:" + picture},
                                               {"VANTU_KEYS", "ESC"}},
                                              dir.path());
    }
    Peak p;
    int st = 0;
    rusage ru{};
    if (pid > 0 && wait4(pid, &st, 0, &ru) == pid) {
        p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        p.peak_kib = ru.ru_maxrss;
    }
    return p;
}

TEST(PictureMemory, AboutThreeBytesAPixelWhateverTheShape)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool under_address_sanitizer = true;
#else
    constexpr bool under_address_sanitizer = false;
#endif
    // Skipped at run time, so that the helpers above are built (and used) in every build.
    if (under_address_sanitizer)
        GTEST_SKIP() << "the address sanitizer's own memory hides the program's";
    struct Case {
        const char* what;
        uint32_t width, height;
        int depth;    // bits a sample of a PNG; 0: a progressive JPEG
        int status;   // 0: read; 255: refused
        Peak seen{};
    };
    Case cases[] = {
        {"8192 x 8192 with alpha", 8192, 8192, 8, 0},
        {"the widest, 16-bit with alpha", vantu::jx100::max_picture_side, 64, 16, 0},
        {"wider than a side may be", 16777216, 4, 8, 255},
        {"a progressive JPEG whose coefficients take more than the largest picture", 6000, 6000, 0, 255},
    };
    // The picture's RGB, and room for the program itself and the decoder's rows.
    const long allowed_kib = static_cast<long>(vantu::jx100::max_picture_bytes / 1024) + 40 * 1024;
    // The pictures first, all written before any run starts: a run forked
    // while this process holds an encoder's memory would count it as its own.
    std::vector<TempDir> dirs(std::size(cases));
    std::vector<std::string> pictures(std::size(cases));
    std::vector<std::thread> work;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        work.emplace_back([&, i] {
            const Case& c = cases[i];
            const std::string picture = dirs[i] / (c.depth ? "bed.png" : "bed.jpg");
            if (c.depth ? write_plain_png(picture, c.width, c.height, c.depth)
                        : write_progressive_jpeg(picture, c.width, c.height))
                pictures[i] = picture;
        });
    }
    for (std::thread& t : work)
        t.join();
    work.clear();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        work.emplace_back([&, i] {
            if (!pictures[i].empty())
                cases[i].seen = run_with_bed(dirs[i], pictures[i]);
        });
    for (std::thread& t : work)
        t.join();
    for (const Case& c : cases) {
        EXPECT_EQ(c.seen.status, c.status) << c.what;
        EXPECT_LE(c.seen.peak_kib, allowed_kib) << c.what;
    }
}

} // namespace
