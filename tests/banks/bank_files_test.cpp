// Bank files: names, the create/write/read-back/delete cycle, and every way a
// bank can fail, with what is left on disk afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/bank_layout.h"
#include "common/console_capture.h"
#include "common/run_program.h"
#include "host/files.h"
#include "src/banks/bank_files.h"
#include "src/banks/bank_lanes.h"

namespace vantu {
namespace {

using test::bank_read_back;
using test::bank_write;
using test::exists;
using test::files_in;
using test::read_file;

class BankFiles : public ::testing::Test {
protected:
    void SetUp() override { m_dir = m_tmp.path() + "/~VNT"; }
    void TearDown() override
    {
        host::set_file_fault(0, host::FaultRepeat::Once);
        bank_delete_all_of_run();
    }

    // A bank made by this run, with its record.
    BankFile make(uint16_t number, uint32_t count)
    {
        BankFile b;
        EXPECT_EQ(bank_create(number, &m_dir, count, &b), 0);
        return b;
    }
    // Where a child's console stream goes: beside the bank directory, not in it.
    std::string console_file() const { return m_tmp.path() + ".console"; }

    testing::TempDir m_tmp; // holds the bank files
    std::string m_dir;      // the bank directory string, "~VNT" appended
};

TEST_F(BankFiles, NameIsDirectoryThreeUpperHexDigitsAndSuffix)
{
    struct Case {
        uint16_t number;
        const char* name;
    };
    for (Case c : {Case{10, "A:/TMP/~VNT00A).TMP"}, Case{0, "A:/TMP/~VNT000).TMP"}, Case{4095, "A:/TMP/~VNTFFF).TMP"},
                   Case{0x0ABC, "A:/TMP/~VNTABC).TMP"}, Case{0x1ABC, "A:/TMP/~VNTABC).TMP"}})
        EXPECT_EQ(bank_file_name("A:/TMP/~VNT", c.number), c.name) << c.number;
}

TEST_F(BankFiles, CreateWriteReadBackRoundTrip)
{
    BankFile b = make(10, 1000);
    std::string path = m_dir + "00A).TMP";
    EXPECT_EQ(b.bank_number, 10);
    EXPECT_EQ(b.byte_count, 1000);
    EXPECT_EQ(b.directory, &m_dir);
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(host::file_size(path), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::vector<uint8_t> data(BANK_BUFFER_BYTES);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    EXPECT_EQ(bank_write(&b, data.data()), 0);
    EXPECT_EQ(host::file_size(path), 1000);

    std::vector<uint8_t> back(BANK_BUFFER_BYTES, 0xEE);
    EXPECT_EQ(bank_read_back(&b, back.data()), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, back.begin()));
    EXPECT_EQ(back[1000], 0xEE); // nothing beyond the byte count
    EXPECT_FALSE(exists(path));

    // Deleting a bank already read back does nothing.
    EXPECT_EQ(bank_delete(&b), 0);
}

TEST_F(BankFiles, ByteCountKeepsLow16Bits)
{
    EXPECT_EQ(make(1, 65536).byte_count, 0);
    EXPECT_EQ(make(2, 70000).byte_count, 70000 - 65536);
    EXPECT_EQ(make(3, 65510).byte_count, 65510);
}

// A bank that cannot be created: the two messages, status 255, the other run's
// file untouched, the banks this run made before it gone.
TEST_F(BankFiles, CreateRefusedEndsRunAndRemovesOnlyThisRunsBanks)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> prepare; // puts something at bank 10's name
        std::string directory;                                 // "" for the fixture's
    };
    std::string elsewhere = m_tmp.path() + "/target";
    std::vector<Case> cases = {
        {"leftover of another run", [](const std::string& p) { std::ofstream(p) << "old"; }, ""},
        {"dangling link", [&](const std::string& p) { std::filesystem::create_symlink(elsewhere, p); }, ""},
        {"missing directory", [](const std::string&) {}, m_tmp.path() + "/none/~VNT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = c.directory.empty() ? m_dir : c.directory;
        std::string path = dir + "00A).TMP";
        c.prepare(path);
        std::string mine = m_dir + "009).TMP";
        auto run = test::run_in_child(
            [&] {
                make(9, 100);
                BankFile b;
                bank_create(10, &dir, 100, &b);
            },
            console_file());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, "MMハンドル No.    a が確保できません.\n\rテンポラリファイルのパス名を確認して下さい.");
        EXPECT_FALSE(exists(mine));
        EXPECT_FALSE(exists(elsewhere)); // never created through the link
        if (c.directory.empty()) {
            EXPECT_TRUE(exists(path)) << "another run's file is not ours to delete";
            std::filesystem::remove(path);
        }
    }
}

