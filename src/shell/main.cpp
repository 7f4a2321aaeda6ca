/*
 * Entry point: hands the command line to the shell's run, and main then returns 0.
 */
#include "shell/shell.hpp"

int main(int argc, char** argv) { qv::shell::run(argc, argv); }
