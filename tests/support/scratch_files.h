// Runs a piece of a test where the program's scratch files are given, refused, or fill the disk
// part way, so that what is kept in memory instead can be compared with what went to a file.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vexlode::testing {

enum class Scratch { kGiven, kRefused, kFillsUp };

inline std::string ScratchName(Scratch scratch) {
  switch (scratch) {
    case Scratch::kGiven:
      return "ScratchFileGiven";
    case Scratch::kRefused:
      return "NoScratchFile";
    case Scratch::kFillsUp:
      return "DiskFillsUp";
  }
  return "";
}

// Runs `body` (which returns an exit status: 0 for success) in a child process where a scratch
// file is made in a folder that does not exist (kRefused), or where no file grows beyond
// `limit` bytes, as on a full disk (kFillsUp). Returns the child's exit status, -1 when it did
// not end by itself.
template <typename Body>
int RunWithScratch(Scratch scratch, size_t limit, Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (scratch == Scratch::kRefused) ::setenv("TMPDIR", "/nonexistent/vexlode-scratch", 1);
    if (scratch == Scratch::kFillsUp) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
      const rlimit files = {limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &files) != 0) ::_exit(3);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vexlode::testing
