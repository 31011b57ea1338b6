/*
 * Text is gathered in one buffer, with line feeds expanded on the way in, and reaches the file
 * when room runs out or on a flush or close. A failed write is remembered in the writer, so
 * callers may keep writing and check only the result of the flush or close.
 */
#include "platform/text_output.h"

#include <cstring>

namespace rastex {

text_writer make_text_writer(std::FILE* file, std::size_t capacity)
{
    text_writer w;
    w.file = file;
    w.buffer.resize(capacity);
    // Our buffer already gathers large blocks; a second stdio buffer would
    // only copy every byte once more.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return w;
}

static void write_buffered(text_writer& w)
{
    if (w.used == 0) {
        return;
    }
    if (!w.failed && std::fwrite(w.buffer.data(), 1, w.used, w.file) != w.used) {
        w.failed = true;
    }
    // Emptied even after a failure, so the callers that need room always get it.
    w.used = 0;
}

bool flush_text_writer(text_writer& w)
{
    write_buffered(w);
    if (!w.failed && std::fflush(w.file) != 0) {
        w.failed = true;
    }
    return !w.failed;
}

bool close_text_writer(text_writer& w)
{
    write_buffered(w);
    // A second close finds no file and just repeats the recorded result.
    if (w.file == nullptr) {
        return !w.failed;
    }
    if (std::fclose(w.file) != 0) {
        w.failed = true;
    }
    w.file = nullptr;
    return !w.failed;
}

void write_text(text_writer& w, std::string_view s)
{
    while (!s.empty()) {
        // For "ab\ncd" the first round copies "ab" and adds CR LF; the second finds no line feed
        // and copies "cd".
        std::size_t line = s.find('\n');
        std::size_t take = line == std::string_view::npos ? s.size() : line;
        // Copy in pieces that fit the room left, then the CR LF.
        while (take > 0) {
            std::size_t room = w.buffer.size() - w.used;
            if (room == 0) {
                write_buffered(w);
                room = w.buffer.size();
            }
            std::size_t n = take < room ? take : room;
            std::memcpy(w.buffer.data() + w.used, s.data(), n);
            w.used += n;
            s.remove_prefix(n);
            take -= n;
        }
        if (line != std::string_view::npos) {
            text_commit(w, put_line_end(text_space(w, 2)));
            s.remove_prefix(1);
        }
    }
}

} // namespace rastex
