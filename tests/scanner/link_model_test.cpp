// The scanner link against the scanner model, on a port bus with a simulated
// retrace clock: whole exchanges, the trial read's geometry, and the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bed_pictures.h"
#include "common/bus_seam.h"
#include "common/run_program.h"
#include "host/host_settings.h"
#include "jx100/scanner_model.h"
#include "src/scanner/command_block.h"
#include "src/scanner/data_block.h"
#include "src/scanner/handshake.h"

namespace vantu {
namespace {

using jx100::BedPicture;

// A 6-bit sample at depth 8, as the link scales it.
uint8_t depth8(uint8_t v) { return static_cast<uint8_t>((v >> 2) * 85 / 21); }
// The weights add up to 1000, so the result stays within 0 to 255 and white stays 255. The
// division truncates: red 10, green 200, blue 30 gives 123810 / 1000 = 123. The tests compare dots
// for equality, so a different rounding here would make them fail.
uint8_t grey(const BedPicture& p, uint32_t x, uint32_t y)
{
    return static_cast<uint8_t>((299u * p.at(x, y, 0) + 587u * p.at(x, y, 1) + 114u * p.at(x, y, 2)) / 1000u);
}

// The bus and clock with the scanner VANTU_SCANNER describes, the link's ports
// set to the default card address.
class LinkRig {
public:
    // `setting` is a VANTU_SCANNER value; with a picture, the options that
    // follow "sim:PATH" for a file of that picture.
    explicit LinkRig(const std::string& setting, const BedPicture* picture = nullptr)
    {
        // A setting of options only (",answer=3") is the built-in chart with them.
        std::string value = !setting.empty() && setting[0] == ',' ? "sim" + setting : setting;
        // The picture has to be on disk before its path goes into the setting that is parsed and
        // attached below.
        if (picture != nullptr) {
            testing::write_ppm(m_dir / "bed.ppm", *picture);
            value = "sim:" + (m_dir / "bed.ppm") + setting;
        }
        auto options = host::parse_scanner_setting(value);
        if (!options)
            throw std::runtime_error("setting refused: " + value);
        std::string error;
        device = jx100::attach_scanner(*options, seam.bus, seam.clock, error);
        if (!device)
            throw std::runtime_error("not attached: " + error);
        scn_set_ports(0xD0, 0xD2);
    }
    // The body runs while the members still exist, so the release can still reach the scanner on
    // the bus. A release that gets no answer sets the time-out flag again; setting the ports
    // clears it, so the next rig does not inherit it.
    ~LinkRig()
    {
        if (scn_attached())
            scn_release();
        scn_set_ports(0xD0, 0xD2);
    }

    // scan_parameters, the attach (which must succeed) and the command block.
    ScanRatios start(const ScanMode& mode, const ImageGeometry& geometry)
    {
        ScanCommandBlock block;
        ScanRatios ratios;
        scan_parameters(mode, geometry, &block, &ratios);
        // The attach has to succeed before the block is sent: after a time-out the send operations
        // return without touching a port, and the scan would never begin.
        if (scn_attach() != SCN_ATTACH_OK)
            throw std::runtime_error("attach failed");
        scn_send_parameters(block);
        return ratios;
    }
    jx100::ScannerModel& model() { return *device->model(); }

    testing::TempDir m_dir;                       // the picture file
    testing::BusSeam seam;                        // bus, clock, the link's seam
    // Declared last so that it is destroyed first, before the bus and the clock it was attached
    // to.
    std::unique_ptr<jx100::ScannerDevice> device; // the scanner on the bus
};

ScanMode trial_mode(uint16_t depth)
{
    ScanMode m;
    m.quality_code = QUALITY_TRIAL;
    m.loop_type = LOOP_NORMAL;
    m.data_depth = depth;
    m.scan_channels = 1;
    return m;
}

// The width is the same for each caller; the resolution is what changes the dots per line, 400 at
// 4000 dots per metre and 100 at 1000.
ImageGeometry geometry_at(uint32_t dots_per_metre, uint16_t height)
{
    ImageGeometry g;
    g.width = 400;
    g.height = height;
    g.x_res = g.y_res = dots_per_metre;
    return g;
}

TEST(LinkModel, WholeColourExchangeDeliversThePicture)
{
    const BedPicture picture = testing::noise_picture(400, 640, 7);
    LinkRig rig("", &picture);
    ScanMode mode;
    mode.scan_channels = 3;
    rig.start(mode, geometry_at(4000, 639)); // 640 lines of step 400
    ASSERT_EQ(rig.model().state(), jx100::ScannerModel::State::Scanning);

    const unsigned channel_of_pass[3] = {1, 0, 2}; // green, red, blue
    std::vector<uint8_t> line(SCANNER_LINE_BYTES);
    for (unsigned pass = 0; pass < 3; ++pass) {
        // Each pass needs a fresh record. The end mark left by the previous pass would make
        // scn_read_block() return without reading, and a block count above zero would send an
        // acknowledgement before the pass's first block.
        BlockStatus status;
        for (uint32_t j = 0; j < 640; ++j) {
            scn_read_block(8, &status, line.data());
            ASSERT_FALSE(scn_timed_out());
            ASSERT_EQ(status.end != 0, j == 639) << "pass " << pass << " line " << j;
            ASSERT_EQ(status.length, 400);
            for (uint32_t i = 0; i < 400; ++i)
                ASSERT_EQ(line[i], depth8(picture.at(i, j, channel_of_pass[pass])))
                    << "pass " << pass << " line " << j << " dot " << i;
            // At depth 8 the extra byte repeats the second dot of the last word, here dot 399.
            ASSERT_EQ(line[400], line[399]);
        }
        const uint64_t before = rig.seam.accesses;
        EXPECT_EQ(scn_read_block(8, &status, line.data()), 0);
        EXPECT_EQ(rig.seam.accesses, before) << "nothing read after the end block";
    }
    EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Done);
    // The first block of a pass is read without an acknowledgement and the call after the end
    // block sends none, which leaves 639 for 640 lines, or 1917 over three passes.
    EXPECT_EQ(rig.seam.data_writes_of(0x06), 3u * 639u);

    scn_release();
    EXPECT_FALSE(scn_timed_out());
    EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Idle);
    EXPECT_EQ(rig.model().releases(), 1u);
}

TEST(LinkModel, TrialReadGeometry)
{
    struct Case {
        const char* name;
        uint16_t depth;
        uint32_t dots_per_metre; // 4000: the trial read's step 400; 1000 with "qv": step 100
        uint32_t dots, lines;
        uint16_t length;
    };
    // Depth 6 takes one byte per dot. Depth 1 packs eight dots into a byte: 400 dots make 50
    // bytes, or 25 words, while 100 dots need 13 bytes, read as six words and a trailing byte.
    for (Case c : {Case{"depth6", 6, 4000, 400, 640, 400}, Case{"depth1", 1, 4000, 400, 640, 50},
                   Case{"depth1_odd_length", 1, 1000, 100, 160, 13}}) {
        SCOPED_TRACE(c.name);
        const BedPicture picture = testing::noise_picture(c.dots, c.lines, 3);
        LinkRig rig("", &picture);
        ScanMode mode = trial_mode(c.depth);
        if (c.dots_per_metre != 4000)
            mode.quality_code = QUALITY_FAST;
        rig.start(mode, geometry_at(c.dots_per_metre, static_cast<uint16_t>(c.lines)));
        BlockStatus status;
        for (uint32_t j = 0; j < c.lines; ++j) {
            // Refilled for each line, so a value left by the previous line cannot pass for one
            // stored now, and an untouched position still shows 0xEE.
            std::vector<uint8_t> line(SCANNER_LINE_BYTES, 0xEE);
            scn_read_block(c.depth, &status, line.data());
            ASSERT_EQ(status.length, c.length);
            ASSERT_EQ(status.end != 0, j + 1 == c.lines);
            for (uint32_t i = 0; i < c.dots; ++i) {
                const uint8_t g = grey(picture, i, j);
                // Depth 6 keeps the upper six bits, giving 0 to 63. Depth 1 splits at the middle:
                // grey 127 is 0 and grey 128 is 1.
                ASSERT_EQ(line[i], c.depth == 6 ? g >> 2 : (g >= 128 ? 1 : 0)) << "line " << j << " dot " << i;
            }
            if (c.depth == 6) {
                // Unlike depth 8, the extra byte here repeats the first dot of the last word, so
                // dot 398 and not dot 399.
                ASSERT_EQ(line[c.dots], line[c.dots - 2]); // the last word's first dot
            } else if (c.length % 2 == 1) {
                // Thirteen bytes unpack to 104 dots, four more than the line has, so positions 100
                // to 103 hold padding.
                for (uint32_t i = c.dots; i < 8u * c.length; ++i)
                    ASSERT_EQ(line[i], 1) << "white beyond the line"; // the trailing byte's padding
            } else {
                // With an even length at depth 1 the 25 words fill exactly 400 positions and no
                // extra byte follows.
                ASSERT_EQ(line[c.dots], 0xEE);
            }
        }
        EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Done);
    }
}

