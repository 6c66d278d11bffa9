// The RGB/Q0 writer and its FAL header file against the plain reference, over
// small asymmetric pictures and several bank layouts; the FAL name; and what is
// left when a file operation fails.
#include <gtest/gtest.h>

#include "src/writers/raw_writer.h"
#include "writers/writer_fixture.h"

namespace vantu {
namespace {

using test::TestPicture;

// The whole header as three CR LF lines around the caller's size line. With the 23-character size
// line of expect_raw the lengths are 14 + 25 + 31 = 70 bytes.
std::string fal_of(const char* size_line)
{
    return std::string("F_ALL(V1.00)\r\n") + size_line + "\r\n   1.00   255   255   255   0\r\n";
}

// Adds the check of a finished write to the shared fixture; the picture, banks and output settings
// come from its banks_by_hand or banks_by_plan.
class RawWriter : public test::WriterTest {
protected:
    // Reads the files named by the current m_output, so it belongs after a banks_by_ call and a
    // write. The picture is compared with EXPECT_TRUE, which keeps a mismatch from printing the
    // whole file. A write that leaves its bank files behind fails here too.
    void expect_raw(const TestPicture& p, uint16_t tone)
    {
        EXPECT_TRUE(test::read_file(m_output.file_name) == test::raw_reference(p, tone)) << "raw pixels";
        char size_line[32];
        // Right-aligned columns of 5, 6, 6 and 6 characters: 400 x 640 gives "  400   640     0
        // 0".
        std::snprintf(size_line, sizeof size_line, "%5d%6d%6d%6d", p.width, p.height, 0, 0);
        EXPECT_EQ(test::read_file(fal_file_name(m_output.file_name)), fal_of(size_line));
        EXPECT_EQ(banks_left(), 0u);
    }
};

// Three passes for the first and the last, one for TONE_GREY, so both the three-plane and the
// one-plane reading are run.
const uint16_t all_tones[] = {TONE_COLOUR, TONE_GREY, TONE_GREY_THREE};

TEST_F(RawWriter, SmallPicturesInHandCutBanks)
{
    struct Case {
        const char* what;
        TestPicture picture;
        // The sizes must add up to W x H, since the list is repeated for each pass: 7 + 7 + 7 + 9
        // = 30 pixels, and 1000 + 203 = 401 x 3. The 1000 ends at 2 x 401 + 198, inside the third
        // line.
        std::vector<uint32_t> banks; // sizes of each pass's banks
    };
    const Case cases[] = {
        {"F, one bank per pass", test::letter_f(), {30}},
        {"F, banks ending inside lines", test::letter_f(), {7, 7, 7, 9}},
        {"401 x 3", test::pattern(401, 3), {1000, 203}},
    };
    for (const auto& c : cases) {
        for (uint16_t tone : all_tones) {
            SCOPED_TRACE(std::string(c.what) + ", tone " + std::to_string(tone));
            banks_by_hand(c.picture, FORMAT_RAW, tone, c.banks, "pic.RGB");
            raw_write(m_geometry, m_output, m_count, &m_table);
            expect_raw(c.picture, tone);
        }
    }
}

TEST_F(RawWriter, GreyPixelsAreThreeEqualBytes)
{
    // The planes are listed green, red, blue. A one-pass grey takes the green plane, so the 200
    // must come out unweighted and the two zeros must not matter.
    TestPicture one{1, 1, {200}, {0}, {0}};
    banks_by_hand(one, FORMAT_RAW, TONE_GREY, {1}, "g.RGB");
    raw_write(m_geometry, m_output, m_count, &m_table);
    EXPECT_EQ(test::read_file(m_output.file_name), std::string(3, static_cast<char>(200)));

    // Green 150, red 100, blue 200: (100 x 299 + 150 x 587 + 200 x 114) / 1000 = 140.75, cut to
    // 140. Three different values make a swap of planes show.
    TestPicture three{1, 1, {150}, {100}, {200}};
    banks_by_hand(three, FORMAT_RAW, TONE_GREY_THREE, {1}, "m.RGB");
    raw_write(m_geometry, m_output, m_count, &m_table);
    EXPECT_EQ(test::read_file(m_output.file_name), std::string(3, static_cast<char>(140)));
}

// W = 400, H = 640 as RGB and as Q0: the same 768000 bytes, the same 70-byte
// FAL file; the twelve banks are read set by set from the first.
TEST_F(RawWriter, TwelveBanksAsRgbAndQ0)
{
    TestPicture p = test::pattern(400, 640);
    std::string rgb;
    // Both names lead to IMG.FAL, so the second round also writes over a header file that is
    // already there.
    for (const char* name : {"IMG.RGB", "IMG.Q0"}) {
        SCOPED_TRACE(name);
        banks_by_plan(p, FORMAT_RAW, TONE_COLOUR, name, {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
        ASSERT_EQ(m_count, 12);
        std::vector<std::set<unsigned>> seen;
        // Called while raw_write runs: at each progress line it notes which bank files are on disk
        // at that moment. Other console text is passed over.
        int sink = host::add_console_sink([&](std::string_view b) {
            if (b.find(host::tx("残り")) == std::string_view::npos)
                return;
            std::set<unsigned> banks;
            // The three characters after "~VNT" are the bank number in hexadecimal, so 00A is bank
            // 10.
            for (const auto& f : test::files_in(m_tmp / "t1"))
                banks.insert(static_cast<unsigned>(std::stoul(f.substr(4, 3), nullptr, 16)));
            seen.push_back(banks);
        });
        raw_write(m_geometry, m_output, m_count, &m_table);
        // The sink holds a reference to this round's list, so it has to go before the list does.
        host::remove_console_sink(sink);
        // Four banks a pass, numbered pass after pass: set k is banks k, k + 4 and k + 8, the same
        // stretch of the picture in its three colours.
        std::vector<std::set<unsigned>> unread = {
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, // then (0, 4, 8)
            {1, 2, 3, 5, 6, 7, 9, 10, 11},          // then (1, 5, 9)
            {2, 3, 6, 7, 10, 11},                   // then (2, 6, 10)
            {3, 7, 11},                             // then (3, 7, 11)
        };
        test::expect_unread_banks_there(seen, unread);
        EXPECT_TRUE(test::files_in(m_tmp / "t1").empty());

        std::string raw = test::read_file(m_output.file_name);
        EXPECT_EQ(raw.size(), 768000u);
        if (rgb.empty())
            rgb = raw;
        EXPECT_TRUE(raw == rgb);
        std::string fal = test::read_file(m_out_dir + "/IMG.FAL");
        EXPECT_EQ(fal, fal_of("  400   640     0     0"));
        EXPECT_EQ(fal.size(), 70u);
        expect_raw(p, TONE_COLOUR);
    }
}

TEST_F(RawWriter, SeveralBanksPerPassAndPassesCutDifferently)
{
    struct Case {
        const char* what;
        TestPicture picture;
        std::array<test::FakeDrives::Drive, 3> temp;
    };
    // In the second case t1 has 91440 bytes free, less than the 100000 of one pass, so the banks
    // have to spread over directories with different cluster sizes.
    const Case cases[] = {
        {"plan of 1024-byte clusters", test::pattern(301, 450),
         {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}}},
        {"4096- and 512-byte clusters", test::pattern(400, 250),
         {{{2, 61440 + 30000, 4096}, {3, 0xFFFFFFFF, 512}, {3, 0xFFFFFFFF, 512}}}},
    };
    for (const auto& c : cases) {
        for (uint16_t tone : all_tones) {
            SCOPED_TRACE(std::string(c.what) + ", tone " + std::to_string(tone));
            banks_by_plan(c.picture, FORMAT_RAW, tone, "p.RGB", c.temp);
            raw_write(m_geometry, m_output, m_count, &m_table);
            expect_raw(c.picture, tone);
        }
    }
}

TEST(FalFileName, CutAtTheLastDotOfTheLastComponent)
{
    struct Case {
        const char* output;
        const char* fal;
    };
    // In "/scan.d/IMG" the one dot belongs to the directory: the ending is added to the name,
    // where a cut at that dot would give "/scan.FAL".
    for (Case c : {Case{"/scan/IMG.RGB", "/scan/IMG.FAL"}, Case{"/scan/IMG.Q0", "/scan/IMG.FAL"},
                   Case{"/scan/img.v2.rgb", "/scan/img.v2.FAL"}, Case{"/scan.d/IMG.RGB", "/scan.d/IMG.FAL"},
                   Case{"/scan.d/IMG", "/scan.d/IMG.FAL"}, Case{"IMG.RGB", "IMG.FAL"}})
        EXPECT_EQ(fal_file_name(c.output), c.fal) << c.output;
}

// An output named like its own FAL file would be overwritten by it: refused
// before anything is written.
TEST_F(RawWriter, OutputNamedLikeItsFalFile)
{
    TestPicture p = test::letter_f();
    banks_by_hand(p, FORMAT_RAW, TONE_COLOUR, {30}, "x.FAL");
    // The refusal ends the process with 255, hence the child; its console text goes to a file and
    // the directories are looked at from here.
    auto run = test::run_in_child([&] { raw_write(m_geometry, m_output, m_count, &m_table); }, console_file());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "[Vantu]: 画像ファイル " + m_output.file_name + " が書き込めません.\r\n");
    EXPECT_TRUE(test::files_in(m_out_dir).empty());
    EXPECT_EQ(banks_left(), 0u);
}

// Each file operation of a write made to fail in turn: either the run went on
// and both files are whole, or it ended with 255, a message, and neither file
// nor any bank file left.
TEST_F(RawWriter, EveryFailingFileOperation)
{
    struct Case {
        const char* what;
        TestPicture picture;
        // Also the number of rounds, so it must reach past the last operation for the closing
        // check of the loop to hold.
        unsigned operations; // at least the file operations of one write
    };
    const Case cases[] = {
        {"F, one write", test::letter_f(), 24},
        {"several banks and writes", test::pattern(301, 450), 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned raw_failures = 0, fal_failures = 0, bank_failures = 0;
        for (unsigned n = 1; n <= c.operations; ++n) {
            SCOPED_TRACE(n);
            // Laid out anew each round, because a write uses up its banks whether it succeeds or
            // fails.
            banks_by_plan(c.picture, FORMAT_RAW, TONE_COLOUR, "f.RGB", {{{2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}, {2, 0xFFFFFFFF, 1024}}});
            std::string fal = fal_file_name(m_output.file_name);
            auto run = test::run_in_child(
                [&] {
                    // Set inside the child and after the banks are made, so that the count starts
                    // with the writer's own operations.
                    host::set_file_fault(n, host::FaultRepeat::Once);
                    raw_write(m_geometry, m_output, m_count, &m_table);
                },
                console_file());
            EXPECT_EQ(banks_left(), 0u);
            // Either the writer got over the failed operation, or n lies beyond its last one; both
            // must look like an ordinary write.
            if (run.status == 0) {
                EXPECT_EQ(run.console.find("[Vantu]"), std::string::npos);
                expect_raw(c.picture, TONE_COLOUR);
            } else {
                EXPECT_EQ(run.status, 255);
                EXPECT_TRUE(test::files_in(m_out_dir).empty());
                // The message names the file that failed, which tells a failure of the picture
                // from one of its header.
                auto says = [&](const std::string& path) {
                    return run.console.find("[Vantu]: 画像ファイル " + path + " が書き込めません.\r\n") != std::string::npos;
                };
                if (says(m_output.file_name))
                    ++raw_failures;
                else if (says(fal))
                    ++fal_failures;
                else if (run.console.find("バンクファイル No.") != std::string::npos)
                    ++bank_failures;
                else
                    ADD_FAILURE() << "unexpected console: " << run.console;
            }
            bank_delete_all_of_run();
            // A successful round leaves both files, and the next failing round expects an empty
            // directory. Removing a file that is not there is no error, so failed rounds pass
            // through here as well.
            std::filesystem::remove(m_output.file_name);
            std::filesystem::remove(fal);
            if (n == c.operations) {
                EXPECT_EQ(run.status, 0) << "more file operations than the case allows for";
            }
        }
        // A lower bound, as the larger picture may take several writes; the short header takes
        // one, so its count is exact.
        EXPECT_GE(raw_failures, 4u); // the create, a write, the close, the rename into place
        EXPECT_EQ(fal_failures, 4u); // the create, the write, the close, the rename into place
        EXPECT_GE(bank_failures, 3u);
    }
}

} // namespace
} // namespace vantu
