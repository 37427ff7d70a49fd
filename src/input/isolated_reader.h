// Running a reader that rests on a third-party library (Access databases, PDF files) where a
// crash cannot take the program down: a child process reads the file within limits of memory and
// time and hands the rows back through a pipe.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vexlode {

class ImportSink;

// Runs `read` in a child process and hands what it gives `sink` on to `sink` here, as it comes.
// A VexlodeError thrown by `read` is thrown here with the same text; a child that runs out of
// memory, crashes or runs past `seconds` makes a VexlodeError that says so. The child may use
// `memory` bytes beyond what the program holds. Rows handed over before the fault have reached
// `sink`.
void ReadIsolated(const std::function<void(ImportSink&)>& read, ImportSink& sink, size_t memory,
                  unsigned seconds);

// The memory a reader of a file of `file_size` bytes is given: 100 times the file plus 1 GB.
size_t IsolatedReaderMemory(size_t file_size);
// The time it is given, in seconds.
constexpr unsigned kIsolatedReaderSeconds = 600;

// For tests: the child raises `signal` (0: none) before it reads, as a reader crashing would.
void SetIsolatedReaderFaultForTesting(int signal);

}  // namespace vexlode