TEST(LinkModel, AttachAnswerAfterNRetraces)
{
    struct Case {
        uint32_t answer;
        int16_t result;
    };
    for (Case c : {Case{0, SCN_ATTACH_OK}, Case{3, SCN_ATTACH_OK}, Case{600, SCN_ATTACH_OK},
                   Case{601, SCN_ATTACH_NO_ANSWER}}) {
        SCOPED_TRACE(c.answer);
        LinkRig rig(",answer=" + std::to_string(c.answer), nullptr);
        const uint64_t before = rig.seam.retrace_count();
        EXPECT_EQ(scn_attach(), c.result);
        const uint64_t waited = rig.seam.retrace_count() - before;
        // A retrace is waited for before each status test, so an answer that is ready at once
        // still costs one wait. An answer due at 601 comes after the last test, and the attach
        // gives up having waited 600.
        EXPECT_EQ(waited, c.result == SCN_ATTACH_OK ? std::max<uint32_t>(c.answer, 1) : 600u);
        EXPECT_EQ(rig.model().state(), c.result == SCN_ATTACH_OK ? jx100::ScannerModel::State::Ready
                                                                 : jx100::ScannerModel::State::Idle);
    }
}

TEST(LinkModel, CancelThenRelease)
{
    LinkRig rig("sim", nullptr);
    ScanMode mode;
    mode.scan_channels = 3;
    rig.start(mode, geometry_at(4000, 100));
    std::vector<uint8_t> line(SCANNER_LINE_BYTES);
    BlockStatus status;
    for (int k = 0; k < 5; ++k)
        scn_read_block(8, &status, line.data());
    // Sent with most of the first pass still unread. The cancel ends the scan but not the
    // connection: the model goes to Done, and only the release brings it to Idle.
    scn_cancel();
    EXPECT_FALSE(scn_timed_out());
    EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Done);
    scn_release();
    EXPECT_FALSE(scn_timed_out());
    EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Idle);
}

TEST(LinkModel, CardAtAnotherAddress)
{
    LinkRig rig("sim,io=D4H", nullptr);
    // The rig always sets the link to D0H, so this attach looks at an address without a card. That
    // outcome leaves nothing to undo, and the same link can attach once its ports are changed.
    EXPECT_EQ(scn_attach(), SCN_ATTACH_NO_CARD) << "nothing answers at D0H";
    scn_set_ports(0xD4, 0xD6);
    EXPECT_EQ(scn_attach(), SCN_ATTACH_OK);
    scn_release();
    EXPECT_EQ(rig.model().releases(), 1u);
}

