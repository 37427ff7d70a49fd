#include "input/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// next_in of a z_stream points at the archive held in memory, which zlib does not write.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include "util/error.h"

namespace vexlode {

namespace {

// The signatures and fixed sizes of the records, from the zip format's description (APPNOTE).
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64EndOfDirectory = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndOfDirectorySize = 22;
constexpr size_t kZip64EndOfDirectorySize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 65535;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kEncryptedFlag = 0x0001;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// What a part is read from the file in.
constexpr size_t kInputBlock = size_t{1} << 16;

uint16_t Le16(std::string_view bytes, size_t at) {
  const auto low = static_cast<uint8_t>(bytes[at]);
  const auto high = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<uint16_t>(low | high << 8);
}

uint32_t Le32(std::string_view bytes, size_t at) {
  return Le16(bytes, at) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

uint64_t Le64(std::string_view bytes, size_t at) {
  return Le32(bytes, at) | static_cast<uint64_t>(Le32(bytes, at + 4)) << 32;
}

[[noreturn]] void Damaged(const std::string& reason) {
  throw VexlodeError("the zip archive is damaged or truncated (" + reason + ")");
}

[[noreturn]] void PartDamaged(std::string_view name, const std::string& reason) {
  throw VexlodeError("the part " + std::string(name) + " is damaged (" + reason + ")");
}

// Whether `size` bytes from `offset` lie within the first `end` bytes, without overflowing.
bool Within(uint64_t offset, uint64_t size, uint64_t end) {
  return offset <= end && size <= end - offset;
}

// The packing methods of the zip format that the reader does not unpack, for the message.
std::string MethodName(uint16_t method) {
  static constexpr std::pair<uint16_t, const char*> kNames[] = {
      {1, "shrinking"},      {2, "reduction"},  {3, "reduction"}, {4, "reduction"},
      {5, "reduction"},      {6, "implosion"},  {9, "Deflate64"}, {12, "bzip2"},
      {14, "LZMA"},          {93, "Zstandard"}, {95, "xz"},       {98, "PPMd"},
      {99, "AES encryption"}};
  for (const auto& [number, name] : kNames) {
    if (number == method) return name;
  }
  return "an unknown method";
}

}  // namespace

ZipArchive::ZipArchive(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {
  ReadDirectory();
}

ZipArchive::ZipArchive(const std::string& path) {
  file_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file_ < 0) throw VexlodeError("the file cannot be opened");
  struct stat status {};
  if (fstat(file_, &status) != 0) {
    close(file_);
    throw VexlodeError("the file cannot be opened");
  }
  size_ = static_cast<uint64_t>(std::max<off_t>(status.st_size, 0));
  try {
    ReadDirectory();
  } catch (...) {
    close(file_);
    throw;
  }
}

ZipArchive::~ZipArchive() {
  if (file_ >= 0) close(file_);
}

bool ZipArchive::ReadAt(uint64_t offset, size_t size, char* out) const {
  if (!Within(offset, size, size_)) return false;
  if (file_ < 0) {
    std::copy_n(bytes_.data() + offset, size, out);
    return true;
  }
  while (size > 0) {
    const ssize_t n = pread(file_, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // a read error, or the file shrank under us
    out += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string_view ZipArchive::View(uint64_t offset, size_t size, std::vector<char>& scratch) const {
  if (offset > size_) return {};
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  if (file_ < 0) return bytes_.substr(offset, size);
  scratch.resize(size);
  if (!ReadAt(offset, size, scratch.data())) Damaged("the file cannot be read");
  return std::string_view(scratch.data(), size);
}

void ZipArchive::ReadDirectory() {
  // The end record is the last thing in the archive but for its comment of at most 64 KB. A
  // signature whose comment reaches exactly to the end of the file is preferred to one nearer
  // the end (its bytes may be part of the comment); failing that, the nearest to the end.
  std::vector<char> tail_scratch;
  const uint64_t tail_start = size_ - std::min<uint64_t>(size_, kMaxComment + kEndOfDirectorySize);
  const std::string_view tail = View(tail_start, kMaxComment + kEndOfDirectorySize, tail_scratch);
  if (tail.size() < kEndOfDirectorySize) Damaged("it is too short to be a zip archive");
  size_t found = std::string_view::npos;
  size_t nearest = std::string_view::npos;
  for (size_t at = tail.size() - kEndOfDirectorySize + 1; at-- > 0;) {
    if (Le32(tail, at) != kEndOfDirectory) continue;
    const size_t end = at + kEndOfDirectorySize + Le16(tail, at + 20);
    if (end == tail.size()) {
      found = at;
      break;
    }
    if (end < tail.size() && nearest == std::string_view::npos) nearest = at;
  }
  if (found == std::string_view::npos) found = nearest;
  if (found == std::string_view::npos) Damaged("the end of its central directory is missing");
  const std::string_view end_record = tail.substr(found, kEndOfDirectorySize);
  const uint64_t end_offset = tail_start + found;

  bool one_disk = Le16(end_record, 4) == 0 && Le16(end_record, 6) == 0 &&
                  Le16(end_record, 8) == Le16(end_record, 10);
  uint64_t count = Le16(end_record, 10);
  uint64_t directory_size = Le32(end_record, 12);
  directory_offset_ = Le32(end_record, 16);
  uint64_t directory_end = end_offset;

  // A Zip64 archive has a locator right before the end record, pointing at the Zip64 end
  // record, whose counts, size and offset are the ones that hold.
  char locator_bytes[kZip64LocatorSize];
  if (end_offset >= kZip64LocatorSize &&
      ReadAt(end_offset - kZip64LocatorSize, kZip64LocatorSize, locator_bytes) &&
      Le32(std::string_view(locator_bytes, kZip64LocatorSize), 0) == kZip64Locator) {
    const std::string_view locator(locator_bytes, kZip64LocatorSize);
    const uint64_t record_offset = Le64(locator, 8);
    char record_bytes[kZip64EndOfDirectorySize];
    if (!Within(record_offset, kZip64EndOfDirectorySize, end_offset - kZip64LocatorSize) ||
        !ReadAt(record_offset, kZip64EndOfDirectorySize, record_bytes) ||
        Le32(std::string_view(record_bytes, kZip64EndOfDirectorySize), 0) != kZip64EndOfDirectory) {
      Damaged("its Zip64 end of central directory record is missing");
    }
    const std::string_view record(record_bytes, kZip64EndOfDirectorySize);
    one_disk = Le32(locator, 4) == 0 && Le32(locator, 16) <= 1 && Le32(record, 16) == 0 &&
               Le32(record, 20) == 0 && Le64(record, 24) == Le64(record, 32);
    count = Le64(record, 32);
    directory_size = Le64(record, 40);
    directory_offset_ = Le64(record, 48);
    directory_end = record_offset;
  }
  if (!one_disk) Damaged("it claims to be split over several disks");
  if (!Within(directory_offset_, directory_size, directory_end)) {
    Damaged("its central directory lies outside the file");
  }
  if (count > directory_size / kCentralHeaderSize) {
    Damaged("its central directory claims " + std::to_string(count) +
            " parts, more than it can hold");
  }

  std::vector<char> scratch;
  const std::string_view whole =
      View(directory_offset_, static_cast<size_t>(directory_size), scratch);
  directory_.assign(whole.data(), whole.size());
  scratch = {};
  const std::string_view directory = directory_;
  entries_.reserve(static_cast<size_t>(count));
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (directory.size() - at < kCentralHeaderSize || Le32(directory, at) != kCentralHeader) {
      Damaged("entry " + std::to_string(i + 1) + " of its central directory is damaged");
    }
    const size_t name_size = Le16(directory, at + 28);
    const size_t extra_size = Le16(directory, at + 30);
    const size_t comment_size = Le16(directory, at + 32);
    const size_t variable = name_size + extra_size + comment_size;
    if (directory.size() - at - kCentralHeaderSize < variable) {
      Damaged("entry " + std::to_string(i + 1) + " of its central directory is cut short");
    }
    Entry entry;
    entry.flags = Le16(directory, at + 8);
    entry.method = Le16(directory, at + 10);
    entry.crc = Le32(directory, at + 16);
    entry.packed_size = Le32(directory, at + 20);
    entry.size = Le32(directory, at + 24);
    entry.header_offset = Le32(directory, at + 42);
    entry.name = directory.substr(at + kCentralHeaderSize, name_size);

    // The Zip64 extra field holds, in this order, those of the sizes and the offset that did
    // not fit their own fields (which then hold all ones).
    const bool wide_size = entry.size == UINT32_MAX;
    const bool wide_packed_size = entry.packed_size == UINT32_MAX;
    const bool wide_offset = entry.header_offset == UINT32_MAX;
    if (wide_size || wide_packed_size || wide_offset) {
      std::string_view extra = directory.substr(at + kCentralHeaderSize + name_size, extra_size);
      bool found_wide = false;
      while (extra.size() >= 4 && !found_wide) {
        const uint16_t id = Le16(extra, 0);
        const size_t length = std::min<size_t>(Le16(extra, 2), extra.size() - 4);
        std::string_view field = extra.substr(4, length);
        extra.remove_prefix(4 + length);
        if (id != kZip64ExtraId) continue;
        found_wide = true;
        for (auto [wide, value] :
             {std::pair{wide_size, &entry.size}, std::pair{wide_packed_size, &entry.packed_size},
              std::pair{wide_offset, &entry.header_offset}}) {
          if (!wide) continue;
          if (field.size() < 8) {
            Damaged("the part " + std::string(entry.name) + " lacks its Zip64 sizes");
          }
          *value = Le64(field, 0);
          field.remove_prefix(8);
        }
      }
      if (!found_wide) Damaged("the part " + std::string(entry.name) + " lacks its Zip64 sizes");
    }
    if (entry.header_offset >= directory_offset_ ||
        entry.packed_size > directory_offset_ - entry.header_offset) {
      Damaged("the part " + std::string(entry.name) + " lies outside the file");
    }
    entries_.push_back(entry);
    at += kCentralHeaderSize + variable;
  }
  // Each part's bytes must end before the next part's local header: parts that share bytes are
  // a crafted archive (one packed stream counted again and again), never a writer's.
  header_offsets_.reserve(entries_.size());
  for (const Entry& entry : entries_) header_offsets_.push_back(entry.header_offset);
  std::sort(header_offsets_.begin(), header_offsets_.end());
  if (std::adjacent_find(header_offsets_.begin(), header_offsets_.end()) != header_offsets_.end()) {
    Damaged("two of its parts start at the same byte");
  }
}

const ZipArchive::Entry* ZipArchive::Find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// A part kept as it is (method 0).
class ZipArchive::StoredPart : public Part {
 public:
  StoredPart(const ZipArchive& archive, const Entry& entry, uint64_t data_offset)
      : archive_(archive), entry_(entry), offset_(data_offset) {}

  size_t Read(char* buffer, size_t size) override {
    const uint64_t left = entry_.size - done_;
    if (left == 0) {
      if (static_cast<uint32_t>(crc_) != entry_.crc) {
        PartDamaged(entry_.name, "its CRC-32 does not match the central directory");
      }
      return 0;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, left));
    if (!archive_.ReadAt(offset_ + done_, n, buffer)) {
      Damaged("the part " + std::string(entry_.name) + " cannot be read from the file");
    }
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(buffer), n);
    done_ += n;
    return n;
  }

 private:
  const ZipArchive& archive_;
  const Entry& entry_;
  uint64_t offset_;
  uint64_t done_ = 0;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

// A part packed with deflate (method 8), unpacked through zlib's raw inflate.
class ZipArchive::DeflatedPart : public Part {
 public:
  DeflatedPart(const ZipArchive& archive, const Entry& entry, uint64_t data_offset)
      : archive_(archive), entry_(entry), offset_(data_offset), left_(entry.packed_size) {
    const int result = inflateInit2(&stream_, -MAX_WBITS);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) PartDamaged(entry_.name, "zlib cannot be set up");
    if (archive_.file_ >= 0) input_.resize(kInputBlock);
  }
  ~DeflatedPart() override { inflateEnd(&stream_); }
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  size_t Read(char* buffer, size_t size) override {
    if (ended_) {
      Check();
      return 0;
    }
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    const uInt room = stream_.avail_out;
    while (stream_.avail_out > 0) {
      if (stream_.avail_in == 0 && left_ > 0) Refill();
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result == Z_BUF_ERROR) PartDamaged(entry_.name, "its packed data ends early");
      if (result != Z_OK) {
        PartDamaged(entry_.name, stream_.msg != nullptr ? stream_.msg : "invalid packed data");
      }
    }
    const size_t n = room - stream_.avail_out;
    if (n > entry_.size - done_) {
      PartDamaged(entry_.name, "it unpacks to more than the central directory says");
    }
    done_ += n;
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(buffer), n);
    if (n == 0 && ended_) Check();
    return n;
  }

