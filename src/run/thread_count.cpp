/*
 * Turns the text of a setting into a bounded thread count, and works out the count used when there
 * is none.
 */
#include "run/thread_count.h"

#include <algorithm>

#include "platform/processors.h"

namespace rastex {

bool parse_thread_count(const char* value, int default_count, int& count)
{
    if (value == nullptr || *value == '\0') {
        count = default_count;
        return true;
    }
    long long n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        // Held at 257 after each digit, n cannot overflow however long the text, and a bad
        // character further on is still refused.
        n = std::min<long long>(n * 10 + (*p - '0'), max_thread_count + 1);
    }
    if (n < 1) {
        return false;
    }
    count = static_cast<int>(std::min<long long>(n, max_thread_count));
    return true;
}

int default_thread_count()
{
    return std::clamp(usable_processors(), 1, default_thread_limit);
}

} // namespace rastex
