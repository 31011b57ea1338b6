// Feeds arbitrary bytes through a whole conversion: detection, header and
// rows of every input kind, into an output held in memory. Each input is
// converted with input blocks and a text window of 64 bytes and of 64 KiB,
// on one thread and on three: rows cross the small blocks, numbers and
// words longer than the small window take the bounded route there, the
// threads take jobs of a row or a window each with the small buffers, and
// every run must give the same bytes and status. An input that begins with
// "EHDR" holds an ESRI float grid's header file first, up to a zero byte. The stages take the process's route, which
// scripts/fuzz forces to each in turn (RASTEX_ROUTE).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/conversion_run.h"
#include "targets/routes.h"

namespace {

struct outcome {
    bool recognised = false;
    int status = 0;
    std::string output;
};

outcome convert(const std::uint8_t* data, std::size_t size, std::size_t buffer_size, int threads,
                const rastex::header_beside* beside)
{
    using namespace rastex;
    outcome result;
    conversion_run run;
    run.input_name = "fuzz.in";
    run.output_name = "fuzz.out";
    run.precision = static_cast<std::int32_t>(size % 21) - 1; // -1 to 19, all rules of the precision
    run.buffer_size = buffer_size;
    run.threads = threads;
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    std::FILE* console_out = std::fopen("/dev/null", "wb");
    if (input == nullptr || console_out == nullptr) {
        std::abort();
    }
    console con = make_console(nullptr, console_out, console_out);
    result.recognised = recognise_grid_input(input, run.buffer_size, run.input, beside) == input_opening::ready;
    if (result.recognised) {
        // A file in memory, written like any other.
        const int fd = memfd_create("fuzz.out", 0);
        std::FILE* out = fdopen(dup(fd), "wb");
        if (fd < 0 || out == nullptr) {
            std::abort();
        }
        run.output = make_text_writer(out, run.buffer_size);
        result.status = convert_grid(run, con);
        if (result.status != status_converted && result.status != status_failed && result.status != status_short_row) {
            std::abort(); // a write to memory cannot fail
        }
        lseek(fd, 0, SEEK_SET);
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
            result.output.append(chunk, static_cast<std::size_t>(n));
        }
        close(fd);
    }
    std::fclose(console_out);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The registered routes, which scripts/fuzz forces in turn, and the
    // one this run takes.
    std::fprintf(stderr, "fuzz_conversion: registered");
    for (const rastex::route_kernels* r : rastex::registered_routes()) {
        std::fprintf(stderr, " %s", r->name);
    }
    std::fprintf(stderr, "\nfuzz_conversion: route %s\n", rastex::chosen_route().name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // "EHDR", an ESRI float grid's header text and a zero byte, then the
    // cells it describes (or not).
    rastex::header_beside beside;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool described = bytes.substr(0, 4) == "EHDR" && bytes.find('\0') != std::string_view::npos;
    if (described) {
        const std::size_t end = bytes.find('\0');
        beside.header = rastex::read_esri_header(bytes.substr(4, end - 4), true);
        beside.name = "fuzz.hdr";
        beside.input_bytes = size - end - 1;
        data += end + 1;
        size -= end + 1;
        if (size == 0) {
            return 0; // no file in memory is empty
        }
    }
    const rastex::header_beside* const header = described && beside.header.found ? &beside : nullptr;
    const outcome small = convert(data, size, 64, 1, header);
    const struct {
        std::size_t buffer_size;
        int threads;
    } others[] = {{65536, 1}, {64, 3}, {65536, 3}};
    for (const auto& other : others) {
        const outcome o = convert(data, size, other.buffer_size, other.threads, header);
        if (small.recognised != o.recognised || small.status != o.status || small.output != o.output) {
            std::fprintf(stderr,
                         "one thread, buffers of 64 bytes: status %d, %zu bytes; %d threads, buffers of %zu "
                         "bytes: status %d, %zu bytes\n",
                         small.status, small.output.size(), other.threads, other.buffer_size, o.status,
                         o.output.size());
            std::abort();
        }
    }
    return 0;
}