// Faults of the file operations inside bank_write and bank_read_back: the
// operation that fails, what the console shows, and whether the run goes on.
TEST_F(BankFiles, WriteAndReadBackFaults)
{
    const std::string open_message = "バンクファイル No.    3 がオープンできません.";
    const std::string transfer_message = "[Vantu]: バンクファイル No.    3 の読み書きに失敗しました.\r\n";
    struct Case {
        const char* what;
        bool read_back;      // false: bank_write
        unsigned long op;    // which file operation of the call fails
        int status;          // 0: the call succeeded and the run went on
        std::string console; // what the console shows
    };
    std::vector<Case> cases = {
        {"write: open", false, 1, 255, open_message},
        {"write: write", false, 2, 255, transfer_message},
        {"write: close", false, 3, 255, transfer_message},
        {"read: open", true, 1, 255, open_message},
        {"read: read", true, 2, 255, transfer_message},
        {"read: close of a file read in full", true, 3, 0, ""},
        {"read: delete", true, 4, 0, ""},
    };
    std::vector<uint8_t> data(BANK_BUFFER_BYTES, 0x5A);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make(2, 500); // another bank of the run, which the end removes too
        BankFile b = make(3, 500);
        if (c.read_back)
            bank_write(&b, data.data());
        auto run = test::run_in_child(
            [&] {
                std::vector<uint8_t> buffer(BANK_BUFFER_BYTES);
                host::set_file_fault(c.op, host::FaultRepeat::Once);
                if (c.read_back)
                    bank_read_back(&b, buffer.data());
                else
                    bank_write(&b, data.data());
            },
            console_file());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.console, c.console);
        // Whatever happened, the run's end left none of its banks.
        EXPECT_TRUE(files_in(m_tmp.path()).empty());
        bank_delete_all_of_run();
    }
}

TEST_F(BankFiles, ShortBankOnReadBackEndsRunWithNoBankLeft)
{
    make(1, 64); // another bank of the run
    BankFile b = make(0x2C, 1000);
    std::vector<uint8_t> data(BANK_BUFFER_BYTES, 7);
    bank_write(&b, data.data());
    std::filesystem::resize_file(m_dir + "02C).TMP", 999);
    auto run = test::run_in_child(
        [&] {
            std::vector<uint8_t> buffer(BANK_BUFFER_BYTES);
            bank_read_back(&b, buffer.data());
        },
        console_file());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "[Vantu]: バンクファイル No.   2c の読み書きに失敗しました.\r\n");
    EXPECT_TRUE(files_in(m_tmp.path()).empty());
}

TEST_F(BankFiles, BankReplacedByLinkIsNeitherWrittenNorRead)
{
    std::string target = m_tmp.path() + "/target";
    std::ofstream(target) << "keep";
    for (bool read_back : {false, true}) {
        SCOPED_TRACE(read_back ? "read back" : "write");
        BankFile b = make(5, 4);
        std::string path = m_dir + "005).TMP";
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
        auto run = test::run_in_child(
            [&] {
                std::vector<uint8_t> buffer(BANK_BUFFER_BYTES, 'x');
                if (read_back)
                    bank_read_back(&b, buffer.data());
                else
                    bank_write(&b, buffer.data());
            },
            console_file());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, "バンクファイル No.    5 がオープンできません.");
        EXPECT_EQ(read_file(target), "keep");
        std::filesystem::remove(path);
        bank_delete_all_of_run();
    }
}