// The faults end as the attach and the bounded waits say, within bounded
// simulated time, and never write past a line buffer of exactly 801 bytes.
TEST(LinkModel, Faults)
{
    {
        LinkRig rig("none");
        EXPECT_EQ(scn_attach(), SCN_ATTACH_NO_CARD);
        // Counted from the construction of the rig, so setting the ports costs no access either;
        // the single one is the status read that finds no card.
        EXPECT_EQ(rig.seam.accesses, 1u);
    }

    {
        LinkRig rig("sim,unplugged");
        const uint64_t before = rig.seam.retrace_count();
        EXPECT_EQ(scn_attach(), SCN_ATTACH_NO_ANSWER);
        EXPECT_EQ(rig.seam.retrace_count() - before, 600u);
        // An attach that gives up reports it through its result alone. The time-out flag belongs
        // to the waits of an exchange.
        EXPECT_FALSE(scn_timed_out());
    }

    // The counts stop the scanner before the header, before the length, before the first data
    // word, inside the first block and in a later one. A block here is 202 words: header, length
    // and 200 words of dots. Four blocks take 808, so 1000 falls in the fifth.
    for (uint64_t stall : {0u, 1u, 2u, 150u, 1000u}) {
        SCOPED_TRACE(stall);
        LinkRig rig("sim,stall=" + std::to_string(stall));
        rig.start(trial_mode(6), geometry_at(4000, 640));
        const uint64_t started = rig.seam.retrace_count();
        std::vector<uint8_t> line(SCANNER_LINE_BYTES);
        BlockStatus status;
        for (int k = 0; k < 640 && !scn_timed_out(); ++k)
            scn_read_block(6, &status, line.data());
        EXPECT_TRUE(scn_timed_out());
        EXPECT_TRUE(rig.model().stalled());
        EXPECT_EQ(rig.model().words_sent(), stall);
        scn_release(); // bounded too: the scanner no longer answers
        EXPECT_TRUE(scn_timed_out());
        const uint64_t spent = rig.seam.retrace_count() - started;
        // Two waits run out, one in the block read and one in the release, so at least 1200
        // retraces pass. The upper bound leaves ten for the traffic that was answered.
        EXPECT_GE(spent, 2u * SCN_WAIT_RETRACES);
        EXPECT_LE(spent, 2u * SCN_WAIT_RETRACES + 10);
    }

    struct LengthCase {
        uint16_t length;
        uint16_t depth;
        bool stores; // anything is stored
    };
    // A length of 2000 announces more than the line buffer holds, and a length of 1 has no whole
    // word. At depth 1 that single byte is still read from the port but not stored.
    for (LengthCase c : {LengthCase{2000, 8, true}, LengthCase{2000, 1, true}, LengthCase{1, 8, false},
                         LengthCase{1, 1, false}}) {
        SCOPED_TRACE(std::to_string(c.length) + " at depth " + std::to_string(c.depth));
        const BedPicture picture = testing::noise_picture(400, 640, 11);
        LinkRig rig(",length=" + std::to_string(c.length), &picture);
        rig.start(trial_mode(c.depth), geometry_at(4000, 640));
        // A heap block with no spare room puts any write past the last byte outside the
        // allocation, where a memory checker can catch it.
        auto line = std::make_unique<uint8_t[]>(SCANNER_LINE_BYTES); // exactly the buffer's size
        // Filled once, before the loop, so the count at the end covers all 640 blocks together.
        std::fill(line.get(), line.get() + SCANNER_LINE_BYTES, 0xEE);
        BlockStatus status;
        for (uint32_t j = 0; j < 640; ++j) {
            scn_read_block(c.depth, &status, line.get());
            ASSERT_FALSE(scn_timed_out()) << "line " << j;
            ASSERT_EQ(status.length, c.length);
            if (c.stores && c.depth == 8) {
                ASSERT_EQ(line[5], depth8(grey(picture, 5, j)));
                ASSERT_EQ(line[800], 255) << "white packed beyond the line";
            }
        }
        // Only the announced length is wrong. The end mark still comes with the last of the 640
        // blocks, and the release below is answered, which shows that the link stayed in step with
        // the scanner.
        EXPECT_NE(status.end, 0);
        if (!c.stores) {
            EXPECT_EQ(std::count(line.get(), line.get() + SCANNER_LINE_BYTES, 0xEE), 801);
        }
        scn_release();
        EXPECT_FALSE(scn_timed_out());
        EXPECT_EQ(rig.model().state(), jx100::ScannerModel::State::Idle);
    }
}

} // namespace
} // namespace vantu
