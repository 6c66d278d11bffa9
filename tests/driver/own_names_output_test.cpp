// An output named like one of the files a run keeps in a temporary directory
// (a bank, the lock, the saved settings, the preview picture) is refused
// before anything is scanned: writing the picture there would destroy that
// file, and a later run would take the picture for it.
#include <gtest/gtest.h>

#include <string>

#include "common/headless_scan.h"

using namespace vantu::testing;

TEST(OwnNamesAsOutput, AreRefusedInATemporaryDirectoryBeforeAnyScan)
{
    for (const char* name : {"~VNTUNDO.TMP", "~VNTIMAG.frm", "~VNTLOCK.TMP", "~VNT000).TMP"}) {
        SCOPED_TRACE(name);
        ScanRunDir d;
        const std::string output = d.tmp() + "/" + name;
        ProgramResult r = run_program(d.run({"-sb", "-ps-", output}, "RET"));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("画像ファイルのパス名が無効です."), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("走査します."), std::string::npos) << "scanned first";
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
        // The same name elsewhere is an ordinary output name.
        ProgramResult elsewhere = run_program(d.run({"-sb", "-ps-", d / (std::string("out/") + name)}, "RET"));
        EXPECT_EQ(elsewhere.status, 0) << elsewhere.err.substr(elsewhere.err.size() > 300 ? elsewhere.err.size() - 300 : 0);
        EXPECT_EQ(d.outputs().count(name), 1u);
    }
}
