#pragma once
// Runs a program of the system (a peer tool the tests check against) with an
// argument vector, no shell.

#include <string>
#include <vector>

namespace vttest {

// Path of the program on PATH; empty when it is not installed.
std::string findProgram(std::string const& name);
// Runs argv[0] (looked up on PATH) and collects its standard output; the
// exit status, or -1 when it could not be started or did not end normally.
int runProgram(std::vector<std::string> const& argv, std::string& out);

}  // namespace vttest
