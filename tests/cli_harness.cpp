#include "cli_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace rastex_test {

namespace {

// RASTEX_BINARY names another build of the tool; RASTEX_EMULATOR a program
// to run it through (for a binary built for another system).
std::vector<std::string> tool_command()
{
    std::vector<std::string> command;
    if (const char* emulator = std::getenv("RASTEX_EMULATOR"); emulator != nullptr && *emulator != '\0') {
        std::istringstream words(emulator);
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    const char* binary = std::getenv("RASTEX_BINARY");
    command.push_back(binary != nullptr && *binary != '\0' ? binary : RASTEX_BINARY);
    return command;
}

// A thread count that the suite's caller exported (RASTEX_THREADS=1, as
// the README's batch recipes set it) would choose the tool's count in
// every test and switch the comparisons below off: the suite starts
// without one, and only a test that sets it runs with it.
[[maybe_unused]] const bool caller_thread_count_dropped = [] {
    unsetenv("RASTEX_THREADS");
    return true;
}();

// RASTEX_TEST_THREADS lists thread counts ("2 3 8") to run the tool with
// besides one thread, each against the one-thread run.
std::vector<std::string> compared_thread_counts()
{
    std::vector<std::string> counts;
    if (const char* listed = std::getenv("RASTEX_TEST_THREADS")) {
        std::istringstream words(listed);
        for (std::string word; words >> word;) {
            counts.push_back(word);
        }
    }
    return counts;
}

// The regular files under a folder and their bytes; pipes and devices are
// left alone.
std::map<std::filesystem::path, std::string> files_under(const std::filesystem::path& folder)
{
    std::map<std::filesystem::path, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[entry.path()] = bytes.str();
        }
    }
    return files;
}

// Puts the regular files back as they were; those that hold their bytes
// still are left alone, times and all, as a test may look at those.
void restore_files(const std::filesystem::path& folder, const std::map<std::filesystem::path, std::string>& files)
{
    const auto now = files_under(folder);
    for (const auto& [path, bytes] : now) {
        if (files.find(path) == files.end()) {
            std::filesystem::remove(path);
        }
    }
    for (const auto& [path, bytes] : files) {
        const auto found = now.find(path);
        if (found == now.end() || found->second != bytes) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        }
    }
}

// The argv of a command, pointing into its words.
std::vector<char*> argv_of(std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// The exit status or signal of an ended process and its peak memory.
cli_result ended(int wstatus, const struct rusage& usage)
{
    cli_result result;
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    result.max_rss_kb = usage.ru_maxrss;
    return result;
}

} // namespace

bool runs_emulated()
{
    const char* emulator = std::getenv("RASTEX_EMULATOR");
    return emulator != nullptr && *emulator != '\0';
}

bool runs_windows_build()
{
    return tool_command().back().ends_with(".exe");
}

bool limits_address_space()
{
#ifdef RASTEX_SANITIZED
    return false;
#else
    return !runs_emulated();
#endif
}

bool memory_bounded(const cli_result& r)
{
#ifdef RASTEX_SANITIZED
    (void)r;
    return true;
#else
    return runs_emulated() || r.max_rss_kb < memory_bound_kb;
#endif
}

scratch_dir::scratch_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rastex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder");
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void scratch_dir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path_ / name, std::ios::binary) << bytes;
}

std::string scratch_dir::read(const std::string& name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool scratch_dir::exists(const std::string& name) const
{
    return std::filesystem::exists(path_ / name);
}

cli_result scratch_dir::run(const std::vector<std::string>& args, const std::string& stdin_bytes) const
{
    run_options options;
    options.stdin_bytes = stdin_bytes;
    return run_with(args, options);
}

cli_result scratch_dir::run_with(const std::vector<std::string>& args, const run_options& options) const
{
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), args.begin(), args.end());
    // A test that sets the count itself runs with it alone.
    const std::vector<std::string> counts = compared_thread_counts();
    if (counts.empty() || std::getenv("RASTEX_THREADS") != nullptr) {
        return run_command(command, options, runs_emulated());
    }
    // Every other count must give what one thread gives: the same status,
    // the same bytes on both streams and the same files, from the same
    // files before.
    const auto before = files_under(path_);
    setenv("RASTEX_THREADS", "1", 1);
    cli_result one = run_command(command, options, runs_emulated());
    const auto after = files_under(path_);
    for (const std::string& count : counts) {
        restore_files(path_, before);
        setenv("RASTEX_THREADS", count.c_str(), 1);
        const cli_result r = run_command(command, options, runs_emulated());
        std::string what = "RASTEX_THREADS=" + count + " against 1:";
        for (const auto& word : args) {
            what += " " + word;
        }
        EXPECT_EQ(r.status, one.status) << what;
        EXPECT_EQ(r.signal, one.signal) << what;
        EXPECT_EQ(r.out, one.out) << what;
        EXPECT_EQ(r.err, one.err) << what;
        const auto files = files_under(path_);
        EXPECT_EQ(files.size(), after.size()) << what;
        for (const auto& [path, bytes] : after) {
            const auto found = files.find(path);
            EXPECT_TRUE(found != files.end() && found->second == bytes) << what << ": " << path;
        }
    }
    restore_files(path_, after);
    unsetenv("RASTEX_THREADS");
    return one;
}

