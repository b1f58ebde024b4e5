// libFuzzer target: each input is program text run by eval_string at the top
// level, inside a scratch folder, with the workspace put back to its start-up
// state afterwards so that every crash reproduces from its input alone.
//
// The host is kept out of reach: `exit` and `quit` end the input as an error
// does (the linker routes exit_interpreter_path here); no process can be started
// while an input runs (posix_spawn, fork, system, popen, exec* are routed here);
// relative file names land in the scratch folder, and where the kernel has
// Landlock, nothing outside the scratch folder, the fuzzer's own output folders
// and the temporary folder can be created, written or removed.
//
// Findings are what the interpreter must never do: a sanitizer report, an
// uncaught exception, a process exit other than `exit`/`quit`, a hang, or
// interpreter state that the top-level recovery left behind (a call, loop or
// definition still open).
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/landlock.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver/init.h"
#include "driver/lexer.h"
#include "core/options.h"
#include "driver/parser.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/fused.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/signals.h"
#include "machine/switch_table.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "platform/paths.h"
#include "driver/eval.h"

// Landlock ABI 3, newer than some kernel headers.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace {

// Longer inputs only slow the search down; the seed scripts are far shorter.
constexpr size_t kMaxInput = 4096;

bool running_input = false;
// The lowest descriptor that was free when the running input started.
int first_input_descriptor = 0;

// A program may loop for ever; that is the program's doing. After this long an
// input is interrupted as a keyboard interrupt would do it, so the fuzzer's own
// time-out is left for the loops that cannot be interrupted.
constexpr auto kInputBudget = std::chrono::seconds(2);

// The watchdog raises the interrupt flag for the input of its generation only.
struct Watchdog {
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t generation = 0;
  bool armed = false;
  std::chrono::steady_clock::time_point deadline;

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return armed; });
      const uint64_t watched = generation;
      if (!wake.wait_until(lock, deadline, [&] { return generation != watched; })) {
        interrupt_pending.store(1);
        wake.wait(lock, [&] { return generation != watched; });
      }
    }
  }
  void arm() {
    std::lock_guard<std::mutex> lock(mutex);
    interrupt_pending.store(0);
    ++generation;
    armed = true;
    deadline = std::chrono::steady_clock::now() + kInputBudget;
    wake.notify_all();
  }
  void disarm() {
    std::lock_guard<std::mutex> lock(mutex);
    armed = false;
    ++generation;
    interrupt_pending.store(0);
    wake.notify_all();
  }
};
// Never destroyed: its thread waits on it until the process ends.
Watchdog& watchdog = *new Watchdog;
std::string scratch;   // the working folder of every input, emptied after each
std::string home_cwd;  // the fuzzer's own working folder

// Start-up state of the workspace.
struct Baseline {
  // Every Symbol of both lists after start-up, by record and name: a record that
  // `clear` released can come back from the pool as another name.
  std::unordered_map<const Symbol*, std::string> symbols;
  Symbol* end_marker = nullptr;
  CodeWord* progbase = nullptr;
  Options options;
  LexerState lexer;
  // Named start-up variables and constants (ans, PI, EPS, ...) with their values.
  struct Named {
    Symbol* sym;
    std::string name;
    int type;
    int cls;
    SymbolValue u;
  };
  std::vector<Named> named;
};
Baseline base;

[[noreturn]] void harness_failure(const char* what) {
  fprintf(stderr, "\nkivo_fuzz: %s\n", what);
  fflush(stderr);
  abort();
}

std::string working_folder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

int remove_entry(const char* path, const struct stat*, int, struct FTW* ftw) {
  if (ftw->level > 0) remove(path);
  return 0;
}

void empty_scratch() {
  DIR* d = opendir(scratch.c_str());
  if (!d) {
    mkdir(scratch.c_str(), 0700);
    return;
  }
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(d);
  if (!empty) nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void remove_scratch() {
  if (scratch.empty()) return;
  nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  rmdir(scratch.c_str());
}

// ---- Landlock: writes only beneath the given folders ----------------------------------

std::string parent_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void restrict_writes(const std::vector<std::string>& writable) {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) {
    fputs("kivo_fuzz: no Landlock here; absolute file names of inputs are not confined\n", stderr);
    return;
  }
  __u64 rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                 LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                 LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                 LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = rights;
  const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    perror("kivo_fuzz: landlock_create_ruleset");
    return;
  }
  auto allow = [&](const std::string& path, __u64 allowed) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = allowed;
    rule.parent_fd = fd;
    syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    close(fd);
  };
  for (const std::string& dir : writable) allow(dir, rights);
  // /dev/null and the terminal; nothing can be created there.
  allow("/dev", LANDLOCK_ACCESS_FS_WRITE_FILE | (abi >= 3 ? LANDLOCK_ACCESS_FS_TRUNCATE : 0));
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    perror("kivo_fuzz: landlock_restrict_self");
  close(ruleset);
}

// The folders libFuzzer writes to: corpus folders, the artifact prefix's folder,
// the exact artifact path's folder, its working folder and the temporary folder.
std::vector<std::string> fuzzer_folders(int argc, char** argv) {
  std::vector<std::string> dirs = {scratch, home_cwd};
  const char* tmp = getenv("TMPDIR");
  dirs.emplace_back(tmp && *tmp ? tmp : "/tmp");
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-artifact_prefix=", 0) == 0) {
      std::string prefix = a.substr(strlen("-artifact_prefix="));
      dirs.push_back(!prefix.empty() && prefix.back() == '/' ? prefix : parent_folder(prefix));
    } else if (a.rfind("-exact_artifact_path=", 0) == 0) {
      dirs.push_back(parent_folder(a.substr(strlen("-exact_artifact_path="))));
    } else if (!a.empty() && a[0] != '-') {
      struct stat st {};
      if (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dirs.push_back(a);
    }
  }
  return dirs;
}

std::vector<std::string> pending_writable;

// Inputs run in the scratch folder, and a crash is written while one runs: the
// fuzzer's paths are made absolute before libFuzzer reads its flags, and artifacts
// go to the working folder unless a prefix is given.
std::string absolute(const std::string& path) {
  return path.empty() || path[0] == '/' ? path : home_cwd + "/" + path;
}

void absolute_paths(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  bool artifact_given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (a.rfind(flag, 0) == 0) {
        a = flag + absolute(a.substr(strlen(flag)));
        artifact_given = true;
      }
    }
    if (i > 0 && !a.empty() && a[0] != '-') a = absolute(a);
    args.push_back(a);
  }
  if (!artifact_given) args.push_back("-artifact_prefix=" + home_cwd + "/");
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();
}

// ---- the workspace ------------------------------------------------------------------

void take_baseline() {
  for (Symbol* head : {TOPSYM, LOCAL_TOPSYM}) {
    for (Symbol* s = head; s; s = s->next) {
      base.symbols.emplace(s, s->name);
      if (s->name.empty() || (s->type != VAR && s->type != CONST)) continue;
      if (s->cls != CLS_INTEGER && s->cls != CLS_REAL) harness_failure("a start-up variable holds an object");
      base.named.push_back({s, s->name, s->type, s->cls, s->u});
    }
  }
  base.end_marker = END_OF_FUNCTION;
  base.progbase = progbase;
  base.options = g_opt;
  base.lexer = lex;
}

// The record and the defaults of a function the input defined; its body goes with
// the code area, its locals with the local list. A parameter of function class may
// refer to another function's record: only the owner frees it.
void drop_function_record(Symbol* s) {
  FuncRec* f = s->u.func;
  s->u.func = nullptr;
  if (!f || f->sym != s) return;
  for (const FuncRec::Default& d : f->defaults) {
    if (d.type != FUNCTION && d.type != PROCEDURE && is_object_class(d.cls) && d.u.obj &&
        g_value_ops[d.cls].release)
      g_value_ops[d.cls].release(d.u.obj);
  }
  delete f;
}

bool from_startup(const Symbol* s) {
  auto it = base.symbols.find(s);
  return it != base.symbols.end() && it->second == s->name;
}

// Releases every Symbol of the list that start-up did not make, newest first.
void drop_new_symbols(Symbol* head, Symbol* tail) {
  for (Symbol* s = tail; s && s != head;) {
    Symbol* prev = s->prev;
    if (!from_startup(s)) {
      if (s->type == FUNCTION || s->type == PROCEDURE) drop_function_record(s);
      remove_symbol(s);
    }
    s = prev;
  }
}

// What the top-level recovery must always leave: no call, loop or definition open.
void check_top_level_state() {
  if (g_call_depth != 0) harness_failure("a call is still active after the input (g_call_depth != 0)");
  if (frame_depth() != 0) harness_failure("a call frame is still open after the input");
  if (g_loop_depth != 0) harness_failure("a loop is still active after the input (g_loop_depth != 0)");
  if (g_construct_depth != 0) harness_failure("g_construct_depth != 0 after the input");
  if (in_definition || install_local) harness_failure("a definition is still open after the input");
  if (recovery_eval_active != 0 || recovery_inline_active != 0)
    harness_failure("a recovery point is still counted as active after the input");
}

void restore_workspace() {
  release_replaced_functions();
  release_all_anonymous();
  drop_new_symbols(LOCAL_TOPSYM, local_list_tail());
  drop_new_symbols(TOPSYM, global_list_tail());
  END_OF_FUNCTION = base.end_marker;

  // Start-up variables and constants get their values back; one that `clear`
  // took out of the list comes back as a new Symbol, which then counts as start-up.
  std::unordered_set<const Symbol*> linked;
  for (Symbol* s = TOPSYM; s; s = s->next) linked.insert(s);
  for (Baseline::Named& n : base.named) {
    if (linked.count(n.sym) && n.sym->name == n.name) {
      if (n.sym->type == VAR || n.sym->type == CONST) release_value(n.sym);
    } else {
      n.sym = install(n.name.c_str(), n.cls, n.u);
      base.symbols[n.sym] = n.name;
    }
    n.sym->type = n.type;
    n.sym->cls = n.cls;
    n.sym->u = n.u;
  }

  // Function bodies live below the statement area: every body went with its function.
  // The whole store above the baseline goes, with the fused programs of its words
  // (a nested run can leave code above the store's end).
  release_code(base.progbase, code_store_end());
  release_switch_tables(base.progbase);
  progbase = progp = pc = base.progbase;
  saved_progbase = nullptr;
  machine_reset();

  g_opt = base.options;
  lex = base.lexer;
}

}  // namespace

// ---- process creation and exit, routed here by the linker (--wrap) ------------------------

extern "C" {
[[noreturn]] void __real__Z21exit_interpreter_pathib(int status, bool suppress_exit_files);
int __real_posix_spawn(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                       char* const[], char* const[]);
int __real_posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);
pid_t __real_fork();
int __real_system(const char*);
FILE* __real_popen(const char*, const char*);
int __real_execve(const char*, char* const[], char* const[]);
int __real_execv(const char*, char* const[]);
int __real_execvp(const char*, char* const[]);
int __real_close(int);

// `exit` and `quit` end the input like an error. The exits that the interpreter
// takes on its own (value stack overflow or underflow) stay real: the fuzzer
// reports them as a target that exited.
[[noreturn]] void __wrap__Z21exit_interpreter_pathib(int status, bool suppress_exit_files) {
  if (running_input && !suppress_exit_files) error_jump();
  __real__Z21exit_interpreter_pathib(status, suppress_exit_files);
}

int __wrap_posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                       const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (running_input) return EPERM;
  return __real_posix_spawn(pid, path, actions, attr, argv, envp);
}

int __wrap_posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  if (running_input) return EPERM;
  return __real_posix_spawnp(pid, file, actions, attr, argv, envp);
}

pid_t __wrap_fork() {
  if (running_input) {
    errno = EPERM;
    return -1;
  }
  return __real_fork();
}

int __wrap_system(const char* command) {
  if (running_input) return command ? -1 : 0;
  return __real_system(command);
}

FILE* __wrap_popen(const char* command, const char* mode) {
  if (running_input) {
    errno = EPERM;
    return nullptr;
  }
  return __real_popen(command, mode);
}

int __wrap_execve(const char* path, char* const argv[], char* const envp[]) {
  if (running_input) {
    errno = EPERM;
    return -1;
  }
  return __real_execve(path, argv, envp);
}

int __wrap_execv(const char* path, char* const argv[]) {
  if (running_input) {
    errno = EPERM;
    return -1;
  }
  return __real_execv(path, argv);
}

int __wrap_execvp(const char* file, char* const argv[]) {
  if (running_input) {
    errno = EPERM;
    return -1;
  }
  return __real_execvp(file, argv);
}

// `fclose` of a number with no streams closes the bare descriptor, as it should:
// an input must not close the descriptors that were open before it ran (the
// fuzzer's own output, corpus and the harness's files), which would leave the
// run without its log.
int __wrap_close(int fd) {
  if (running_input && fd >= 0 && fd < first_input_descriptor) return 0;
  return __real_close(fd);
}

// Allocation failure takes the allocator's "Out of memory !!" path instead of a
// sanitizer report; requests beyond 1 GB fail like those beyond the machine's memory.
const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=1024"; }

int LLVMFuzzerInitialize(int* argc, char*** argv) {
  home_cwd = working_folder();
  // One scratch folder per process, named by its id: a run that crashed leaves its
  // folder behind, and the next run removes the folders of processes that are gone.
  const char* tmp = getenv("TMPDIR");
  const std::string tmpdir = tmp && *tmp ? tmp : "/tmp";
  if (DIR* d = opendir(tmpdir.c_str())) {
    while (dirent* e = readdir(d)) {
      long pid = 0;
      if (sscanf(e->d_name, "kivo-fuzz-%ld", &pid) == 1 && pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 &&
          errno == ESRCH) {
        scratch = tmpdir + "/" + e->d_name;
        remove_scratch();
      }
    }
    closedir(d);
  }
  scratch = tmpdir + "/kivo-fuzz-" + std::to_string(getpid());
  remove_scratch();
  if (mkdir(scratch.c_str(), 0700) != 0) harness_failure("cannot make a scratch folder");
  atexit(remove_scratch);

  // As main does, without the banner, the start-up files or the file list.
  setenv("HOME", scratch.c_str(), 1);
  setenv("TMP", scratch.c_str(), 1);
  setenv("TEMP", scratch.c_str(), 1);
  setenv("LANG", "C", 1);
  unsetenv("PAGER");
  unsetenv("KIVOCPP");
  install_constants_epsilon();
  g_opt.program_path = (*argv)[0];
  remember_program_path((*argv)[0]);
  g_opt.compat_level = 5;
  if (!getenv("KIVODIR")) setenv("KIVODIR", installation_folder().c_str(), 1);
  setenv("KIVOINPUTS", (std::string(getenv("KIVODIR")) + "/inputs").c_str(), 1);
  g_opt.nocpp = 1;  // the preprocessor is a process
  g_opt.nofep = 1;
  g_opt.nohist = 1;
  install_signal_handlers();
  interpreter_init();
  take_baseline();
  std::thread([] { watchdog.run(); }).detach();
  absolute_paths(argc, argv);
  pending_writable = fuzzer_folders(*argc, *argv);
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput || memchr(data, '\0', size)) return -1;
  // Confined at the first input: libFuzzer's parent in -jobs mode runs none.
  if (!pending_writable.empty()) {
    restrict_writes(pending_writable);
    pending_writable.clear();
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  if (chdir(scratch.c_str()) != 0) {
    mkdir(scratch.c_str(), 0700);
    if (chdir(scratch.c_str()) != 0) harness_failure("cannot enter the scratch folder");
  }

  const int probe = dup(0);
  first_input_descriptor = probe >= 0 ? probe : 0;
  if (probe >= 0) __real_close(probe);
  running_input = true;
  watchdog.arm();
  try {
    Symbol* result = eval_string(text.c_str());
    release_symbol(result);
  } catch (const KivoJump&) {
    // The run loop's recovery point.
    parser_reset_state();
    report_at_top();
  }
  watchdog.disarm();
  running_input = false;

  check_top_level_state();
  try {
    restore_workspace();
  } catch (const KivoJump&) {
    harness_failure("releasing the input's variables raised an error: a value was released twice or is dangling");
  }
  if (chdir(home_cwd.c_str()) != 0) harness_failure("cannot return to the working folder");
  empty_scratch();
  fflush(stdout);
  return 0;
}
}  // extern "C"