 private:
  // Hands zlib the next packed bytes: where the archive held in memory has them, or a block
  // read from the file.
  void Refill() {
    const bool in_memory = archive_.file_ < 0;
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>(left_, in_memory ? UINT_MAX : input_.size()));
    if (!in_memory && !archive_.ReadAt(offset_, n, input_.data())) {
      Damaged("the part " + std::string(entry_.name) + " cannot be read from the file");
    }
    const char* bytes = in_memory ? archive_.bytes_.data() + offset_ : input_.data();
    stream_.next_in = reinterpret_cast<const Bytef*>(bytes);
    stream_.avail_in = static_cast<uInt>(n);
    offset_ += n;
    left_ -= n;
  }

  // At the end of the part: its size and CRC-32 as the central directory gives them.
  void Check() const {
    if (done_ != entry_.size) {
      PartDamaged(entry_.name, "it unpacks to " + std::to_string(done_) + " bytes, not the " +
                                   std::to_string(entry_.size) + " of the central directory");
    }
    if (static_cast<uint32_t>(crc_) != entry_.crc) {
      PartDamaged(entry_.name, "its CRC-32 does not match the central directory");
    }
  }

  const ZipArchive& archive_;
  const Entry& entry_;
  uint64_t offset_;  // of the packed bytes not yet handed to zlib
  uint64_t left_;    // packed bytes not yet handed to zlib
  std::vector<char> input_;
  z_stream stream_{};
  bool ended_ = false;
  uint64_t done_ = 0;
  uLong crc_ = crc32_z(0, nullptr, 0);
};

