#include "cli_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), args.begin(), args.end());
    return run_command(command, stdin_bytes, runs_emulated());
}

cli_result scratch_dir::run_program(std::vector<std::string> command) const
{
    return run_command(command, "", false);
}

cli_result scratch_dir::run_command(std::vector<std::string>& command, const std::string& stdin_bytes, bool retry) const
{
    const std::filesystem::path in_path = path_ / ".stdin";
    const std::filesystem::path out_path = path_ / ".stdout";
    write(".stdin", stdin_bytes);
    const std::vector<char*> argv = argv_of(command);

    // rastex prints something on every path, so a run through an emulator
    // that ends in failure with no output at all never reached the tool:
    // Wine's client now and then loses its server at start-up. Nor does
    // rastex ever end with 127, which Wine's loader gives when it fails as
    // the process ends. Such runs are tried again; native runs never are.
    cli_result result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run_once(argv, in_path, out_path);
        const bool emulator_failed =
            (result.out.empty() && (result.status != 0 || result.signal != 0)) || result.status == 127;
        if (!retry || !emulator_failed) {
            break;
        }
    }
    std::filesystem::remove(in_path);
    std::filesystem::remove(out_path);
    return result;
}

cli_result scratch_dir::run_piped(const std::vector<std::string>& args, const std::function<void(std::FILE*)>& produce,
                                  std::size_t address_space_mb) const
{
    std::vector<std::string> command = tool_command();
    command.insert(command.end(), args.begin(), args.end());
    const std::vector<char*> argv = argv_of(command);
#ifdef RASTEX_SANITIZED
    address_space_mb = 0;
#endif
    if (runs_emulated()) {
        address_space_mb = 0;
    }

    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t producer = fork();
    if (producer == 0) {
        close(fds[0]);
        std::FILE* out = fdopen(fds[1], "wb");
        if (out != nullptr) {
            produce(out);
            std::fclose(out); // the tool may have stopped reading: a broken pipe ends us quietly
        }
        _exit(0);
    }
    const std::filesystem::path out_path = path_ / ".stdout";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(fds[0], 0) < 0 || dup2(out, 1) < 0 || chdir(path_.c_str()) != 0) {
            _exit(127);
        }
        if (address_space_mb != 0) {
            const rlim_t bytes = static_cast<rlim_t>(address_space_mb) << 20;
            struct rlimit limit {
                bytes, bytes
            };
            setrlimit(RLIMIT_AS, &limit);
        }
        alarm(120);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[0]);
    close(fds[1]);
    int wstatus = 0;
    struct rusage usage {};
    if (pid < 0 || producer < 0 || wait4(pid, &wstatus, 0, &usage) != pid) {
        throw std::runtime_error("cannot run the tool");
    }
    kill(producer, SIGKILL); // whatever it still had to write is not wanted
    waitpid(producer, nullptr, 0);
    cli_result result = ended(wstatus, usage);
    result.out = read(".stdout");
    std::filesystem::remove(out_path);
    return result;
}

cli_result scratch_dir::run_once(const std::vector<char*>& argv, const std::filesystem::path& in_path,
                                 const std::filesystem::path& out_path) const
{
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(path_.c_str()) != 0) {
            _exit(127);
        }
        alarm(120); // a hung tool is killed and reported as a signal
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int wstatus = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &wstatus, 0, &usage) != pid) {
        throw std::runtime_error("cannot run the tool");
    }
    cli_result result = ended(wstatus, usage);
    result.out = read(".stdout");
    return result;
}

} // namespace rastex_test
