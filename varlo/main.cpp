/*
 * Hands the command line to client_main and returns its exit code.
 */
#include <string>
#include <vector>

#include "varlo/main/client_main.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return varlo::client_main(arguments);
}
