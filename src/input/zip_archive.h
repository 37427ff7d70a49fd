// A zip archive read for its parts, as the spreadsheet XML formats (.xlsx, .ods) pack them: the
// central directory is read once, a part is found by its exact name and unpacked a buffer at a
// time (stored or deflated through zlib), its CRC-32 and size checked against the directory at
// its end. Zip64 archives are read; encrypted parts, other packing methods and archives split
// over several disks are refused.
//
// An archive on disk is read through pread, a piece at a time: neither mapped nor held whole.
// Nothing the archive claims (counts, sizes, offsets) makes the reader allocate or read beyond
// what the file holds. Faults are thrown as VexlodeError: "the zip archive is damaged or
// truncated (...)" for the archive's structure, "the part NAME is ..." for one part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexlode {

class ZipArchive {
 public:
  // A part as the central directory describes it.
  struct Entry {
    std::string_view name;  // into the archive's copy of the directory
    uint64_t packed_size = 0;
    uint64_t size = 0;  // unpacked
    uint64_t header_offset = 0;
    uint32_t crc = 0;
    uint16_t method = 0;
    uint16_t flags = 0;
  };

  // The archive held in `bytes`, which must outlive it.
  explicit ZipArchive(std::string_view bytes);
  // The archive in the file at `path`.
  explicit ZipArchive(const std::string& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The size of the archive in bytes.
  uint64_t size() const { return size_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // The first part whose name is `name`, byte for byte; nullptr when there is none.
  const Entry* Find(std::string_view name) const;

  // A part being unpacked. It reads from its archive, which must outlive it.
  class Part {
   public:
    virtual ~Part() = default;
    // Up to `size` further unpacked bytes into `buffer`; 0 at the end, once the part's CRC-32
    // and size have been found to agree with the central directory.
    virtual size_t Read(char* buffer, size_t size) = 0;
  };
  // The part `entry` (one of entries()) opened for reading.
  std::unique_ptr<Part> Open(const Entry& entry);

 private:
  class StoredPart;
  class DeflatedPart;

  // Copies `size` bytes of the archive from `offset` into `out`; false when they are not all
  // in the archive.
  bool ReadAt(uint64_t offset, size_t size, char* out) const;
  // The archive's bytes from `offset` on, at most `size` of them: a view into the archive held
  // in memory, or `scratch` filled from the file.
  std::string_view View(uint64_t offset, size_t size, std::vector<char>& scratch) const;
  void ReadDirectory();

  std::string_view bytes_;  // the archive held in memory, or empty
  int file_ = -1;           // the archive on disk, or -1
  uint64_t size_ = 0;
  uint64_t directory_offset_ = 0;  // where the central directory starts; the parts lie before it
  std::string directory_;
  std::vector<Entry> entries_;
  std::vector<uint64_t> header_offsets_;  // of the local headers, in ascending order
};

}  // namespace vexlode
