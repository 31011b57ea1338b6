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

bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

bool is_standard_input(std::FILE* file)
{
    struct stat a {};
    struct stat b {};
    return fstat(fileno(file), &a) == 0 && fstat(STDIN_FILENO, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