std::unique_ptr<ZipArchive::Part> ZipArchive::Open(const Entry& entry) {
  if (entry.flags & kEncryptedFlag) {
    throw VexlodeError("the part " + std::string(entry.name) + " is encrypted");
  }
  if (entry.method != kStored && entry.method != kDeflated) {
    throw VexlodeError("the part " + std::string(entry.name) + " is packed with " +
                       MethodName(entry.method) + " (method " + std::to_string(entry.method) +
                       "), which cannot be unpacked; only stored and deflated parts can");
  }
  if (entry.method == kStored && entry.packed_size != entry.size) {
    PartDamaged(entry.name, "it is stored, but its packed and unpacked sizes differ");
  }
  // Only the local header's own name and extra field lengths matter: they say where the data
  // starts. Its other fields may differ from the central directory (some writers leave the
  // sizes out there, or write other times), and are not compared.
  char header_bytes[kLocalHeaderSize];
  if (!ReadAt(entry.header_offset, kLocalHeaderSize, header_bytes) ||
      Le32(std::string_view(header_bytes, kLocalHeaderSize), 0) != kLocalHeader) {
    Damaged("the part " + std::string(entry.name) + " has no local header at byte " +
            std::to_string(entry.header_offset));
  }
  const std::string_view header(header_bytes, kLocalHeaderSize);
  const uint64_t data_offset =
      entry.header_offset + kLocalHeaderSize + Le16(header, 26) + Le16(header, 28);
  if (!Within(data_offset, entry.packed_size, directory_offset_)) {
    Damaged("the part " + std::string(entry.name) + " runs into the central directory");
  }
  const auto next =
      std::upper_bound(header_offsets_.begin(), header_offsets_.end(), entry.header_offset);
  if (next != header_offsets_.end() && !Within(data_offset, entry.packed_size, *next)) {
    Damaged("the part " + std::string(entry.name) + " runs into the part after it");
  }
  if (entry.method == kStored) return std::make_unique<StoredPart>(*this, entry, data_offset);
  return std::make_unique<DeflatedPart>(*this, entry, data_offset);
}

}  // namespace vexlode
