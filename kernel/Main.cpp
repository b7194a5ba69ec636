// The program's entry point.
#include "kernel/Startup.hpp"

int main(int argc, char** argv) { return Startup::Run(argc, argv); }
