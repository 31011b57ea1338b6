// Text whose last byte stands just before a page that cannot be read: a
// reader that takes one byte past the end faults there, and the test with
// it, in every build; under AddressSanitizer an exact-size heap block
// would show the same, but only there.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rastex_test {

class guarded_text {
public:
    explicit guarded_text(std::string_view text)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t room = (text.size() + page - 1) / page * page;
        size_ = room + page;
        void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            return;
        }
        base_ = static_cast<char*>(map);
        mprotect(base_ + room, page, PROT_NONE);
        begin_ = base_ + room - text.size();
        std::memcpy(begin_, text.data(), text.size());
        end_ = base_ + room;
    }
    ~guarded_text()
    {
        if (base_ != nullptr) {
            munmap(base_, size_);
        }
    }
    guarded_text(const guarded_text&) = delete;
    guarded_text& operator=(const guarded_text&) = delete;

    // Null where no memory could be mapped.
    const char* begin() const { return begin_; }
    const char* end() const { return end_; }

private:
    char* base_ = nullptr;
    std::size_t size_ = 0;
    char* begin_ = nullptr;
    char* end_ = nullptr;
};

} // namespace rastex_test
