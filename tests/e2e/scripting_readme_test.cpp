// The README's "Scripting" section, kept true: its commands are taken from the
// README as they stand and run by the shell, with the built program first on
// PATH, and what they leave is what the section says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/sane_runs.h"
#include "common/tmpfs_mount.h"

using namespace vantu::testing;

namespace {

// The indented command blocks of the README's "Scripting" section, in order.
std::vector<std::string> scripting_blocks()
{
    std::ifstream in(std::string(VANTU_SOURCE_DIR) + "/README.md");
    std::string line;
    bool inside = false;
    std::vector<std::string> blocks;
    std::string block;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inside = line == "## Scripting";
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(4) + "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    if (!block.empty())
        blocks.push_back(block);
    return blocks;
}

// Runs a block with /bin/sh in `dir`, in an environment of our own: the build
// directory first on PATH, HOME, the state and temporary directories, SANE's
// test backend only. Standard error joins standard output.
CommandResult run_block(const std::string& block, const std::string& dir, const TempDir& home, const SaneConfig& sane)
{
    const std::string bin = std::filesystem::path(VANTU_BINARY).parent_path().string();
    const std::string env = "env -i PATH=" + shell_quote(bin + ":/usr/bin:/bin") + " HOME=" + shell_quote(home.path()) +
                            " XDG_STATE_HOME=" + shell_quote(home / "state") + " TMP=" + shell_quote(home / "tmp") +
                            " SANE_CONFIG_DIR=" + shell_quote(sane.path()) + " LANG=C.UTF-8 VANTU_CHARSET=utf8";
    return run_command("cd " + shell_quote(dir) + " && " + env + " /bin/sh -c " + shell_quote(block) + " 2>&1");
}

} // namespace

TEST(ScriptingReadme, TheSectionsCommandsDoWhatItSays)
{
    const std::vector<std::string> blocks = scripting_blocks();
    ASSERT_EQ(blocks.size(), 3u) << "the section's command blocks: a frame, a replace, a batch";
    SaneConfig sane;
    TempDir home;
    std::filesystem::create_directory(home / "tmp");

    // A frame, then the same again over it without the question.
    std::filesystem::create_directory(home / "photos");
    CommandResult first = run_block(blocks[0], home / "photos", home, sane);
    ASSERT_EQ(first.status, 0) << blocks[0] << first.output;
    const std::string photo = home / "photos/photo.BMP";
    const std::string picture = file_bytes(photo);
    EXPECT_EQ(picture.size(), 1078u + 200u * 280u) << "a 50 x 70 mm grey picture at 4 dots per mm";
    CommandResult again = run_block(blocks[1], home / "photos", home, sane);
    EXPECT_EQ(again.status, 0) << blocks[1] << again.output;
    EXPECT_EQ(again.output.find("すでに存在しています"), std::string::npos) << again.output;
    EXPECT_TRUE(file_bytes(photo) == picture) << "the same frame gives the same picture";

    // The batch on a drive with room for four pages: the fifth run fails for
    // want of room and the loop stops there.
    TmpfsMount drive(home / "batch", 0, "size=1m");
    if (!drive.ok())
        GTEST_SKIP() << "no tmpfs: " << drive.error();
    CommandResult batch = run_block(blocks[2], home / "batch", home, sane);
    EXPECT_EQ(batch.status, 0) << blocks[2] << batch.output;
    EXPECT_NE(batch.output.find("vantu: --frame: the picture needs 257078 bytes"), std::string::npos) << batch.output;
    EXPECT_NE(batch.output.find("stopped at page 5\n"), std::string::npos) << batch.output;
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(file_bytes(home / ("batch/page" + std::to_string(n) + ".BMP")).size(), 1078u + 400u * 640u) << n;
    EXPECT_FALSE(std::filesystem::exists(home / "batch/page5.BMP"));
}
