// The zip reader of the spreadsheet formats on archives that python3's zipfile and Info-ZIP's zip
// write at test time (tests/fixtures/zip/make_archives.py), whole and damaged by hand.
#include "input/zip_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "util/error.h"

namespace vexlode {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::TempFolder;

// The parts every archive of the script holds, as the script makes them.
const std::map<std::string, std::string>& ExpectedParts() {
  // The map is built on the first call and kept for the whole run. The big part holds the squares
  // of 0 to 59999, each followed by a comma except those of every tenth index, which end a line.
  // It begins "0\n1,4,9,16,25,36,49,64,81,100\n121,", and at several hundred kilobytes it is far
  // larger than one 65536-byte read.
  static const auto* parts = [] {
    std::string big;
    for (int64_t i = 0; i < 60000; ++i) big += std::to_string(i * i) + (i % 10 == 0 ? '\n' : ',');
    return new std::map<std::string, std::string>{
        {"a.txt", "first part\n"}, {"empty", ""}, {"dir/b.xml", big}};
  }();
  return *parts;
}

// Unpacks every part of `archive`, `buffer_size` bytes a call.
std::map<std::string, std::string> ReadAll(ZipArchive& archive, size_t buffer_size) {
  std::map<std::string, std::string> parts;
  std::vector<char> buffer(buffer_size);
  for (const ZipArchive::Entry& entry : archive.entries()) {
    // Each part is opened and read to the end before the next is opened, so a Read that returns 0
    // ends only that part.
    std::unique_ptr<ZipArchive::Part> part = archive.Open(entry);
    // operator[] creates the entry before any byte is read. A part of no bytes, such as "empty",
    // therefore still appears with an empty value, and the map can equal ExpectedParts.
    std::string& content = parts[std::string(entry.name)];
    while (size_t n = part->Read(buffer.data(), buffer.size())) content.append(buffer.data(), n);
  }
  return parts;
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  // gtest calls this once per test suite, so ZipArchiveTest, ZipProducerTest and ZipDamageTest
  // each make their own folder and run the script again. The static pointer shares that folder
  // with the suite's tests until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    const std::string command = "/usr/bin/python3 '" + std::string(VEXLODE_FIXTURES) +
                                "/zip/make_archives.py' '" + folder_->path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // Path and Bytes go through folder_, so they work only between the suite's setup and teardown.
  static std::string Path(const std::string& name) { return *folder_ / name; }
  static std::string Bytes(const std::string& name) { return TempFolder::Read(Path(name)); }

  // The message that opening the archive `bytes` and unpacking all its parts throws, read from
  // memory and from a file (both must fail the same way).
  static std::string Failure(const std::string& bytes) {
    std::string messages[2];
    // Pass 0 reads from a string_view over `bytes`, and pass 1 from a copy written to damaged.zip,
    // which each call overwrites. "(no failure)" records an archive that unpacks without throwing,
    // so the caller's StartsWith check then fails.
    for (int from_file = 0; from_file < 2; ++from_file) {
      try {
        std::unique_ptr<ZipArchive> archive =
            from_file ? std::make_unique<ZipArchive>(folder_->Write("damaged.zip", bytes))
                      : std::make_unique<ZipArchive>(std::string_view(bytes));
        ReadAll(*archive, 65536);
        messages[from_file] = "(no failure)";
      } catch (const VexlodeError& error) {
        messages[from_file] = error.what();
      }
    }
    // A difference between the two readings is reported here; the caller sees only the message
    // from memory.
    EXPECT_EQ(messages[0], messages[1]);
    return messages[0];
  }

  static TempFolder* folder_;
};

TempFolder* ZipArchiveTest::folder_ = nullptr;

class ZipProducerTest : public ZipArchiveTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ZipProducerTest, EveryPartUnpacksAsWritten) {
  const std::string path = Path(GetParam() + ".zip");
  ZipArchive from_file(path);
  EXPECT_EQ(ReadAll(from_file, 65536), ExpectedParts());
  const std::string bytes = Bytes(GetParam() + ".zip");
  ZipArchive in_memory{std::string_view(bytes)};
  // Odd small buffers: an output buffer ends anywhere in the packed stream.
  EXPECT_EQ(ReadAll(in_memory, 4093), ExpectedParts());
  // Find matches the whole name exactly, case included: another case or a prefix gives nullptr.
  // The entry's size is the unpacked length.
  EXPECT_EQ(in_memory.Find("dir/b.xml")->size, ExpectedParts().at("dir/b.xml").size());
  EXPECT_EQ(in_memory.Find("DIR/b.xml"), nullptr);
  EXPECT_EQ(in_memory.Find("dir/b.xm"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Producers, ZipProducerTest,
                         ::testing::Values("python-stored", "python-deflated", "python-comment",
                                           "python-zip64", "python-streamed", "zip-deflated",
                                           "zip-zip64", "zip-streamed"),
                         [](const auto& info) {
                           // gtest allows only letters, digits and underscores in parameter names,
                           // so each '-' becomes '_'.
                           std::string name = info.param;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(ZipArchiveTest, RefusesEncryptedPartsAndOtherMethodsNamingThem) {
  // Opening the archive and finding the entry succeed; only Open throws. The bzip2 message is
  // checked as a prefix only.
  ZipArchive encrypted(Path("zip-encrypted.zip"));
  EXPECT_THAT(
      [&] { encrypted.Open(*encrypted.Find("a.txt")); },
      ::testing::ThrowsMessage<VexlodeError>(::testing::StrEq("the part a.txt is encrypted")));
  ZipArchive bzip2(Path("python-bzip2.zip"));
  EXPECT_THAT([&] { bzip2.Open(*bzip2.Find("dir/b.xml")); },
              ::testing::ThrowsMessage<VexlodeError>(
                  StartsWith("the part dir/b.xml is packed with bzip2 (method 12)")));
}

// Where in `bytes` the central directory entry of `name` starts.
size_t CentralEntry(const std::string& bytes, const std::string& name) {
  // A central directory entry has 46 fixed bytes before its name. The fields used below are at 16
  // (CRC-32), 20 (packed size), 24 (unpacked size) and 42 (local header offset), all
  // little-endian.
  const size_t at = bytes.rfind(name);  // the central directory comes after the local headers
  return at - 46;
}

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // For example, the bytes 01 02 03 04 at `at` give 0x04030201. Put32 writes the same order back,
  // lowest byte first.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct DamageCase {
  const char* name;
  const char* archive;
  std::function<void(std::string&)> damage;
  const char* message;
};

class ZipDamageTest : public ZipArchiveTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(ZipDamageTest, IsRefusedWithItsReason) {
  std::string bytes = Bytes(std::string(GetParam().archive) + ".zip");
  // The cases write at fixed distances from either end and at the middle, and these land on the
  // fields they aim at only in an archive of some size.
  ASSERT_GT(bytes.size(), 1000u);
  GetParam().damage(bytes);
  EXPECT_THAT(Failure(bytes), StartsWith(GetParam().message));
}

// Only the text up to the opening parenthesis is compared; the detail inside it is not checked.
const char kTruncated[] = "the zip archive is damaged or truncated (";
const char kPartDamaged[] = "the part dir/b.xml is damaged (";

std::function<void(std::string&)> CutTo(double fraction) {
  return [fraction](std::string& bytes) {
    // The new size is truncated toward zero: 0.1 of a 5000-byte archive keeps 500 bytes.
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
  };
}

// The first two cases flip a bit of the CRC: byte 16 is its lowest byte and byte 19 its highest.
// NotAnArchive leaves 21 bytes, one fewer than the 22-byte end record. DirectoryPastTheEnd writes
// at size - 6, which is the directory offset 16 bytes into an end record that has no comment.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipDamageTest,
    ::testing::Values(
        DamageCase{"CrcFlipped", "python-deflated",
                   [](std::string& b) { b[CentralEntry(b, "dir/b.xml") + 16] ^= 1; }, kPartDamaged},
        DamageCase{"StoredCrcFlipped", "python-stored",
                   [](std::string& b) { b[CentralEntry(b, "dir/b.xml") + 19] ^= 0x40; },
                   kPartDamaged},
        DamageCase{"SizeOneMore", "python-deflated",
                   [](std::string& b) {
                     const size_t at = CentralEntry(b, "dir/b.xml") + 24;
                     Put32(b, at,
                           static_cast<uint32_t>(ExpectedParts().at("dir/b.xml").size() + 1));
                   },
                   kPartDamaged},
        DamageCase{"SizeOneLess", "python-streamed",
                   [](std::string& b) {
                     const size_t at = CentralEntry(b, "dir/b.xml") + 24;
                     Put32(b, at,
                           static_cast<uint32_t>(ExpectedParts().at("dir/b.xml").size() - 1));
                   },
                   kPartDamaged},
        DamageCase{"PackedDataGarbled", "python-deflated",
                   [](std::string& b) {
                     // This writes 0, 37, 74 and so on, wrapping as char, over 64 bytes at the
                     // middle of the archive, and the failure is expected to name dir/b.xml.
                     for (size_t i = 0; i < 64; ++i)
                       b[b.size() / 2 + i] = static_cast<char>(i * 37);
                   },
                   kPartDamaged},
        DamageCase{"PackedSizeShort", "python-deflated",
                   [](std::string& b) {
                     // A packed size 300 bytes short ends the packed data before the deflate
                     // stream ends.
                     const size_t at = CentralEntry(b, "dir/b.xml") + 20;
                     Put32(b, at, Get32(b, at) - 300);
                   },
                   kPartDamaged},
        DamageCase{"CutAtATenth", "python-deflated", CutTo(0.1), kTruncated},
        DamageCase{"CutInHalf", "python-zip64", CutTo(0.5), kTruncated},
        DamageCase{"CutInTheDirectory", "python-deflated",
                   [](std::string& b) { b.resize(CentralEntry(b, "empty") + 10); }, kTruncated},
        DamageCase{"LastByteCut", "zip-zip64", [](std::string& b) { b.pop_back(); }, kTruncated},
        DamageCase{"CommentCut", "python-comment", [](std::string& b) { b.resize(b.size() - 100); },
                   kTruncated},
        DamageCase{"NotAnArchive", "python-deflated", [](std::string& b) { b.assign(21, 'P'); },
                   kTruncated},
        DamageCase{
            "DirectoryPastTheEnd", "python-deflated",
            [](std::string& b) { Put32(b, b.size() - 6, static_cast<uint32_t>(b.size() + 100)); },
            kTruncated},
        DamageCase{"Zip64DirectoryPastTheEnd", "python-zip64",
                   [](std::string& b) {
                     // The 8-byte field at 48 of the Zip64 end record is the central directory
                     // offset. Only its low four bytes are rewritten, to the file's size.
                     const size_t record = b.rfind(std::string("PK\x06\x06", 4));
                     Put32(b, record + 48, static_cast<uint32_t>(b.size()));
                   },
                   kTruncated},
        DamageCase{"Zip64RecordMissing", "zip-zip64",
                   [](std::string& b) {
                     // The locator's 8-byte field at 8 holds the offset of the Zip64 end record;
                     // it is pointed 30 bytes before the end of the file.
                     const size_t locator = b.rfind(std::string("PK\x06\x07", 4));
                     Put32(b, locator + 8, static_cast<uint32_t>(b.size() - 30));
                   },
                   kTruncated},
        DamageCase{"CountAbsurd", "python-deflated",
                   [](std::string& b) {
                     // With no archive comment the end record starts at size - 22, so size - 14 to
                     // size - 11 are its two 2-byte entry counts, at 8 and 10.
                     for (size_t i = 14; i > 10; --i) b[b.size() - i] = '\xFF';  // both counts
                   },
                   kTruncated},
        DamageCase{"Zip64CountAbsurd", "python-zip64",
                   [](std::string& b) {
                     const size_t record = b.rfind(std::string("PK\x06\x06", 4));
                     // The fields at 24 and 32 are the record's two 8-byte entry counts, and each
                     // is set to 0x7FFFFFFFFFFFFFFF.
                     for (size_t at : {record + 24, record + 32}) {
                       Put32(b, at, 0xFFFFFFFF);
                       Put32(b, at + 4, 0x7FFFFFFF);
                     }
                   },
                   kTruncated},
        DamageCase{"Zip64SizesMissing", "python-zip64",
                   [](std::string& b) {
                     // The extra data follows the 46 fixed bytes and the 9-byte name. Its first
                     // byte is the low byte of the first field's kind, so no Zip64 values are
                     // found for this part.
                     const size_t extra = CentralEntry(b, "dir/b.xml") + 46 + 9;
                     b[extra] = 0x55;  // the Zip64 field becomes a field of another kind
                   },
                   kTruncated},
        DamageCase{"PartPastTheDirectory", "python-deflated",
                   [](std::string& b) { Put32(b, CentralEntry(b, "dir/b.xml") + 20, 0x7FFFFFFF); },
                   kTruncated},
        DamageCase{"PartRunsIntoTheNext", "python-deflated",
                   [](std::string& b) {
                     // Adding 20 to the packed size of a.txt makes its data reach into the bytes
                     // after it.
                     const size_t at = CentralEntry(b, "a.txt") + 20;
                     Put32(b, at, Get32(b, at) + 20);
                   },
                   kTruncated},
        DamageCase{"PartsShareTheirBytes", "python-stored",
                   [](std::string& b) {
                     // Giving "empty" the local header offset of a.txt makes two parts start at
                     // the same bytes.
                     Put32(b, CentralEntry(b, "empty") + 42,
                           Get32(b, CentralEntry(b, "a.txt") + 42));
                   },
                   kTruncated},
        DamageCase{"LocalHeaderMissing", "python-deflated",
                   [](std::string& b) { Put32(b, CentralEntry(b, "a.txt") + 42, 3); }, kTruncated},
        DamageCase{"LocalNameRunsIntoTheDirectory", "python-stored",
                   [](std::string& b) { b[b.find("dir/b.xml") - 4] += 1; }, kTruncated}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexlode
