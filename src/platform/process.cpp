#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::vector<pid_t> g_children;  // started and not yet collected
}

int process_spawn(const std::vector<std::string>& argv, int in_fd, int out_fd, pid_t* pid) {
  if (argv.empty()) return ENOENT;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  // The interpreter ignores SIGPIPE for its pipes and sockets; the child
  // starts with the default so that a closed reader ends it as usual.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) g_children.push_back(*pid);
  return rc;
}

void process_reap() {
  std::erase_if(g_children, [](pid_t p) {
    int status;
    return waitpid(p, &status, WNOHANG) != 0;
  });
}
