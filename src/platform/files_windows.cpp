// Files on Windows: every name goes to the system's UTF-16 calls, in the
// extended-length form when it is too long for the others.
#include "platform/files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/wide_names.h"

namespace rastex {

namespace {

std::wstring to_wstring(std::u16string_view s)
{
    return std::wstring(s.begin(), s.end());
}

std::u16string to_u16string(std::wstring_view s)
{
    return std::u16string(s.begin(), s.end());
}

// The name as the system's calls take it. A path whose full form reaches
// the limit is made absolute (which also resolves "." and ".." and turns
// "/" into "\", as the extended-length form requires) and given that form.
std::wstring system_name(const std::string& name)
{
    const std::wstring wide = to_wstring(utf16_from_wtf8(name));
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (full.size() < windows_path_limit) {
        return wide;
    }
    return to_wstring(extended_length_path(to_u16string(full)));
}

struct file_identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

bool identify(const std::wstring& name, file_identity& id)
{
    // No access rights are asked for, so a file open elsewhere is no obstacle;
    // backup semantics let a directory be opened too.
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return known;
}

} // namespace

std::FILE* open_input_file(const std::string& name)
{
    const std::wstring wide = system_name(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return nullptr;
    }
    return _wfopen(wide.c_str(), L"rb");
}

std::FILE* open_output_file(const std::string& name)
{
    return _wfopen(system_name(name).c_str(), L"wb");
}

bool same_file(const std::string& a, const std::string& b)
{
    file_identity first;
    file_identity second;
    return identify(system_name(a), first) && identify(system_name(b), second) && first.volume == second.volume &&
           first.index_high == second.index_high && first.index_low == second.index_low;
}

bool is_standard_input(std::FILE* file)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (h == in) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return GetFileInformationByHandle(h, &a) != 0 && GetFileInformationByHandle(in, &b) != 0 &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

std::string display_name(const std::string& name)
{
    const std::wstring wide = to_wstring(utf16_from_wtf8(name));
    if (wide.empty()) {
        return {};
    }
    const int wide_length = static_cast<int>(wide.size());
    // A UTF-8 code page takes neither the flag nor a default character.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = utf8 ? nullptr : "?";
    const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, nullptr, 0, fallback, nullptr);
    if (length <= 0) {
        return name;
    }
    std::string shown(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, shown.data(), length, fallback, nullptr);
    return shown;
}

std::string name_from_console(const std::string& typed)
{
    if (typed.empty()) {
        return typed;
    }
    const int typed_length = static_cast<int>(typed.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, typed.data(), typed_length, nullptr, 0);
    if (length <= 0) {
        return typed;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, typed.data(), typed_length, wide.data(), length);
    return wtf8_from_utf16(to_u16string(wide));
}

void set_binary_stdio()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

std::vector<std::string> arguments_from_utf16(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(wtf8_from_utf16(to_u16string(argv[i])));
    }
    return arguments;
}

} // namespace rastex
