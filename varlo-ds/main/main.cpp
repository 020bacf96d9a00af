/*
 * Runs server_main on the arguments, skipping the program path if present.
 */
#include <string>
#include <vector>

#include "varlo-ds/server_main.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return varlo::server_main(arguments);
}
