// Feeds arbitrary bytes through a whole conversion: detection, header and
// rows of every input kind, into an output held in memory.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "run/conversion_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    using namespace rastex;
    conversion_run run;
    run.input_name = "fuzz.in";
    run.output_name = "fuzz.out";
    run.precision = static_cast<std::int32_t>(size % 21) - 1; // -1 to 19, all rules of the precision
    run.buffer_size = 4096; // small buffers: more runs, and more refills to cross
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    std::FILE* console_out = std::fopen("/dev/null", "wb");
    if (input == nullptr || console_out == nullptr) {
        std::abort();
    }
    console con = make_console(nullptr, console_out);
    if (recognise_grid_input(input, run.buffer_size, run.input)) {
        // A file in memory, written like any other.
        std::FILE* out = fdopen(memfd_create("fuzz.out", 0), "wb");
        if (out == nullptr) {
            std::abort();
        }
        run.output = make_text_writer(out, run.buffer_size);
        int status = convert_grid(run, con);
        if (status != status_converted && status != status_failed && status != status_short_row) {
            std::abort(); // a write to memory cannot fail
        }
    }
    std::fclose(console_out);
    return 0;
}
