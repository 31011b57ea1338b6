#include <string>
#include <vector>

#include "platform/files.h"
#include "run/conversion_run.h"

namespace {

int run(int argc, const char* const* argv)
{
    rastex::set_binary_stdio();
    rastex::console con = rastex::make_console(stdin, stdout, stderr);
    return rastex::run_conversion(argc, argv, con);
}

} // namespace

#ifdef _WIN32
// The command line in UTF-16, so that names outside the code page arrive whole.
int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::string> arguments = rastex::arguments_from_utf16(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) {
        pointers.push_back(a.c_str());
    }
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
