#include <cstdio>

#include "platform/files.h"
#include "run/conversion_run.h"

int main(int argc, char** argv)
{
    rastex::set_binary_stdio();
    rastex::console con = rastex::make_console(stdin, stdout);
    return rastex::run_conversion(argc, argv, con);
}
