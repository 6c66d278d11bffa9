// A SANE device on the network: saned serving the test backend, the program
// scanning through SANE's net backend. Both run in a network namespace of
// the test's own (unshare -rn, no privilege needed), whose loopback port 6566
// (the net backend knows no other) is the test's alone. Skipped where such
// a namespace cannot be made, or saned is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/sane_runs.h"

namespace vantu::testing {
namespace {

// The script run inside the namespace: saned in a process group of its own,
// then the program; with KILL=yes saned is killed once the scan is under way.
constexpr const char* SCRIPT = R"(
ip link set lo up || exit 90
SANE_CONFIG_DIR="$SRV" setsid saned -l -b 127.0.0.1 -d 0 </dev/null >/dev/null 2>&1 &
saned=$!
i=0
until ss -ltn | grep -q '127.0.0.1:6566 '; do
  i=$((i + 1)); [ $i -lt 200 ] || exit 91; sleep 0.05
done
env -i PATH="$PATH" HOME="$RUN" TMP="$RUN/tmp" SANE_CONFIG_DIR="$CLI" VANTU_DISPLAY=none VANTU_CONSOLE=raw \
  VANTU_SCANNER="sane:net:localhost:test:0$SCANNER_OPTIONS" VANTU_SANE_OPTIONS="$OPTIONS" VANTU_KEYS=RET \
  "$VANTU" -sb -ps- -r4 "$RUN/out/scan" 2>"$RUN/err" &
program=$!
if [ "$KILL" = yes ]; then
  i=0
  until grep -q 'を走査します' "$RUN/err" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 400 ] || break; sleep 0.05
  done
  sleep 0.3
  kill -9 "-$saned"
fi
wait $program
echo $? >"$RUN/status"
kill -9 "-$saned" 2>/dev/null
exit 0
)";

class SaneNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("saned") && !std::filesystem::exists("/usr/sbin/saned"))
            GTEST_SKIP() << "saned is not installed";
        if (run_command("unshare -rn true 2>/dev/null").status != 0)
            GTEST_SKIP() << "no network namespace of our own can be made here (unshare -rn)";
        std::filesystem::create_directory(m_dir / "srv");
        std::filesystem::create_directory(m_dir / "cli");
        std::ofstream(m_dir / "srv/dll.conf") << "test\n";
        std::ofstream(m_dir / "srv/test.conf") << "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
                                               << "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n";
        std::ofstream(m_dir / "srv/saned.conf") << "localhost\n127.0.0.1\n";
        std::ofstream(m_dir / "cli/dll.conf") << "net\n";
        std::ofstream(m_dir / "cli/net.conf") << "connect_timeout = 5\nlocalhost\n";
        std::ofstream(m_dir / "script.sh") << SCRIPT;
    }

    // Runs the scan through saned in a fresh namespace; its status.
    int scan(const ScanRunDir& d, const std::string& options, bool kill_saned)
    {
        save_whole_bed_at_4(d);
        const std::string command = "SRV=" + shell_quote(m_dir / "srv") + " CLI=" + shell_quote(m_dir / "cli") +
                                    " RUN=" + shell_quote(d.path()) + " VANTU=" + shell_quote(VANTU_BINARY) +
                                    " OPTIONS=" + shell_quote(options) + " KILL=" + (kill_saned ? "yes" : "no") +
                                    // The net backend gives nothing once its server is gone: the time-out tells.
                                    " SCANNER_OPTIONS=" + (kill_saned ? ",timeout=2" : "") +
                                    " PATH=\"/usr/sbin:$PATH\" timeout -s KILL 60 unshare -rn sh " +
                                    shell_quote(m_dir / "script.sh");
        const int script = run_command(command).status;
        EXPECT_EQ(script, 0) << "the namespace's script failed";
        const std::string status = file_bytes(d.path() + "/status");
        return status.empty() ? -1 : std::stoi(status);
    }

    TempDir m_dir; // the configurations of saned and of the program's SANE
};

TEST_F(SaneNet, AScanThroughSanedIsTheLocalScan)
{
    ScanRunDir d;
    ASSERT_EQ(scan(d, "test-picture=Color pattern", false), 0) << file_bytes(d.path() + "/err");
    SaneConfig local(1);
    const auto here = whole_bed_scan(local, "sane:test:0", "test-picture=Color pattern");
    const auto there = jx100::load_bed_picture(d.path() + "/out/scan.BMP");
    ASSERT_TRUE(there.has_value());
    EXPECT_TRUE(there->rgb == here.rgb);
}

TEST_F(SaneNet, SanedKilledInMidScanIsAScannerThatStopsAnswering)
{
    ScanRunDir d;
    const int status = scan(d, "test-picture=Grid;read-delay=yes;read-delay-duration=200000", true);
    const std::string err = file_bytes(d.path() + "/err");
    EXPECT_EQ(status, 255) << err;
    EXPECT_NE(err.find("[Vantu]: スキャナが応答しません.\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("vantu: SANE: no data from the scanner for 2 seconds\n"), std::string::npos) << err;
    EXPECT_TRUE(d.outputs().empty()) << ScanRunDir::describe(d.outputs());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

} // namespace
} // namespace vantu::testing
