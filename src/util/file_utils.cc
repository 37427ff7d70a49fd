#include "util/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "util/error.h"
#include "util/text_utils.h"

namespace vexlode {

namespace {

bool WriteAll(int fd, std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

void SaveTextFile(std::string_view text, const std::string& path) {
  const std::string failure = "Error writing to " + path;
  if (path.empty()) throw VexlodeError(failure);
  // The temporary name lives in the target's folder so that the rename stays on one file system.
  std::string temporary = path + ".vxtmp-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw VexlodeError(failure);
  // Keep the permissions an ordinary new file would get (mkstemp creates 0600).
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw VexlodeError(failure);
  }
}

AtomicFileWriter::AtomicFileWriter(const std::string& path)
    : path_(path), temporary_(path + ".vxtmp-XXXXXX") {
  if (path.empty()) throw VexlodeError("Error writing to " + path);
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) throw VexlodeError("Error writing to " + path);
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) {
    ::fchmod(fd_, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
}

void AtomicFileWriter::Write(std::string_view text) {
  if (fd_ < 0 || !WriteAll(fd_, text)) throw VexlodeError("Error writing to " + path_);
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw VexlodeError("Error writing to " + path_);
  bool ok = ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (!ok || ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    ::unlink(temporary_.c_str());
    throw VexlodeError("Error writing to " + path_);
  }
}

std::string LoadTextFile(const std::string& path) {
  const std::string failure = "Error reading from " + path;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw VexlodeError(failure);
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw VexlodeError(failure);
  }
  // Another program that holds the file locked is given 15 seconds to finish with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locking here: read regardless
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return std::string();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
  }
  std::string content;
  if (info.st_size > 0) content.reserve(static_cast<size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::flock(fd, LOCK_UN);
      ::close(fd);
      throw VexlodeError(failure);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return content;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LowerExtension(const std::string& path) {
  std::string name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
}

std::string ResolveFileName(const std::string& path) {
  if (FileExists(path)) return path;
  std::string folder = FolderOf(path);
  std::string name = FileNameOf(path);
  if (name.empty()) return std::string();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    if (EqualsIgnoreCase(entry->d_name, name) && FileExists(folder + entry->d_name)) {
      found = folder + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  if (error || folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace vexlode
