// Starting programs with pipes on their standard input and output.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

// Starts argv[0] (looked up along PATH unless it holds a '/') with standard
// input read from in_fd and standard output written to out_fd; every other
// descriptor of ours is close-on-exec. Returns 0, or the errno of the failure
// (a program that cannot be executed included). Does not wait.
int process_spawn(const std::vector<std::string>& argv, int in_fd, int out_fd, pid_t* pid);
// Collects every started child that has ended, without waiting for the others.
void process_reap();
