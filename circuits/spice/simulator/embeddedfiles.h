#pragma once
// Data files compiled into the program (cmake/embedfiles.cmake writes the tables at build time): each file's path
// relative to the project root and its bytes. Nothing is read from disk at run time.

#include <cstddef>

namespace tubeforge
{
struct embedded_file
{
    const char* path;  // "circuits/models/tubestage/order"
    const char* data;  // the file's bytes (followed by a zero byte that is not counted)
    std::size_t size;
};

struct embedded_file_set
{
    const embedded_file* files;  // in path order
    int count;

    const embedded_file* begin() const { return files; }
    const embedded_file* end() const { return files + count; }
};

// The files of the component model library (circuits/spice/simulator/library).
embedded_file_set embeddedSpiceModelFiles();
} // namespace tubeforge
