// movani-rec over recordings of generated frames: the pictures it exports
// through the real stack, and how it reports damaged and missing files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LoopbackSession.h"
#include "TempDir.h"
#include "encoders/aspeed_jpeg/SyntheticImage.h"
#include "framegen/Frames.h"
#include "imageio/Png.h"
#include "movani-rec/Export.h"
#include "movani-rec/RecordingScan.h"

using testctl::Bytes;

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 48;
// Must stay below ten: the tests build file names by adding one digit to frame-00000.
constexpr int kFrames = 3;

// Three Yarkon frames; the file and where each record starts.
struct Recording {
    Bytes bytes;
    // Offsets into bytes, one per record, so a test can cut or alter the file at a chosen record.
    std::vector<size_t> starts;
};

Recording MakeRecording() {
    Recording r;
    // Seeds start at 1 and records at 0, so record i shows the picture of seed i + 1.
    for (uint32_t seed = 1; seed <= kFrames; ++seed) {
        Bytes payload = *framegen::EncodePayload("yarkon", kWidth, kHeight, seed);
        Bytes m = UpdateMessage(0, 0, kWidth, kHeight, 96, 0, static_cast<uint32_t>(payload.size()), payload);
        // Noted before the record is appended, while the size still equals the offset where it
        // will begin.
        r.starts.push_back(r.bytes.size());
        r.bytes.insert(r.bytes.end(), m.begin(), m.end());
    }
    return r;
}

// Writes only the first keep bytes, which is how the tests make cut files; keep must not exceed
// the size of bytes. A failed ASSERT leaves this helper but not the test that called it.
void WriteFile(const std::string& path, const Bytes& bytes, size_t keep) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, keep, f);
    std::fclose(f);
}

// The generated desktop as the Yarkon decoder shows it: five bits a channel.
std::vector<uint8_t> ExpectedPicture(uint32_t seed) {
    std::vector<uint8_t> rgb = aspeed_jpeg_enc::SyntheticDesktop(kWidth, kHeight, seed);
    // Clears the low three bits, so 0x99 becomes 0x98. The generated picture has to lose the same
    // bits as the decoded one before the two can be compared exactly.
    for (uint8_t& c : rgb) c &= 0xF8;
    return rgb;
}

rec::ExportResult Export(const std::string& file, const std::string& dir) {
    FILE* f = std::fopen(file.c_str(), "rb");
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(f, nullptr);
    rec::ExportOptions options;
    options.dir = dir;
    rec::ExportResult result = rec::ExportRecording(f, options);
    std::fclose(f);
    return result;
}

void ExpectPicture(const std::string& png, uint32_t seed) {
    imageio::RgbImage image;
    std::string error;
    ASSERT_TRUE(imageio::ReadPng(png, image, &error)) << error;
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    // Compared inside EXPECT_TRUE so that a mismatch prints the file and frame, not thousands of
    // bytes.
    EXPECT_TRUE(image.rgb == ExpectedPicture(seed)) << png << " shows frame " << seed;
}

TEST(MovaniRecExport, EveryFrameAsTheEncoderDrewIt) {
    TempDir dir;
    Recording r = MakeRecording();
    WriteFile(dir.file("whole.rec"), r.bytes, r.bytes.size());
    rec::ExportResult result = Export(dir.file("whole.rec"), dir.file("out"));
    EXPECT_TRUE(result.complete) << result.error;
    EXPECT_EQ(result.frames, 3u);
    EXPECT_EQ(result.written, 3u);
    // File numbers count from 0 and seeds from 1: frame-000000.png must show seed 1.
    for (uint32_t i = 0; i < kFrames; ++i) ExpectPicture(dir.file("out/frame-00000" + std::to_string(i) + ".png"), i + 1);
}

struct DamageCase {
    const char* name;
    int record;        // the record the file stops in
    size_t into;       // bytes of it kept
    const char* problem;
};

// The file ends at the start of the named record plus the bytes kept. Forty bytes into record 2
// are its 24-byte header and 16 bytes of payload, while 10 bytes into record 1 do not even
// complete the header.
const DamageCase kDamage[] = {
    {"InsidePayload", 2, 40, "inside the payload of record 2"},
    {"InsideHeader", 1, 10, "10 bytes into the 24-byte header of record 1"},
};

class MovaniRecDamaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MovaniRecDamaged, CompleteRecordsAreExportedAndTheDamageNamed) {
    const DamageCase& c = GetParam();
    TempDir dir;
    Recording r = MakeRecording();
    WriteFile(dir.file("cut.rec"), r.bytes, r.starts[static_cast<size_t>(c.record)] + c.into);
    rec::ExportResult result = Export(dir.file("cut.rec"), dir.file("out"));
    EXPECT_FALSE(result.complete);
    EXPECT_NE(result.error.find(c.problem), std::string::npos) << result.error;
    // Records before the damaged one are whole, so its index is also the number of pictures: a cut
    // in record 2 leaves records 0 and 1.
    EXPECT_EQ(result.written, static_cast<size_t>(c.record));
    for (int i = 0; i < c.record; ++i) ExpectPicture(dir.file("out/frame-00000" + std::to_string(i) + ".png"), i + 1);
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MovaniRecDamaged, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MovaniRecScan, ARecordThatIsNoUpdateStopsTheScan) {
    TempDir dir;
    Recording r = MakeRecording();
    // Overwrites the first byte of record 1, the message type, which is 0 for an RFB framebuffer
    // update. Record 0 stays intact, hence the single record expected from the scan.
    r.bytes[r.starts[1]] = 4;
    WriteFile(dir.file("odd.rec"), r.bytes, r.bytes.size());
    FILE* f = std::fopen(dir.file("odd.rec").c_str(), "rb");
    rec::Scan scan = rec::ScanRecording(f);
    std::fclose(f);
    EXPECT_TRUE(scan.damaged);
    EXPECT_EQ(scan.records.size(), 1u);
    EXPECT_NE(scan.problem.find("starts with byte 4"), std::string::npos) << scan.problem;
}

// Runs the real binary; its output (both streams) goes to `output`.
int RunTool(const std::string& args, const TempDir& dir, std::string* output = nullptr) {
    // Each run overwrites the same file, so the text has to be read before the next run.
    std::string out = dir.file("run.out");
    std::string command = std::string("\"") + MOVANI_REC_BINARY + "\" " + args + " >\"" + out + "\" 2>&1";
    // On POSIX systems this is a wait status and not the plain exit code, so callers only compare
    // it with zero.
    int rc = std::system(command.c_str());
    if (output != nullptr) {
        // Cleared first, so that text from an earlier run cannot satisfy a later check.
        output->clear();
        if (FILE* f = std::fopen(out.c_str(), "rb")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) output->push_back(static_cast<char>(ch));
            std::fclose(f);
        }
    }
    return rc;
}

TEST(MovaniRecBinary, ExitsNonZeroWithAClearMessageForDamagedAndMissingFiles) {
    TempDir dir;
    Recording r = MakeRecording();
    WriteFile(dir.file("whole.rec"), r.bytes, r.bytes.size());
    // One byte short is enough to damage the last record, while the first two stay complete.
    WriteFile(dir.file("cut.rec"), r.bytes, r.bytes.size() - 1);
    // The command goes through a shell, so the quotes keep a path with spaces in one piece.
    auto quoted = [&](const std::string& name) { return "\"" + dir.file(name) + "\""; };
    std::string out;
    EXPECT_EQ(RunTool("info " + quoted("whole.rec"), dir, &out), 0) << out;
    EXPECT_NE(out.find("3 complete records"), std::string::npos) << out;
    EXPECT_EQ(RunTool("export " + quoted("whole.rec") + " " + quoted("last") + " --last", dir, &out), 0) << out;
    // The picture keeps its number from the recording: the last of three is frame 2, drawn from
    // seed 3.
    ExpectPicture(dir.file("last/frame-000002.png"), 3);
    EXPECT_NE(RunTool("info " + quoted("cut.rec"), dir, &out), 0);
    EXPECT_NE(out.find("damaged: the file ends inside the payload of record 2"), std::string::npos) << out;
    EXPECT_NE(RunTool("export " + quoted("cut.rec") + " " + quoted("cut"), dir, &out), 0);
    // The export fails as a whole but still writes the pictures of the two complete records.
    EXPECT_NE(out.find("2 pictures written"), std::string::npos) << out;
    EXPECT_NE(RunTool("info " + quoted("missing.rec"), dir, &out), 0);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
    // The recording is intact here, so the failure comes from the option: a step of 0 is answered
    // with the usage text.
    EXPECT_NE(RunTool("export " + quoted("whole.rec") + " " + quoted("x") + " --every 0", dir, &out), 0);
    EXPECT_NE(out.find("usage"), std::string::npos) << out;
}

}  // namespace
