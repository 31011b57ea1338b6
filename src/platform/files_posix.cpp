// Files on POSIX systems, where a name is the bytes given.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/text_input.h"

namespace rastex {

std::FILE* open_input_file(const std::string& name)
{
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), "rb");
}

std::FILE* open_output_file(const std::string& name)
{
    return std::fopen(name.c_str(), "wb");
}

namespace {

// Device and inode tell every object apart, of whatever kind: a pipe has
// an inode of its own on its file system, as a file has.
bool same_object(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool names_open_file(const std::string& name, std::FILE* file)
{
    struct stat open {};
    struct stat named {};
    return file != nullptr && fstat(fileno(file), &open) == 0 && stat(name.c_str(), &named) == 0 &&
           same_object(open, named);
}

bool same_open_file(std::FILE* a, std::FILE* b)
{
    struct stat first {};
    struct stat second {};
    return a != nullptr && b != nullptr && fstat(fileno(a), &first) == 0 && fstat(fileno(b), &second) == 0 &&
           same_object(first, second);
}

std::string display_name(const std::string& name)
{
    return name;
}

bool read_console_name(std::FILE* in, std::string& name)
{
    return read_text_line(in, name);
}

void set_binary_stdio() {}

} // namespace rastex
