// Files on POSIX systems, where a name is the bytes given.
#include "platform/files.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/text_input.h"

namespace rastex {

std::FILE* open_input_file(const std::string& name)
{
    std::error_code ec;
    // Some systems let fopen open a directory for reading and fail only at the first read, so it
    // is refused here. With the error code passed, a check that fails throws nothing and counts as
    // "no directory"; fopen then decides.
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

bool is_regular_file(const std::string& name)
{
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds only the ASCII letters, whatever the locale. The sizes are compared first because
// std::equal reads as many characters of b as a has.
bool same_name_but_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Device and inode tell every object apart, of whatever kind: a pipe has
// an inode of its own on its file system, as a file has.
bool same_object(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::optional<std::uint64_t> regular_file_size(std::FILE* file)
{
    struct stat st {};
    // The null test must come first, as fileno needs a stream.
    if (file == nullptr || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> find_beside(const std::string& name, std::string_view extension)
{
    const std::string lower = with_extension(name, extension);
    std::string upper = lower;
    // Only the extension's bytes are raised, so the stem keeps its case: "Dem.hdr" gives
    // "Dem.HDR".
    std::transform(upper.end() - static_cast<std::ptrdiff_t>(extension.size()), upper.end(),
                   upper.end() - static_cast<std::ptrdiff_t>(extension.size()),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    std::optional<std::string> found;
    if (is_regular_file(lower)) {
        found = lower;
    } else if (is_regular_file(upper)) {
        found = upper;
    } else {
        // Any other spelling of the extension: the folder's entries that
        // differ from the name in the extension's letter case alone.
        const std::filesystem::path wanted(lower);
        const std::string file_name = wanted.filename().string();
        // The stem keeps its dot: "dem.hdr" less three bytes is "dem.".
        const std::string stem = file_name.substr(0, file_name.size() - extension.size());
        std::error_code ec;
        const std::filesystem::path folder = wanted.has_parent_path() ? wanted.parent_path() : ".";
        std::vector<std::string> spellings;
        // Both the opening and each step report through ec, so a folder that cannot be read ends
        // the loop without an exception, leaving the spellings gathered so far.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (entry.size() == file_name.size() && entry.compare(0, stem.size(), stem) == 0 &&
                same_name_but_case(std::string_view(entry).substr(stem.size()), extension)) {
                spellings.push_back(entry);
            }
        }
        // A folder lists its entries in no set order; sorting makes the choice repeatable,
        // "dem.HDr" before "dem.Hdr".
        std::sort(spellings.begin(), spellings.end());
        for (const std::string& entry : spellings) {
            // The folder part stays as the caller wrote it: "a/dem.hdr" keeps its first 9 - 7 = 2
            // bytes, "a/".
            const std::string candidate = lower.substr(0, lower.size() - file_name.size()) + entry;
            if (is_regular_file(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    // The name itself is no file beside it.
    struct stat self {};
    struct stat other {};
    // Compared by object, so a link back to the name is caught too. When the name itself cannot be
    // reached, what was found stands.
    if (found && stat(name.c_str(), &self) == 0 && stat(found->c_str(), &other) == 0 && same_object(self, other)) {
        found.reset();
    }
    return found;
}

bool names_same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && same_object(first, second);
}

bool names_regular_file_or_nothing(const std::string& name)
{
    struct stat st {};
    // stat follows links, so a link to a missing target counts as nothing yet. Any other failure,
    // such as a folder that may not be searched, gives false.
    return stat(name.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
}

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

std::size_t write_pieces(std::FILE* file, std::span<const std::string_view> pieces)
{
    // The writes go to the descriptor, past the stream's own buffer; bytes waiting there would
    // come out after these.
    const int fd = fileno(file);
    constexpr std::size_t most = 1024; // pieces a call, as every system here takes them
    static_assert(IOV_MAX >= most);
    iovec vectors[most];
    std::size_t arrived = 0;
    std::size_t next = 0;   // the first piece not yet in a call
    std::size_t offset = 0; // of it, already written
    while (next < pieces.size()) {
        std::size_t n = 0;
        for (std::size_t k = next; k < pieces.size() && n < most; ++k) {
            const std::size_t skip = k == next ? offset : 0;
            // Empty pieces take no slot, so n == 0 below means that nothing is left to write.
            if (pieces[k].size() > skip) {
                vectors[n].iov_base = const_cast<char*>(pieces[k].data() + skip);
                vectors[n].iov_len = pieces[k].size() - skip;
                ++n;
            }
        }
        if (n == 0) {
            break;
        }
        const ssize_t wrote = ::writev(fd, vectors, static_cast<int>(n));
        // Interrupted before any byte was written: next and offset are unchanged, so the same call
        // is made again.
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return arrived;
        }
        arrived += static_cast<std::size_t>(wrote);
        // Past the pieces written whole, to where the next call starts.
        auto left = static_cast<std::size_t>(wrote);
        // A call may stop inside a piece. With pieces of 5, 0 and 10 bytes and 8 written, the
        // first two are passed and offset becomes 3 in the third.
        while (next < pieces.size() && left >= pieces[next].size() - offset) {
            left -= pieces[next].size() - offset;
            ++next;
            offset = 0;
        }
        // Added, not assigned, since one piece may take several calls: 4 more bytes after those 3
        // make 7. The offset stays below the piece's size, so the subtractions above cannot wrap.
        offset += left;
    }
    return arrived;
}

} // namespace rastex
