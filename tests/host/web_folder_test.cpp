// pack --web-folder: the lists a web folder serves to the installer, and the
// SHA-256 the installer and the packer share.
#include "host_support.h"

#include <sys/stat.h>
#include <utime.h>

#include "download_list.h"
#include "sha256.h"
#include "web_folder.h"

namespace {

using host_test::RunPack;
using host_test::TempDir;
namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    const archive_format::Bytes bytes = host_test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Creates missing parent folders first, so callers can pass nested paths such as help/intro.htm or
// sub/nul.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    host_test::WriteBytes(path, host_test::ToBytes(text));
}

// "abc" fits in one 64-byte block with its padding. The 56-byte message does not, since the
// padding needs at least 9 more bytes, so it takes a second block.
TEST(Sha256, KnownDigestsInOneBlockOrMany) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(Sha256Hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    TSha256 pieces;  // uneven pieces across block borders
    // The steps run 1, 4, 13, 40, 121, 364, 96 and so on. The added 1 keeps them between 1 and
    // 997, so the loop always advances, and substr shortens the last piece to what is left.
    for (std::size_t at = 0, step = 1; at < million.size(); at += step, step = step * 3 % 997 + 1)
        pieces.Add(std::string_view(million).substr(at, step));
    EXPECT_EQ(pieces.HexDigest(), Sha256Hex(million));
    EXPECT_TRUE(IsSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // The same digest with its last digit missing, 63 instead of 64.
    EXPECT_FALSE(IsSha256Hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a"));
}

// The lists name every file with its local DOS time and size, the digests
// are those sha256sum finds, and the printed URLSha is the digest list's own.
TEST(WebFolder, ListsEveryFileAndPrintsTheDigestOfTheDigests) {
    TempDir tmp;
    const fs::path web = tmp / "web";
    Write(web / "app.exe", "MZ app");
    Write(web / "help" / "intro.htm", "<p>Hilfe</p>");
    // A list left from an earlier run: it must be replaced and must not appear as an entry in the
    // new one, which is why two lines are expected below.
    Write(web / "tocopy.txt", "old list");
    const std::int64_t mtime = 1700000000;  // 2023-11-14
    // A fixed time makes the first line of the list predictable as a whole. The other file keeps
    // the time of its creation, so only its name and size are checked.
    const utimbuf times{time_t(mtime), time_t(mtime)};
    ASSERT_EQ(utime((web / "app.exe").c_str(), &times), 0);

    const host_test::RunResult run = RunPack(tmp, "--web-folder '" + web.string() + "'");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::string list = Read(web / "tocopy.txt"), digests = Read(web / "tocopy.sha256");
    const std::vector<std::string> lines = DownloadListLines(list);
    ASSERT_EQ(lines.size(), 2u) << list;
    // The expected time comes from the same conversion and not from a literal, because local time
    // depends on the machine's zone. 6 is the length of "MZ app".
    EXPECT_EQ(lines[0], std::to_string(DosTimeOfUnixTime(mtime)) + ",6,app.exe");
    TDownloadListEntry entry;
    ASSERT_TRUE(ParseDownloadListLine(lines[1], entry));
    EXPECT_EQ(entry.Name, "help/intro.htm");
    EXPECT_EQ(entry.Size, 12);
    EXPECT_EQ(list.find('\n'), list.find("\r\n") + 1) << "CR LF line ends";

    const auto parsed = ParseDigestList(digests);
    // The two files and tocopy.txt; the digest list has no entry for itself. Its own digest is
    // printed instead, so that one value covers the list and, through it, the files.
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.at("tocopy.txt"), Sha256Hex(list));
    EXPECT_EQ(parsed.at("app.exe"), Sha256Hex("MZ app"));
    EXPECT_EQ(parsed.at("help/intro.htm"), Sha256Hex("<p>Hilfe</p>"));
    EXPECT_NE(run.Out.find("\nURLSha1=" + Sha256Hex(digests) + "\n"), std::string::npos) << run.Out;
    // The names in the list are relative to the web folder, so sha256sum has to run inside it.
    const std::string check = "cd '" + web.string() + "' && sha256sum --quiet -c tocopy.sha256 >/dev/null 2>&1";
    // The cross-check is skipped on machines without sha256sum.
    if (std::system("command -v sha256sum >/dev/null") == 0) {
        EXPECT_EQ(std::system(check.c_str()), 0);
    }

    // 1 << 21 | 1 << 16 is 1980-01-01, the earliest the form holds.
    EXPECT_EQ(DosTimeOfUnixTime(0), 1 << 21 | 1 << 16);
}

TEST(WebFolder, NameTheInstallerRefusesWritesNothing) {
    // Device names, with an extension or in a subfolder, a colon and a trailing dot: names the
    // host can create but the installer turns down.
    for (const char* name : {"com1.txt", "sub/nul", "a:b", "trailing."}) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const fs::path web = tmp / "web";
        // A good file beside the bad one shows that a single refused name stops both lists, not
        // just its own entry.
        Write(web / "ok.txt", "ok");
        Write(web / name, "x");
        const host_test::RunResult run = RunPack(tmp, "--web-folder '" + web.string() + "'");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find("installer refuses"), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(web / "tocopy.txt"));
        EXPECT_FALSE(fs::exists(web / "tocopy.sha256"));
    }
    TempDir tmp;
    // A missing argument gives 2, a folder that does not exist gives 1.
    EXPECT_EQ(RunPack(tmp, "--web-folder").ExitCode, 2);
    EXPECT_EQ(RunPack(tmp, "--web-folder '" + (tmp / "none").string() + "'").ExitCode, 1);
}

}  // namespace