cli_result scratch_dir::run_program(std::vector<std::string> command) const
{
    return run_command(command, run_options{}, false);
}

cli_result scratch_dir::run_piped(const std::vector<std::string>& args, const std::function<void(std::FILE*)>& produce,
                                  std::size_t address_space_mb) const
{
    run_options options;
    options.produce = produce;
    options.address_space_mb = address_space_mb;
    return run_with(args, options);
}

cli_result scratch_dir::run_command(std::vector<std::string>& command, const run_options& options, bool retry) const
{
    // rastex prints something on every path that fails (each message ends
    // in CR LF), so a run through an emulator that ends in failure having
    // said nothing never reached the tool: Wine's client now and then loses
    // its server at start-up. Nor does rastex ever end with 127, which
    // Wine's loader gives when it fails as the process ends. Such runs are
    // tried again; native runs never are.
    cli_result result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run_once(command, options);
        const bool spoke = !result.out.empty() || result.err.find("\r\n") != std::string::npos;
        const bool emulator_failed = (!spoke && (result.status != 0 || result.signal != 0)) || result.status == 127;
        if (!retry || !emulator_failed) {
            break;
        }
    }
    return result;
}

cli_result scratch_dir::run_once(std::vector<std::string>& command, const run_options& options) const
{
    const std::vector<char*> argv = argv_of(command);
    const std::filesystem::path in_path = path_ / ".stdin";
    const std::filesystem::path out_path = path_ / ".stdout";
    const std::filesystem::path err_path = path_ / ".stderr";
    const std::size_t address_space_mb = limits_address_space() ? options.address_space_mb : 0;

    int in_pipe[2] = {-1, -1};
    pid_t producer = -1;
    if (options.produce) {
        if (pipe(in_pipe) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        producer = fork();
        if (producer == 0) {
            close(in_pipe[0]);
            std::FILE* out = fdopen(in_pipe[1], "wb");
            if (out != nullptr) {
                options.produce(out);
                std::fclose(out); // the tool may have stopped reading: a broken pipe ends us quietly
            }
            _exit(0);
        }
    } else {
        write(".stdin", options.stdin_bytes);
    }
    int out_pipe[2] = {-1, -1};
    if (options.stdout_pipe && pipe(out_pipe) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = options.produce ? in_pipe[0] : open(in_path.c_str(), O_RDONLY);
        const int out = options.stdout_pipe ? out_pipe[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(path_.c_str()) != 0) {
            _exit(127);
        }
        // Only the tool's own ends stay open, so that each pipe ends when
        // its writer does.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], in, out, err}) {
            if (fd > 2) {
                close(fd);
            }
        }
        if (address_space_mb != 0) {
            const rlim_t bytes = static_cast<rlim_t>(address_space_mb) << 20;
            struct rlimit limit {
                bytes, bytes
            };
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.file_size_limit != 0) {
            const auto bytes = static_cast<rlim_t>(options.file_size_limit);
            struct rlimit limit {
                bytes, bytes
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        alarm(120); // a hung tool is killed and reported as a signal
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    cli_result result;
    if (options.stdout_pipe) {
        char chunk[1 << 16];
        for (ssize_t n; (n = ::read(out_pipe[0], chunk, sizeof chunk)) > 0;) {
            result.out.append(chunk, static_cast<std::size_t>(n));
        }
        close(out_pipe[0]);
    }
    int wstatus = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &wstatus, 0, &usage) != pid) {
        throw std::runtime_error("cannot run the tool");
    }
    if (producer > 0) {
        kill(producer, SIGKILL); // whatever it still had to write is not wanted
        waitpid(producer, nullptr, 0);
    }
    const std::string piped_out = std::move(result.out);
    result = ended(wstatus, usage);
    result.out = options.stdout_pipe ? piped_out : read(".stdout");
    result.err = read(".stderr");
    for (const auto& file : {in_path, out_path, err_path}) {
        std::filesystem::remove(file);
    }
    return result;
}

} // namespace rastex_test
