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

#include <cstdint>
#include <cstring>

#include "platform/file_identity.h"
#include "platform/text_input.h"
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

// The identity of an open file: its 128-bit ID where the file system has
// them (Windows 8 and later), else the 64-bit index, else, where neither
// is usable, its final path.
file_identity identify_handle(HANDLE h)
{
    file_identity id;
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info) != 0) {
        id.volume = info.VolumeSerialNumber;
        std::memcpy(id.id.data(), info.FileId.Identifier, id.id.size());
    }
    BY_HANDLE_FILE_INFORMATION old{};
    if (!usable_file_id(id.id) && GetFileInformationByHandle(h, &old) != 0) {
        const std::uint64_t index = std::uint64_t{old.nFileIndexHigh} << 32 | old.nFileIndexLow;
        id.volume = old.dwVolumeSerialNumber;
        id.id.fill(index == ~std::uint64_t{0} ? 0xFF : 0);
        std::memcpy(id.id.data(), &index, sizeof index);
    }
    if (!usable_file_id(id.id)) {
        const DWORD needed = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
        std::wstring path(needed, L'\0');
        const DWORD length = needed == 0 ? 0 : GetFinalPathNameByHandleW(h, path.data(), needed, FILE_NAME_NORMALIZED);
        if (length != 0 && length < needed) {
            path.resize(length);
            id.final_path = to_u16string(path);
        }
    }
    return id;
}

HANDLE handle_of(std::FILE* file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

bool identify(const std::wstring& name, file_identity& id)
{
    // No access rights are asked for, so a file open elsewhere is no obstacle;
    // backup semantics let a directory be opened too.
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    id = identify_handle(h);
    CloseHandle(h);
    return true;
}

// The name typed at the prompt from a file or a pipe: bytes in the ANSI
// code page.
std::string name_from_code_page(const std::string& typed)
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

std::optional<std::uint64_t> regular_file_size(std::FILE* file)
{
    if (file == nullptr) {
        return std::nullopt;
    }
    const HANDLE h = handle_of(file);
    LARGE_INTEGER size{};
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || GetFileSizeEx(h, &size) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::string> find_beside(const std::string& name, std::string_view extension)
{
    // The file systems of Windows find a name in any letter case.
    const std::string beside = with_extension(name, extension);
    const DWORD attributes = GetFileAttributesW(system_name(beside).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return std::nullopt;
    }
    file_identity self;
    file_identity other;
    if (identify(system_name(name), self) && identify(system_name(beside), other) && same_identity(self, other)) {
        return std::nullopt;
    }
    return beside;
}

bool names_same_file(const std::string& a, const std::string& b)
{
    file_identity first;
    file_identity second;
    return identify(system_name(a), first) && identify(system_name(b), second) && same_identity(first, second);
}

bool names_regular_file_or_nothing(const std::string& name)
{
    const DWORD attributes = GetFileAttributesW(system_name(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool names_open_file(const std::string& name, std::FILE* file)
{
    file_identity named;
    return file != nullptr && identify(system_name(name), named) &&
           same_identity(named, identify_handle(handle_of(file)));
}

bool same_open_file(std::FILE* a, std::FILE* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    const HANDLE first = handle_of(a);
    const HANDLE second = handle_of(b);
    return (first == second && first != INVALID_HANDLE_VALUE) ||
           same_identity(identify_handle(first), identify_handle(second));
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

bool read_console_name(std::FILE* in, std::string& name)
{
    const HANDLE h = handle_of(in);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0) {
        // A console types in UTF-16, whatever its code page.
        std::u16string typed;
        for (;;) {
            wchar_t chunk[256];
            DWORD got = 0;
            if (ReadConsoleW(h, chunk, 256, &got, nullptr) == 0 || got == 0) {
                break;
            }
            typed.append(chunk, chunk + got);
            if (typed.find_first_of(u"\n\x1a") != std::u16string::npos) {
                break;
            }
        }
        return name_from_console_line(typed, name);
    }
    std::string typed;
    if (!read_text_line(in, typed)) {
        return false;
    }
    name = name_from_code_page(typed);
    return true;
}

void set_binary_stdio()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> arguments_from_utf16(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(wtf8_from_utf16(to_u16string(argv[i])));
    }
    return arguments;
}

std::size_t write_pieces(std::FILE* file, std::span<const std::string_view> pieces)
{
    // No gathering write for files here: each piece is one call.
    std::size_t arrived = 0;
    for (std::string_view piece : pieces) {
        const std::size_t n = piece.empty() ? 0 : std::fwrite(piece.data(), 1, piece.size(), file);
        arrived += n;
        if (n != piece.size()) {
            break;
        }
    }
    return arrived;
}

} // namespace rastex
