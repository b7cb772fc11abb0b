// Unpack's check of a whole installer, read through the archive file in parts
// on job threads: an installer as Pack.exe wrote it passes, one byte changed
// in any part is found, and a file that cannot be opened is left to the reader.
#include "installer_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "noise.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "temp_folder.h"

namespace {

namespace af = archive_format;

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

TEST(InstallerCheckTest, ALargeInstallerIsCheckedInPartsAndAnyChangedByteIsFound) {
    TempFolder source, work;
    source.WriteFile("Setup.exe", "stand-in");
    source.WriteFile("gross.bin", Noise(12 << 20, 7));  // over the size read in parts
    std::string log;
    const std::string installer = work / "Setup-Gross.exe";
    std::string folder = source.Path();
    folder.pop_back();
    ASSERT_EQ(RunPack("\"" + folder + "\" -o \"" + installer + "\" --stub \"" + ExeDir() + "Unpack.exe\"",
                      work / "pack.log", log),
              0)
        << log;
    {
        TInstallerCheck check(installer, af::ArchiveForm::Appended);
        EXPECT_EQ(check.Result().Outcome, af::IntegrityOutcome::Intact) << check.Result().Finding;
    }
    const std::string intact = ReadWhole(installer);
    // One byte in each quarter, the last one in the trailer.
    for (const std::size_t at : {intact.size() / 8, intact.size() * 3 / 8, intact.size() * 5 / 8, intact.size() - 2}) {
        SCOPED_TRACE(at);
        std::string damaged = intact;
        damaged[at] = char(damaged[at] ^ 4);
        Write(work / "damaged.exe", damaged);
        TInstallerCheck check(work / "damaged.exe", af::ArchiveForm::Appended);
        EXPECT_EQ(check.Result().Outcome, af::IntegrityOutcome::Damaged);
    }
    EXPECT_EQ(TInstallerCheck(work / "missing.exe", af::ArchiveForm::Appended).Result().Outcome,
              af::IntegrityOutcome::NoArchive);
}

}  // namespace