// Many banks handed to the lanes at once (more batches than there are sets of
// buffers), two of them replaced by links, in batches that go to different
// lanes: the run ends with the first one's message, whatever a lane found
// after it, and neither link's target is touched.
TEST_F(BankFiles, TheFirstBankThatFailsOnALaneIsTheOneReported)
{
    std::string target = m_tmp.path() + "/target";
    std::ofstream(target) << "keep";
    for (bool read_back : {false, true}) {
        SCOPED_TRACE(read_back ? "read back" : "write");
        std::vector<BankFile> banks;
        std::vector<uint8_t> data(BANK_BUFFER_BYTES, 'x');
        for (uint16_t n = 0; n < BankWrites::SETS * BankWrites::BATCH + 3; ++n) {
            banks.push_back(make(n, 100));
            if (read_back)
                bank_write(&banks.back(), data.data());
        }
        static_assert(BankWrites::BATCH == 8, "banks 5 and 13 lie in batches 0 and 1");
        for (const char* name : {"00D).TMP", "005).TMP"}) {
            std::filesystem::remove(m_dir + name);
            std::filesystem::create_symlink(target, m_dir + name);
        }
        auto run = test::run_in_child(
            [&] {
                if (read_back) {
                    BankReads reads;
                    std::vector<std::size_t> asked;
                    for (const BankFile& b : banks)
                        asked.push_back(reads.ask(&b));
                    reads.hand_over();
                    for (std::size_t k = 0; k < banks.size(); ++k)
                        reads.take(asked[k], data.data());
                } else {
                    BankWrites writes;
                    for (const BankFile& b : banks)
                        writes.write(&b);
                    writes.finish();
                }
            },
            console_file());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.console, "バンクファイル No.    5 がオープンできません.");
        EXPECT_EQ(read_file(target), "keep");
        std::filesystem::remove(m_dir + "005).TMP");
        std::filesystem::remove(m_dir + "00D).TMP");
        EXPECT_TRUE(files_in(m_tmp.path()) == std::set<std::string>{"target"});
        bank_delete_all_of_run();
    }
}

// One bank's file in two jobs on their way at once breaks the lanes' rule:
// a build with assertions stops at the hand-over.
TEST_F(BankFiles, TwoWritesOfOneBankOnTheirWayBreakTheRule)
{
#ifdef NDEBUG
    GTEST_SKIP() << "built without assertions";
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const BankFile bank = make(3, 100);
    EXPECT_DEATH(
        {
            BankWrites writes;
            writes.write(&bank);
            writes.write(&bank);
            writes.finish();
        },
        "two jobs on one bank file");
#endif
}

TEST_F(BankFiles, DeleteTouchesOnlyThisRunsFiles)
{
    BankFile mine = make(1, 10);
    // A record naming a file this run did not create (another run's leftover).
    std::string leftover = m_dir + "007).TMP";
    std::ofstream(leftover) << "x";
    BankFile theirs{7, 1, &m_dir};
    EXPECT_EQ(bank_delete(&theirs), 0);
    EXPECT_TRUE(exists(leftover));
    EXPECT_EQ(bank_delete(&mine), 0);
    EXPECT_FALSE(exists(m_dir + "001).TMP"));
}

// Every way out runs the exit cleanups: this run's banks go, another run's stay.
TEST_F(BankFiles, ExitCleanupDeletesThisRunsBanks)
{
    std::string leftover = m_dir + "0FF).TMP";
    std::ofstream(leftover) << "x";
    auto run = test::run_in_child(
        [&] {
            make(0, 10);
            make(1, 10);
            BankFile read = make(2, 10);
            std::vector<uint8_t> buffer(BANK_BUFFER_BYTES);
            bank_write(&read, buffer.data());
            bank_read_back(&read, buffer.data());
            host::exit_program(255);
        },
        console_file());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(files_in(m_tmp.path()), std::set<std::string>{"~VNT0FF).TMP"});
}

// Banks that cannot be deleted, even at the last cleanup, are said in one
// program message naming the first (and counting the others); they stay on the
// run's list, so a later try still removes them, and then nothing is said.
TEST_F(BankFiles, BanksThatCannotBeDeletedAreNamed)
{
    struct Case {
        unsigned banks;
        const char* tail; // the message after the first bank's path
    } cases[] = {{1, " が削除できません.\r\n"}, {3, " ほか 2 個が削除できません.\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banks);
        for (unsigned i = 0; i < c.banks; ++i)
            make(static_cast<uint16_t>(i), 10);
        {
            test::ConsoleCapture console;
            host::set_file_fault(1, host::FaultRepeat::FromThenOn);
            bank_delete_all_of_run();
            host::set_file_fault(0, host::FaultRepeat::Once);
            EXPECT_EQ(console.bytes, "[Vantu]: バンクファイル " + m_dir + "000).TMP" + c.tail);
        }
        EXPECT_EQ(files_in(m_tmp.path()).size(), c.banks);
        test::ConsoleCapture console;
        bank_delete_all_of_run();
        EXPECT_EQ(console.bytes, "");
        EXPECT_TRUE(files_in(m_tmp.path()).empty());
    }
}

} // namespace
} // namespace vantu
