// What names and files beside a name have in common on every system.
#include <string_view>

#include "platform/files.h"

namespace rastex {

namespace {

// Windows takes either slash between the components, and a drive's colon
// before them.
bool is_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// A name as the system takes it, and where its last extension begins
// (its size when it has none).
struct name_parts {
    std::string name;
    std::size_t stem_end = 0;
};

name_parts parts_of(const std::string& given)
{
    name_parts parts{given, 0};
    std::string& name = parts.name;
    std::size_t component = name.size();
    while (component > 0 && !is_separator(name[component - 1])) {
        --component;
    }
#ifdef _WIN32
    // Windows drops the dots and spaces that end a name ("dem.flt." opens
    // dem.flt), but for the folders "." and "..".
    const std::string_view last = std::string_view(name).substr(component);
    if (last != "." && last != "..") {
        while (name.size() > component && (name.back() == '.' || name.back() == ' ')) {
            name.pop_back();
        }
    }
#endif
    const std::size_t dot = name.rfind('.');
    parts.stem_end = dot != std::string::npos && dot >= component ? dot : name.size();
    return parts;
}

} // namespace

std::string with_extension(const std::string& name, std::string_view extension)
{
    const name_parts parts = parts_of(name);
    return parts.name.substr(0, parts.stem_end) + "." + std::string(extension);
}

std::string extension_of(const std::string& name)
{
    const name_parts parts = parts_of(name);
    return parts.stem_end < parts.name.size() ? parts.name.substr(parts.stem_end + 1) : std::string();
}

bool read_file_start(const std::string& name, std::size_t limit, std::string& bytes)
{
    std::FILE* file = open_input_file(name);
    if (file == nullptr) {
        return false;
    }
    bytes.resize(limit);
    const std::size_t got = std::fread(bytes.data(), 1, limit, file);
    bytes.resize(got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

} // namespace rastex
