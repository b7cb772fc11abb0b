// The integrity record: a packed installer damaged one byte at a time in every
// part, or cut short, is refused by the check Unpack makes before it extracts,
// and `pack --verify` says the same; signing leaves an intact one intact.
#include "packer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "host_support.h"
#include "integrity_record.h"

namespace {

namespace af = archive_format;
namespace fs = std::filesystem;
using af::Bytes;
using host_test::ReadBytes;
using host_test::RunPack;
using host_test::SampleData;
using host_test::TempDir;
using host_test::ToBytes;
using host_test::WriteBytes;

void PutU32(Bytes& file, std::size_t at, std::uint32_t value) {
    Bytes bytes;
    af::AppendU32(bytes, value);
    std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
}

// The PE image's offsets that the stub below uses.
constexpr std::size_t PeHeader = 0x80;
constexpr std::size_t OptionalHeader = PeHeader + 24;
constexpr std::size_t ChecksumField = OptionalHeader + 64;
constexpr std::size_t CertificateEntry = OptionalHeader + 96 + 4 * 8;
constexpr std::size_t SectionStart = 0x400;
constexpr std::size_t StubSize = 0x3000;

// A stripped PE32 program as the linker writes Unpack.exe: headers, one
// section that ends the file.
Bytes PeStub() {
    Bytes file = SampleData(StubSize, 9);
    std::fill(file.begin(), file.begin() + SectionStart, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutU32(file, 0x3C, PeHeader);
    PutU32(file, PeHeader, 0x00004550);
    file[PeHeader + 6] = 1;     // NumberOfSections
    file[PeHeader + 20] = 224;  // SizeOfOptionalHeader: PE32 with 16 directories
    file[OptionalHeader] = 0x0B;
    file[OptionalHeader + 1] = 0x01;
    PutU32(file, OptionalHeader + 92, 16);
    const std::size_t section = OptionalHeader + 224;
    PutU32(file, section + 16, StubSize - SectionStart);  // SizeOfRawData
    PutU32(file, section + 20, SectionStart);             // PointerToRawData
    return file;
}

// What signing does to an installer: the checksum and the certificate entry
// set, the file padded to eight bytes and the table appended.
Bytes Signed(Bytes file, std::size_t tableSize = 5000) {
    PutU32(file, ChecksumField, 0x5A5A1234);
    file.resize((file.size() + 7) / 8 * 8, 0);
    PutU32(file, CertificateEntry, std::uint32_t(file.size()));
    PutU32(file, CertificateEntry + 4, std::uint32_t(tableSize));
    const Bytes table = SampleData(tableSize, 77);
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

af::IntegrityReport Check(const Bytes& file, af::ArchiveForm form = af::ArchiveForm::Appended) {
    af::MemorySource source(file);
    return af::CheckIntegrity(source, form);
}

class IntegrityRecordTest : public ::testing::Test {
protected:
    // A sample installer: a file over two blocks, small files, one placeholder.
    void SetUp() override {
        WriteBytes(tmp_ / "src/Setup.exe", SampleData(3000, 1));
        WriteBytes(tmp_ / "src/install.ins", ToBytes("[Project]\r\nName=Demo\r\n"));
        WriteBytes(tmp_ / "src/readme.txt", ToBytes("readme"));
        WriteBytes(tmp_ / "src/Daten/gross.bin", SampleData(9000, 2));
        WriteBytes(tmp_ / "src/Daten/fehlt.dat", SampleData(100, 3));
        WriteBytes(tmp_ / "Unpack.exe", PeStub());
    }

    fs::path Pack(bool separate) {
        PackOptions o;
        o.Source = tmp_ / "src";
        o.Output = tmp_ / (separate ? "data.pak" : "Setup-Demo.exe");
        if (!separate) o.Stub = tmp_ / "Unpack.exe";
        o.Separate = separate;
        o.BlockSize = 4096;
        o.PlaceholderPatterns = {"fehlt.dat"};
        ::Pack(o);
        return o.Output;
    }

    // pack --verify's exit code for the bytes.
    int Verify(const Bytes& file) {
        WriteBytes(tmp_ / "probe.exe", file);
        return RunPack(tmp_, "--verify '" + (tmp_ / "probe.exe").string() + "'").ExitCode;
    }

    TempDir tmp_;
};

// One damaged byte or a cut, by where it lies.
struct Damage {
    std::string What;
    std::size_t At;  // the byte changed, or the length cut to
    bool Cut = false;
};

// Every part of the file: each field of every directory record (its first
// and its last byte), the header, each block's prefix and data, the trailer,
// the record, the mark and the stub image; cuts at several points.
std::vector<Damage> EveryPart(const host_test::OpenedArchive& a, bool appended) {
    std::vector<Damage> cases;
    const std::size_t d = std::size_t(a.Location.DirStart);
    const auto field = [&](const std::string& what, std::size_t at, std::size_t size) {
        cases.push_back({what + " (first byte)", at});
        if (size > 1) cases.push_back({what + " (last byte)", at + size - 1});
    };
    field("DirLen", d, 4);
    field("Count", d + 4, 4);
    field("BlockSize", d + 8, 4);
    std::size_t record = d + af::DirHeaderSize;
    for (const af::PackedEntry& e : a.Dir.Entries) {
        field(e.Name + ": NameLength", record, 8);
        field(e.Name + ": Offset", record + 8, 8);
        field(e.Name + ": Size", record + 16, 8);
        field(e.Name + ": StoredSize", record + 24, 8);
        field(e.Name + ": FileTime", record + 32, 8);
        field(e.Name + ": Name", record + 40, e.Name.size());
        record += af::RecordFixedSize + e.Name.size();
        if (e.IsPlaceholder()) continue;
        af::BlockCursor cursor;
        for (int block = 1; !cursor.Finished(); ++block) {
            const std::size_t at = d + std::size_t(e.Offset + std::uint64_t(cursor.Offset));
            const std::uint32_t length = af::ReadU32(a.File.data() + at);
            const std::string name = e.Name + ": block " + std::to_string(block);
            field(name + " prefix", at, 4);
            cases.push_back({name + " zlib header", at + 4});
            cases.push_back({name + " data", at + 4 + length / 2});
            cases.push_back({name + " Adler-32", at + 4 + length - 1});
            af::AdvanceCursor(cursor, length, e.StoredSize);
        }
    }
    field("record: magic", record, af::IntegrityMagicSize);
    field("record: CoveredEnd", record + 8, 8);
    field("record: Crc", record + af::IntegrityCrcField, 4);
    const std::size_t end = a.File.size();
    if (appended) {
        field("trailer: offset", end - 8, 4);
        field("trailer: mark", end - 4, 4);
        field("archive mark", d - 4, 4);
        cases.push_back({"stub: MZ", 0});
        cases.push_back({"stub: e_lfanew", 0x3C});
        cases.push_back({"stub: PE signature", PeHeader});
        cases.push_back({"stub: section count", PeHeader + 6});
        cases.push_back({"stub: entry point", OptionalHeader + 16});
        cases.push_back({"stub: section data", SectionStart + 100});
        cases.push_back({"stub: last byte", StubSize - 1});
        // Cut to the stub's own size, it is the bare program: no archive.
        for (std::size_t cut : {std::size_t(1000), StubSize - 1, StubSize + 2, d + 6})
            cases.push_back({"cut to " + std::to_string(cut), cut, true});
    }
    for (std::size_t cut : {record + 4, (record + end) / 2, end - 8, end - 1})
        cases.push_back({"cut to " + std::to_string(cut), cut, true});
    return cases;
}

TEST_F(IntegrityRecordTest, EveryDamagedOrCutByteIsRefusedByUnpacksCheckAndByVerify) {
    for (const bool appended : {true, false}) {
        SCOPED_TRACE(appended ? "installer" : "separate archive");
        const fs::path path = Pack(!appended);
        const auto a = host_test::OpenArchive(path, !appended);
        const af::ArchiveForm form = appended ? af::ArchiveForm::Appended : af::ArchiveForm::Separate;
        ASSERT_EQ(Check(a.File, form).Outcome, af::IntegrityOutcome::Intact);
        EXPECT_EQ(Verify(a.File), 0);
        if (appended) {
            EXPECT_EQ(Check(Bytes(a.File.begin(), a.File.begin() + StubSize)).Outcome, af::IntegrityOutcome::NoArchive);
        }

        const std::vector<Damage> cases = EveryPart(a, appended);
        for (const Damage& c : cases) {
            SCOPED_TRACE(c.What);
            Bytes file = a.File;
            if (c.Cut)
                file.resize(c.At);
            else
                file[c.At] ^= 0x5A;
            const af::IntegrityReport report = Check(file, form);
            EXPECT_EQ(report.Outcome, af::IntegrityOutcome::Damaged) << report.Finding;
            EXPECT_EQ(Verify(file), 1);
        }
    }
}

TEST_F(IntegrityRecordTest, SigningKeepsTheRecordValidAndDamageInsideTheSignedPartIsFound) {
    const Bytes file = ReadBytes(Pack(false));
    const Bytes signedFile = Signed(file);
    const af::IntegrityReport report = Check(signedFile);
    EXPECT_EQ(report.Outcome, af::IntegrityOutcome::Intact) << report.Finding;
    EXPECT_TRUE(report.Signed);
    EXPECT_EQ(report.CoveredEnd, std::int64_t(file.size()));
    EXPECT_EQ(Verify(signedFile), 0);
    // Signed again with a larger table, as a second signature does.
    EXPECT_EQ(Check(Signed(file, 12000)).Outcome, af::IntegrityOutcome::Intact);

    struct Case {
        const char* what;
        std::size_t at;
        bool cut = false;
    } cases[] = {
        {"stub section", SectionStart + 7},
        {"directory", StubSize + 30},
        {"data", file.size() / 2 + StubSize / 2},
        {"trailer", file.size() - 3},
        {"signature cut short", signedFile.size() - 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = signedFile;
        if (c.cut)
            damaged.resize(c.at);
        else
            damaged[c.at] ^= 1;
        EXPECT_EQ(Check(damaged).Outcome, af::IntegrityOutcome::Damaged);
        EXPECT_EQ(Verify(damaged), 1);
    }
}

TEST_F(IntegrityRecordTest, OlderArchivesWithoutARecordAreReadAsBefore) {
    // The same archive as an older packer wrote it: the record taken out of DirLen.
    const Bytes withRecord = ReadBytes(Pack(true));
    const auto a = host_test::OpenArchive(tmp_ / "data.pak", true);
    std::vector<af::PackedEntry> entries = a.Dir.Entries;
    for (af::PackedEntry& e : entries) e.Offset -= af::IntegrityRecordSize;
    Bytes old = af::EncodeDirectory(entries, a.Dir.BlockSize);
    old.insert(old.end(), withRecord.begin() + std::ptrdiff_t(old.size() + af::IntegrityRecordSize), withRecord.end());

    const af::IntegrityReport report = Check(old, af::ArchiveForm::Separate);
    EXPECT_EQ(report.Outcome, af::IntegrityOutcome::NoRecord);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(report.Entries, a.Dir.Entries.size());
    WriteBytes(tmp_ / "old.pak", old);
    const auto result = RunPack(tmp_, "--verify '" + (tmp_ / "old.pak").string() + "'");
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_NE(result.Out.find("result: not checked"), std::string::npos) << result.Out;
    EXPECT_NE(result.Err.find("no integrity record"), std::string::npos) << result.Err;

    // A reader that knows no record decodes the same entries from the new archive.
    const auto decoded = af::DecodeDirectoryAt(withRecord, 0, std::int64_t(withRecord.size()));
    ASSERT_TRUE(decoded.Ok());
    EXPECT_EQ(decoded.Dir.Entries, a.Dir.Entries);
}

TEST_F(IntegrityRecordTest, VerifyPrintsWhatItChecked) {
    const fs::path installer = Pack(false);
    const auto intact = RunPack(tmp_, "--verify '" + installer.string() + "'");
    EXPECT_EQ(intact.ExitCode, 0);
    for (const std::string& line : std::vector<std::string>{
             "installer (program with appended archive)", "directory: at 12292, 5 entries",
             "except 4 at " + std::to_string(ChecksumField) + ", 8 at " + std::to_string(CertificateEntry) + ", 4 at",
             "result: intact"})
        EXPECT_NE(intact.Out.find(line), std::string::npos) << line << "\n" << intact.Out;

    const auto bare = RunPack(tmp_, "--verify '" + (tmp_ / "Unpack.exe").string() + "'");
    EXPECT_EQ(bare.ExitCode, 1);
    EXPECT_NE(bare.Out.find("result: no archive"), std::string::npos) << bare.Out;

    Bytes damaged = ReadBytes(installer);
    damaged[StubSize + 100] ^= 1;
    WriteBytes(tmp_ / "damaged.exe", damaged);
    const auto refused = RunPack(tmp_, "--verify '" + (tmp_ / "damaged.exe").string() + "'");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Out.find("result: DAMAGED"), std::string::npos) << refused.Out;
    EXPECT_EQ(RunPack(tmp_, "--verify").ExitCode, 2);
}

TEST_F(IntegrityRecordTest, ASignedStubIsRefused) {
    WriteBytes(tmp_ / "Unpack.exe", Signed(PeStub()));
    PackOptions o;
    o.Source = tmp_ / "src";
    o.Output = tmp_ / "Setup-Demo.exe";
    o.Stub = tmp_ / "Unpack.exe";
    try {
        ::Pack(o);
        ADD_FAILURE() << "packed behind a signed stub";
    } catch (const PackError& e) {
        EXPECT_NE(std::string(e.what()).find("sign the installer after packing"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(o.Output));
}

TEST(IntegrityCrcTest, PartsReadOnThreadsJoinIntoTheCrcOfTheWholeWithoutTheSkippedBytes) {
    // Over the threshold for parts, with skipped ranges inside the first and
    // across the boundary of two parts.
    const Bytes file = SampleData((21 << 20) + 123, 5);
    const std::vector<af::ByteRange> skipped = {{216, 4}, {280, 8}, {(6 << 20) - 2, 4}};
    Bytes kept;
    for (std::size_t i = 0; i < file.size(); ++i) {
        bool skip = false;
        for (const af::ByteRange& r : skipped)
            skip = skip || (std::int64_t(i) >= r.Start && std::int64_t(i) < r.Start + r.Length);
        if (!skip) kept.push_back(file[i]);
    }
    const std::uint32_t expected = std::uint32_t(crc32(crc32(0, nullptr, 0), kept.data(), uInt(kept.size())));
    af::MemorySource source(file);
    int jobsRun = 0;
    const af::RunJobs onThreads = [&](const std::vector<std::function<void()>>& jobs) {
        jobsRun = int(jobs.size());
        std::vector<std::thread> threads;
        for (const auto& job : jobs) threads.emplace_back(job);
        for (std::thread& thread : threads) thread.join();
    };
    EXPECT_EQ(af::CoveredCrc(source, std::int64_t(file.size()), skipped, onThreads), expected);
    EXPECT_EQ(jobsRun, 4);
    EXPECT_EQ(af::CoveredCrc(source, std::int64_t(file.size()), skipped), expected);
    EXPECT_FALSE(af::CoveredCrc(source, std::int64_t(file.size()) + 1, skipped, onThreads)) << "past the end";
}

}  // namespace
