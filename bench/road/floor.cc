// What any program that keeps a report's lines and writes its data file durably pays on this
// machine before it extracts a single value, for the analyze goals' floor:
//   floor lines FILE           maps FILE and keeps where each line starts (4 bytes a line)
//   floor write BYTES TARGET   writes BYTES from a reused 1 MB buffer to a temporary file beside
//                              TARGET, flushes it to disk and renames it over TARGET
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static int Lines(const char* path) {
  const int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  const size_t size = static_cast<size_t>(st.st_size);
  const char* text = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
  if (text == MAP_FAILED) return 1;
  std::vector<uint32_t> starts;
  starts.reserve(size / 32);
  size_t begin = 0;
  for (const char* at = text; (at = static_cast<const char*>(memchr(at, '\n', text + size - at)));
       ++at) {
    starts.push_back(static_cast<uint32_t>(begin));
    begin = static_cast<size_t>(at - text) + 1;
  }
  std::printf("%zu\n", starts.size());
  return 0;
}

static int Write(size_t bytes, const std::string& target) {
  const std::string temporary = target + ".floor-tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  std::string line = "1\t100001\tSunrise Bakery\t\tINV-1000001\t2024-11-04\tCABL-2025\tCable reel\t31\t2873.80\r\n";
  std::string buffer;
  while (buffer.size() + line.size() <= (size_t{1} << 20)) buffer += line;
  for (size_t done = 0; done < bytes;) {
    const size_t n = bytes - done < buffer.size() ? bytes - done : buffer.size();
    if (write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) return 1;
    done += n;
  }
  if (fsync(fd) != 0 || close(fd) != 0) return 1;
  return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "lines") == 0) return Lines(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    return Write(std::strtoull(argv[2], nullptr, 10), argv[3]);
  }
  std::fprintf(stderr, "usage: floor lines FILE | floor write BYTES TARGET\n");
  return 2;
}
