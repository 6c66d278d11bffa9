// The BMP writer against the plain reference of the bitmap layout and an
// independent decoder, over small asymmetric pictures and several bank layouts;
// and what it leaves when a file operation fails.
#include <gtest/gtest.h>

#include "common/console_capture.h"
#include "src/writers/bmp_writer.h"
#include "src/writers/output_size.h"
#include "writers/writer_fixture.h"

namespace vantu {
namespace {

using test::bank_write;
using test::TestPicture;

// Whether a written bitmap is also read by the independent decoder.
enum class Decode { WithPil, ReferenceOnly };

class BmpWriter : public test::WriterTest {
protected:
    // The written file, checked field by field against the layout and the picture.
    void expect_bitmap(const TestPicture& p, uint16_t tone, Decode decode = Decode::WithPil)
    {
        std::string f = test::read_file(m_output.file_name);
        bool grey = tone != TONE_COLOUR;
        uint32_t stride = ((grey ? 1u : 3u) * p.width + 3) / 4 * 4;
        uint32_t offset = grey ? 1078 : 54;
        ASSERT_EQ(f.size(), offset + stride * p.height);
        EXPECT_EQ(f.substr(0, 2), "BM");
        struct Field {
            const char* name;
            std::size_t at;
            unsigned bytes;
            uint32_t value;
        };
        const Field fields[] = {
            {"file size", 2, 4, static_cast<uint32_t>(f.size())},
            {"reserved", 6, 4, 0},
            {"pixel offset", 10, 4, offset},
            {"info header size", 14, 4, 40},
            {"width", 18, 4, p.width},
            {"height", 22, 4, p.height},
            {"planes", 26, 2, 1},
            {"bits per pixel", 28, 2, grey ? 8u : 24u},
            {"compression", 30, 4, 0},
            {"image size", 34, 4, stride * p.height},
            {"x resolution", 38, 4, 4000},
            {"y resolution", 42, 4, 2000},
            {"colours used", 46, 4, grey ? 256u : 0u},
            {"important colours", 50, 4, 0},
        };
        for (const auto& fd : fields)
            EXPECT_EQ(fd.bytes == 2 ? test::u16_at(f, fd.at) : test::u32_at(f, fd.at), fd.value) << fd.name;
        if (grey) {
            for (unsigned i = 0; i < 256; ++i) {
                std::string entry = {static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), '\0'};
                ASSERT_EQ(f.substr(54 + 4 * i, 4), entry) << "palette entry " << i;
            }
        }
        EXPECT_TRUE(f.substr(offset) == test::bmp_rows_reference(p, tone)) << "pixel rows";
        EXPECT_EQ(f.size(), output_size(m_geometry, m_output));
        EXPECT_EQ(banks_left(), 0u);
        if (decode == Decode::ReferenceOnly)
            return;

