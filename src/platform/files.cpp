/*
 * Opens files by name for whole-byte reading or writing, compares two names by the object they
 * lead to, and switches standard streams to binary on Windows.
 */
#include "platform/files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace rastex {

std::FILE* open_input_file(const std::string& name)
{
    std::error_code ec;
    // With an error code a missing name yields false instead of throwing, so fopen reports the
    // failure.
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

void set_binary_stdio()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

} // namespace rastex
