// zavahost: the program that stands in for the host application. It hands the
// command line to the command table (HostCommands.cpp), where each command is
// one entry and one source file.
#include "host/app/HostCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunHostCommandLine(args, std::cout, std::cerr);
}
