// Where the installation lives and which preprocessor runs.
#pragma once
#include <string>

// The installation folder: KIVODIR when set; else the folder above the
// executable's bin/ when it holds inputs/, else the source tree of the build,
// else the compiled-in install prefix.
std::string installation_folder();
// The preprocessor command: KIVOCPP, else cpp under the installation's bin/, else cpp on PATH.
std::string preprocessor_program();
void remember_program_path(const char* argv0);