        test::Decoded d = test::decode_with_pil(m_output.file_name);
        ASSERT_TRUE(d.ok) << "the decoder could not read " << m_output.file_name;
        EXPECT_EQ(d.width, p.width);
        EXPECT_EQ(d.height, p.height);
        EXPECT_TRUE(d.rgb == test::shown_rgb(p, tone)) << "decoded pixels";
    }
};

const uint16_t all_tones[] = {TONE_COLOUR, TONE_GREY, TONE_GREY_THREE};

TEST_F(BmpWriter, SmallPicturesInHandCutBanks)
{
    struct Case {
        const char* what;
        TestPicture picture;
        std::vector<uint32_t> banks; // sizes of each pass's banks
    };
    const Case cases[] = {
        {"F, one bank per pass", test::letter_f(), {30}},
        {"F, banks ending inside lines", test::letter_f(), {7, 7, 7, 9}},
        {"F, one dot per bank at the end", test::letter_f(), {28, 1, 1}},
        {"400 wide, no padding", test::pattern(400, 3), {1000, 200}},
        {"401 wide, padding", test::pattern(401, 3), {1203}},
        {"one dot wide", test::pattern(1, 5), {2, 3}},
    };
    for (const auto& c : cases) {
        for (uint16_t tone : all_tones) {
            SCOPED_TRACE(std::string(c.what) + ", tone " + std::to_string(tone));
            banks_by_hand(c.picture, FORMAT_BMP, tone, c.banks, "pic.bmp");
            bmp_write(m_geometry, m_output, m_count, &m_table);
            expect_bitmap(c.picture, tone);
        }
    }
}

// A colour row of 65535 bytes is longer than an output block: blocks end in
// the middle of rows, and each pass's first bank ends in mid-row. Twelve such
// rows (786 KB in colour) fill the output area more than once, so that its
// blocks go out in two writes, the second beginning inside a page.
TEST_F(BmpWriter, RowsLongerThanTheOutputBuffer)
{
    struct Case {
        uint16_t rows;
        std::vector<uint32_t> banks;
    } cases[] = {
        {3, {65510, 21845 * 3 - 65510}},
        {12, {65510, 65510, 65510, 65510, 21845 * 12 - 4 * 65510}},
    };
    for (const Case& c : cases) {
        TestPicture p = test::pattern(21845, c.rows);
        for (uint16_t tone : all_tones) {
            SCOPED_TRACE(std::to_string(c.rows) + " rows, tone " + std::to_string(tone));
            banks_by_hand(p, FORMAT_BMP, tone, c.banks, "wide.bmp");
            bmp_write(m_geometry, m_output, m_count, &m_table);
            expect_bitmap(p, tone, Decode::ReferenceOnly);
        }
    }
}

TEST_F(BmpWriter, GreyRowsComeFromTheBankBackwards)
{
    // One bank of 802 bytes s0..s801 as the scan stores W = 401, H = 2.
    TestPicture p = test::pattern(401, 2);
    settings(p, FORMAT_BMP, TONE_GREY, "grey.bmp");
    bank_create(0, &m_bank_dir, 802, &m_table[0]);
    std::vector<uint8_t> s(BANK_BUFFER_BYTES);
    for (std::size_t i = 0; i < 802; ++i)
        s[i] = static_cast<uint8_t>(i * 37 + i / 256);
    bank_write(&m_table[0], s.data());
    bmp_write(m_geometry, m_output, 1, &m_table);

    std::string f = test::read_file(m_output.file_name);
    ASSERT_EQ(f.size(), 1886u);
    std::string rows;
    for (std::size_t i = 802; i-- > 401;)
        rows += static_cast<char>(s[i]);
    rows.append(3, '\0');
    for (std::size_t i = 401; i-- > 0;)
        rows += static_cast<char>(s[i]);
    rows.append(3, '\0');
    EXPECT_TRUE(f.substr(1078) == rows);
}

TEST_F(BmpWriter, GreyFromThreePasses)
{
    // Red, white, black and a mixed pixel.
    TestPicture p{4, 1, {0, 255, 0, 150}, {255, 255, 0, 100}, {0, 255, 0, 200}};
    banks_by_hand(p, FORMAT_BMP, TONE_GREY_THREE, {4}, "mix.bmp");
    bmp_write(m_geometry, m_output, m_count, &m_table);
    std::string f = test::read_file(m_output.file_name);
    ASSERT_EQ(f.size(), 1078u + 4);
    EXPECT_EQ(f.substr(1078), std::string({76, static_cast<char>(255), 0, static_cast<char>(140)}));
}

TEST_F(BmpWriter, SeveralBanksPerPassLaidOutByThePlan)
{
    TestPicture p = test::pattern(301, 450); // 3 banks of 1024-byte clusters per pass
    for (uint16_t tone : all_tones) {
        SCOPED_TRACE(tone);
        banks_by_plan(p, FORMAT_BMP, tone, "plan.bmp", {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
        ASSERT_EQ(m_count, 3 * test::passes_of(tone));
        bmp_write(m_geometry, m_output, m_count, &m_table);
        expect_bitmap(p, tone);
    }
}

// Temporary directories with different cluster sizes cut the passes into
// banks of different sizes; the picture still comes out whole.
TEST_F(BmpWriter, PassesCutDifferently)
{
    TestPicture p = test::pattern(400, 250);
    banks_by_plan(p, FORMAT_BMP, TONE_COLOUR, "mixed.bmp", {{{2, 61440 + 30000, 4096}, {3, 0xFFFFFFFF, 512}, {3, 0xFFFFFFFF, 512}}});
    ASSERT_EQ(m_table[0].byte_count, 61440);
    ASSERT_EQ(m_table[2].byte_count, 65024);
    bmp_write(m_geometry, m_output, m_count, &m_table);
    expect_bitmap(p, TONE_COLOUR);
}

// The bank numbers still on disk at each progress line of a write.
std::vector<std::set<unsigned>> banks_at_each_progress_line(const std::string& dir, const std::function<void()>& write)
{
    std::vector<std::set<unsigned>> seen;
    int sink = host::add_console_sink([&](std::string_view b) {
        if (b.find(host::tx("残り")) == std::string_view::npos)
            return;
        std::set<unsigned> banks;
        for (const auto& name : test::files_in(dir))
            banks.insert(static_cast<unsigned>(std::stoul(name.substr(4, 3), nullptr, 16)));
        seen.push_back(banks);
    });
    write();
    host::remove_console_sink(sink);
    return seen;
}

TEST_F(BmpWriter, TwelveBanksAreReadSetBySetFromTheLast)
{
    TestPicture p = test::pattern(400, 640);
    banks_by_plan(p, FORMAT_BMP, TONE_COLOUR, "twelve.bmp", {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
    ASSERT_EQ(m_count, 12);
    test::ConsoleCapture console;
    auto seen = banks_at_each_progress_line(m_tmp / "t1", [&] { bmp_write(m_geometry, m_output, m_count, &m_table); });
    std::vector<std::set<unsigned>> unread = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, // then (3, 7, 11)
        {0, 1, 2, 4, 5, 6, 8, 9, 10},           // then (2, 6, 10)
        {0, 1, 4, 5, 8, 9},                     // then (1, 5, 9)
        {0, 4, 8},                              // then (0, 4, 8)
    };
    test::expect_unread_banks_there(seen, unread);
    EXPECT_TRUE(test::files_in(m_tmp / "t1").empty());
    EXPECT_EQ(console.bytes, " 残り 75 %\e[0J\r\n\e[1A 残り 50 %\e[0J\r\n\e[1A 残り 25 %\e[0J\r\n\e[1A 残り  0 %\e[0J\r\n\e[1A");
    expect_bitmap(p, TONE_COLOUR);
}

// The message carries the path as the bytes it is, in either console charset.
TEST_F(BmpWriter, OutputThatCannotBeCreated)
{
    struct Case {
        host::Charset charset;
        std::string name; // a missing directory and a file name, as bytes
    };
    const Case cases[] = {
        {host::Charset::Utf8, "missing/x.bmp"},
        {host::Charset::Sjis, "\x89\xe6\x91\x9c/\x83\x65.bmp"}, // Shift-JIS bytes, not UTF-8
    };
    for (const auto& c : cases) {
        TestPicture p = test::letter_f();
        banks_by_hand(p, FORMAT_BMP, TONE_COLOUR, {30}, c.name);
        auto run = test::run_in_child(
            [&] {
                host::set_console_charset(c.charset);
                bmp_write(m_geometry, m_output, m_count, &m_table);
            },
            console_file());
        EXPECT_EQ(run.status, 255);
        std::string head = "[Vantu]: 画像ファイル ", tail = " が書き込めません.\r\n";
        if (c.charset == host::Charset::Sjis) {
            head = host::utf8_to_sjis(head);
            tail = host::utf8_to_sjis(tail);
        }
        EXPECT_EQ(run.console, head + m_output.file_name + tail);
        EXPECT_EQ(banks_left(), 0u);
        EXPECT_TRUE(test::files_in(m_out_dir).empty());
    }
}

// Banks whose passes do not add up to the picture: reported, nothing written.
TEST_F(BmpWriter, BanksThatDoNotHoldThePicture)
{
    TestPicture p = test::letter_f();
    banks_by_hand(p, FORMAT_BMP, TONE_COLOUR, {20}, "short.bmp");
    auto run = test::run_in_child([&] { bmp_write(m_geometry, m_output, m_count, &m_table); }, console_file());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "[Vantu]: 画像ファイル " + m_output.file_name + " が書き込めません.\r\n");
    EXPECT_EQ(banks_left(), 0u);
    EXPECT_TRUE(test::files_in(m_out_dir).empty());
}

// Each file operation of a write made to fail in turn: either the run went on
// and the file is whole, or it ended with 255, a message, and no output file
// and no bank file left.
TEST_F(BmpWriter, EveryFailingFileOperation)
{
    struct Case {
        const char* what;
        TestPicture picture;
        unsigned operations; // at least the file operations of one write
    };
    const Case cases[] = {
        {"F, one write", test::letter_f(), 20},
        {"several banks and writes", test::pattern(301, 450), 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned output_failures = 0, bank_failures = 0;
        for (unsigned n = 1; n <= c.operations; ++n) {
            SCOPED_TRACE(n);
            banks_by_plan(c.picture, FORMAT_BMP, TONE_COLOUR, "f.bmp", {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
            auto run = test::run_in_child(
                [&] {
                    host::set_file_fault(n, host::FaultRepeat::Once);
                    bmp_write(m_geometry, m_output, m_count, &m_table);
                },
                console_file());
            EXPECT_EQ(banks_left(), 0u);
            if (run.status == 0) {
                EXPECT_EQ(run.console.find("[Vantu]"), std::string::npos);
                expect_bitmap(c.picture, TONE_COLOUR, Decode::ReferenceOnly);
            } else {
                EXPECT_EQ(run.status, 255);
                EXPECT_TRUE(test::files_in(m_out_dir).empty());
                if (run.console.find("[Vantu]: 画像ファイル " + m_output.file_name + " が書き込めません.\r\n") !=
                    std::string::npos)
                    ++output_failures;
                else if (run.console.find("バンクファイル No.") != std::string::npos)
                    ++bank_failures;
                else
                    ADD_FAILURE() << "unexpected console: " << run.console;
            }
            bank_delete_all_of_run();
            std::filesystem::remove(m_output.file_name);
            if (n == c.operations) {
                EXPECT_EQ(run.status, 0) << "more file operations than the case allows for";
            }
        }
        EXPECT_GE(output_failures, 4u); // the create, a write, the close, the rename into place
        EXPECT_GE(bank_failures, 3u);
    }
}

TEST_F(BmpWriter, SignalWhileWritingRemovesTheIncompleteFile)
{
    TestPicture p = test::pattern(301, 450);
    banks_by_plan(p, FORMAT_BMP, TONE_COLOUR, "sig.bmp", {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
    auto run = test::run_in_child(
        [&] {
            // The second progress line: the file exists and holds part of the picture.
            int lines = 0;
            host::add_console_sink([&](std::string_view b) {
                if (b.find(host::tx("残り")) != std::string_view::npos && ++lines == 2)
                    host::request_interrupt();
            });
            bmp_write(m_geometry, m_output, m_count, &m_table);
        },
        console_file());
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.console.find("[Vantu]: 中断しました.\r\n"), std::string::npos);
    EXPECT_TRUE(test::files_in(m_out_dir).empty());
    EXPECT_EQ(banks_left(), 0u);
}

} // namespace
} // namespace vantu
