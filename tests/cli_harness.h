// Runs the built rastex as a user would: in a scratch folder of its own,
// with given arguments and bytes on standard input, and collects the exact
// bytes of standard output, the exit status and the files left behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace rastex_test {

struct cli_result {
    int status = -1;     // exit status, or -1 when a signal ended the process
    int signal = 0;      // the signal that ended it, if any
    std::string out;     // every byte written to standard output
    std::string err;     // every byte written to standard error
    long max_rss_kb = 0; // peak resident memory of the process
};

// How the tool's standard streams are set up for a run.
struct run_options {
    // Standard input: a file holding these bytes, or, when `produce` is
    // set, a pipe into which it writes from a process of its own.
    std::string stdin_bytes;
    std::function<void(std::FILE*)> produce;
    // Standard output: a file, or a pipe that the harness drains.
    bool stdout_pipe = false;
    // A nonzero limit of the tool's address space (ignored for an
    // emulated or sanitized tool, whose own machinery needs more).
    std::size_t address_space_mb = 0;
    // A nonzero limit of the size of the files the tool writes, as a full
    // disk sets it: a write beyond it fails (EFBIG, the signal ignored).
    std::size_t file_size_limit = 0;
};

// True when the tool runs through an emulator (valgrind, wine), whose own
// memory would be counted in max_rss_kb.
bool runs_emulated();

// True when the tool under test is the Windows build (rastex.exe), which
// shows names in the ANSI code page.
bool runs_windows_build();

// True when run_options::address_space_mb takes effect: the tool runs
// natively and without the sanitizers.
bool limits_address_space();

// Peak memory checks allow 64 MiB: the tool itself needs a few MiB, a
// header that made it reserve memory for claimed cells would need GiBs.
inline constexpr long memory_bound_kb = 64L * 1024;

// True when the peak is the tool's own, or within the bound. It is not
// for a tool run through an emulator, nor in a sanitized test process:
// a child's peak counts the pages it shares with the test process until
// it starts the tool, and AddressSanitizer keeps that process's freed
// memory (by the time one process has run the whole suite, over 64 MiB).
bool memory_bounded(const cli_result& r);

class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Runs rastex with this folder as its working directory. Without
    // stdin_bytes, standard input is empty (at its end at once).
    cli_result run(const std::vector<std::string>& args, const std::string& stdin_bytes = "") const;

    // The same with the standard streams set up as the options say.
    cli_result run_with(const std::vector<std::string>& args, const run_options& options) const;

    // Runs another program (found on PATH) the same way, natively, with
    // empty standard input.
    cli_result run_program(std::vector<std::string> command) const;

    // Runs rastex with standard input a pipe, into which `produce` writes
    // from a process of its own, and a limit of its address space if
    // address_space_mb is not 0.
    cli_result run_piped(const std::vector<std::string>& args, const std::function<void(std::FILE*)>& produce,
                         std::size_t address_space_mb = 0) const;

private:
    cli_result run_once(std::vector<std::string>& command, const run_options& options) const;
    cli_result run_command(std::vector<std::string>& command, const run_options& options, bool retry) const;

    std::filesystem::path path_;
};

} // namespace rastex_test
