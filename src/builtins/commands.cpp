// Interpreter commands: exit, pause, clear and the listings who, whos, which, what.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/display.h"
#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "classes/scalar.h"
#include "machine/exit.h"
#include "grammar.tab.h"
#include "machine/scripts.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/signals.h"
#include "system/realtime.h"
#include "machine/symtab.h"
#include "platform/console.h"
#include "platform/tempfile.h"

namespace {
constexpr char kTooManyArguments[] = "Too many arguments";      // exit and pause take at most one
constexpr char kNotSuitableElement[] = "Not suitable element";  // a value the listings cannot describe
}  // namespace

/* exit_interpreter n: at top level ends the program with status 0 or the
   Integer argument; inside a function abandons the statement silently. More
   than one argument, or one that is not an Integer, is an error. */
void exit_interpreter() {
  // The count comes from the code stream after the instruction. The arguments come off the value
  // stack last first, so args[0] ends up as the first one written.
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  // Every argument is released before the error, because execerror does not come back to release
  // them.
  if (args.size() > 1) {
    release_command_arguments(args);
    execerror(kTooManyArguments, "exit()");
  }
  int status = 0;
  if (!args.empty()) {
    const Symbol* arg = args[0];
    // Only an Integer variable or constant gives the status, so exit(2.0) is refused as a Real.
    const bool integer = arg->cls == CLS_INTEGER && (arg->type == VAR || arg->type == CONST);
    if (integer) status = arg->u.i;
    // The status is read before the release, because releasing may free a literal argument.
    release_command_arguments(args);
    if (!integer) execerror("Not suitable argument class in exit()", "");
  }
  if (g_call_depth > 0) silent_abandon();
  exit_interpreter_path(status, false);
}

// ---- shared helpers of the commands -------------------------------------------------

std::vector<Symbol*> command_arguments(intptr_t n) {
  // Filled from the back: for pause("x", 2) the first pop puts 2 into args[1] and the second puts
  // "x" into args[0].
  std::vector<Symbol*> args(static_cast<size_t>(n));
  for (intptr_t i = n - 1; i >= 0; --i) args[static_cast<size_t>(i)] = pop();
  return args;
}

// Leaves args empty, so a later release or loop over it does nothing.
void release_command_arguments(std::vector<Symbol*>& args) {
  for (Symbol* s : args) release_operand(s);
  args.clear();
}

// Names of bookkeeping symbols that sit in the symbol table but are never shown in a listing.
bool is_reserved_name(const std::string& name) {
  static const char* const kReserved[] = {"TOPSYM", "LOCAL_TOPSYM", "MAT_LAST", "POLY_LAST", "RAT_LAST",
                                          "LIST_LAST", "STR_LAST", "COMP_LAST", "END_OF_FUNCTION"};
  for (const char* r : kReserved)
    if (name == r) return true;
  return false;
}

// Visits the locals of the running function (call_locals_first up to and including
// call_locals_last), then calls between once, then visits the globals after TOPSYM. Without a
// running function both the locals and between are skipped. Nameless symbols and reserved names
// are never visited.
void for_each_listed_symbol(const std::function<void(Symbol*)>& visit, const std::function<void()>& between) {
  if (g_call_depth > 0 && call_locals_first && call_locals_last) {
    for (Symbol* s = call_locals_first; s; s = s->next) {
      if (!s->name.empty() && !is_reserved_name(s->name)) visit(s);
      // The next chain goes on past the locals into other symbols, so the walk stops at the last
      // local.
      if (s == call_locals_last) break;
    }
    if (between) between();
  }
  // TOPSYM is itself a marker and is not listed; a null TOPSYM lists no globals.
  for (Symbol* s = TOPSYM ? TOPSYM->next : nullptr; s; s = s->next)
    if (!s->name.empty() && !is_reserved_name(s->name)) visit(s);
}

// Each name takes its length plus two for ", ". A wrap comes only when the line already holds
// text, so a name wider than kListWidth still prints on an empty line.
void NameWrapper::add(const std::string& name) {
  const size_t width = name.size() + 2;
  if (column_ > 0 && column_ + width > kListWidth) {
    fputc('\n', out_);
    column_ = 0;
  }
  fprintf(out_, "%s, ", name.c_str());
  column_ += width;
}

// Ends a non-empty last line and resets the column, so the same wrapper can start a new block.
void NameWrapper::finish() {
  if (column_ > 0) fputc('\n', out_);
  column_ = 0;
}

// When the temporary file cannot be made, a warning names the temp folder and fp_ keeps its
// initial value instead of a file.
ScratchListing::ScratchListing(const char* prefix, const char* failure) {
  if (FILE* fp = temp_file_create(prefix, "", &path_)) {
    fp_ = fp;
  } else {
    warning(failure, temp_folder().c_str());
  }
}

// Only a real temporary file is closed and unlinked here. After show, fp_ is stdout and the
// destructor does nothing.
ScratchListing::~ScratchListing() {
  if (fp_ == stdout) return;
  fclose(fp_);
  unlink(path_.c_str());
}

// The file is closed first so that its contents are flushed before ShowPaged reads it by path.
// Setting fp_ to stdout tells the destructor that the cleanup is done.
void ScratchListing::show() {
  if (fp_ == stdout) return;
  fclose(fp_);
  fp_ = stdout;
  ShowPaged(path_.c_str());
  unlink(path_.c_str());
}

// ---- pause ---------------------------------------------------------------------------

namespace {
// Polled by console_sleep_ms so that a pending interrupt cuts a pause sleep short.
bool interrupt_waiting() { return interrupt_pending.load() != 0; }

// Waits for one key from the terminal; Ctrl-C goes the way of an interrupt.
// Without a terminal there is nobody to press a key: the wait is skipped.
void wait_for_key() {
  if (!console_input_is_terminal()) return;
  int key;
  {
    // Raw mode is scoped to this block, so the terminal is restored before SIGINT is raised below.
    ConsoleRawMode raw;
    do {
      key = console_read_key();
      // An interrupted read lets check_interrupt act on a pending interrupt. If it returns, the
      // read is retried.
      if (key == CONSOLE_KEY_INTERRUPTED) check_interrupt();
    } while (key == CONSOLE_KEY_INTERRUPTED);
  }
  // In raw mode Ctrl-C arrives as key 3, not as a signal. Raising SIGINT sends it down the normal
  // interrupt path, which check_interrupt then handles.
  if (key == 3) {
    raise(SIGINT);
    check_interrupt();
  }
}

// Overwrites the prompt with the same number of spaces between carriage returns, leaving the
// cursor at the line start: "ok" becomes "\r  \r".
void erase_text(const std::string& text) {
  std::string line = "\r" + std::string(text.size(), ' ') + "\r";
  console_write(line.c_str());
}

// Accepts an Integer or Real variable or constant; otherwise it returns false and leaves seconds
// unchanged.
bool scalar_seconds(const Symbol* s, double* seconds) {
  if ((s->type != VAR && s->type != CONST)) return false;
  if (s->cls == CLS_INTEGER) {
    *seconds = s->u.i;
    return true;
  }
  if (s->cls == CLS_REAL) {
    *seconds = s->u.d;
    return true;
  }
  return false;
}

// A String whose text is null reads as empty, while a String symbol with no object is refused.
bool string_text(const Symbol* s, std::string* text) {
  if ((s->type != VAR && s->type != CONST) || s->cls != CLS_STRING || !s->u.obj) return false;
  const kxString* str = s->u.str;
  *text = str->text ? str->text : "";
  return true;
}

void sleep_seconds(double seconds) {
  // Sleeps are in milliseconds: 0.0005 s gives 0.5 ms and returns at once, as do negative values.
  const double ms = seconds * 1000.0;
  if (!(ms >= 1.0)) return;  // also NaN
  // Caps a sleep at 10^9 ms, so 1e7 s (1e10 ms) sleeps the cap and the cast to long stays in
  // range.
  const long limit = 1000L * 1000L * 1000L;
  // RtIdle lives only for the sleep. A false result from the sleep goes to check_interrupt.
  if (RtIdle idle; !console_sleep_ms(ms > static_cast<double>(limit) ? limit : static_cast<long>(ms), interrupt_waiting))
    check_interrupt();
}
}  // namespace

/* pause_execution n: waits for a key, or sleeps, optionally showing a text. */
void pause_execution() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  if (args.size() > 2) {
    release_command_arguments(args);
    execerror(kTooManyArguments, "pause()");
  }
  std::string text;
  double seconds = 0.0;
  bool ok = true;
  // pause() waits for a key with the default text. pause(s) waits with s, pause(t) sleeps t
  // seconds with no text, and pause(s, t) shows s and sleeps.
  enum { KEY, SLEEP } mode = KEY;
  if (args.empty()) {
    text = "Please hit any key to continue !!";
  } else if (args.size() == 1) {
    if (string_text(args[0], &text)) {
      mode = KEY;
    } else if (scalar_seconds(args[0], &seconds)) {
      mode = SLEEP;
    } else {
      ok = false;
    }
  } else {
    // With two arguments the order is fixed, text then time, so pause(2, "x") is refused.
    ok = string_text(args[0], &text) && scalar_seconds(args[1], &seconds);
    mode = SLEEP;
  }
  // Released before the class check, since text and seconds are already copied out and the error
  // must leave nothing held.
  release_command_arguments(args);
  if (!ok) execerror("Not suitable argument class in pause()", "");
  if (mode == KEY) {
    console_write(text.c_str());
    wait_for_key();
    // The key prompt is erased once a key comes, while the text shown before a sleep stays on the
    // line.
    erase_text(text);
  } else {
    console_write(text.c_str());
    sleep_seconds(seconds);
  }
}

// ---- clear ----------------------------------------------------------------------------

/* clear_symbols n: without arguments clears the screen; else removes the
   named variables, constants and undefined names with their values. */
void clear_symbols() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  if (args.empty()) {
    console_clear_screen();
    return;
  }
  // Each argument is handled in place. A cleared one becomes null so the closing loop does not
  // release it a second time.
  for (Symbol*& s : args) {
    // Functions, builtins and commands only draw a warning and are left as they are.
    if (s->type != VAR && s->type != CONST && s->type != UNDEF) {
      warning_symbols("The symbol can not be cleared", s);
      continue;
    }
    if (s->name.empty()) continue;  // a literal: released with the arguments
    // An UNDEF name has no value to release, but its value and class are reset like the others.
    if (s->type != UNDEF) release_value(s);
    s->u = SymbolValue{};
    s->type = UNDEF;
    s->cls = CLS_UNKNOWN;
    // This release stands in for release_operand for a cleared name.
    release_symbol(s);
    s = nullptr;
  }
  for (Symbol* s : args)
    if (s) release_operand(s);
}

// ---- who ----------------------------------------------------------------------------------

namespace {
// Names that are undefined are listed along with variables and constants.
bool is_listed_kind(const Symbol* s) { return s->type == VAR || s->type == CONST || s->type == UNDEF; }
}  // namespace

/* list_who: the names of the variables, locals of the running function first. */
void list_who() {
  NameWrapper names(stdout);
  for_each_listed_symbol(
      [&](Symbol* s) {
        if (is_listed_kind(s)) names.add(s->name);
      },
      [&] {
        fputs("\n\n", stdout);  // the locals' line ends here, without a further line end
        // A fresh wrapper resets the column, so the globals start at column 0 after the blank
        // line.
        names = NameWrapper(stdout);
      });
  names.finish();
}

// ---- whos ---------------------------------------------------------------------------------

namespace {
const char* const kWhosHeader = "                 Name        Class     Size(Value)\n\n";

void whos_matrix_line(FILE* out, const Symbol* s) {
  // Both tables are indexed by the matrix kind, in the order from MAT_REAL to MAT_CRAT that the
  // range check below admits.
  static const char* const kMatrixKinds[] = {"      Re_Matrix  ", "      Co_Matrix  ", "   Re_Po_Matrix  ",
                                             "   Co_Po_Matrix  ", "   Re_Ra_Matrix  ", "   Co_Ra_Matrix  "};
  static const char* const kArrayKinds[] = {"       Re_Array  ", "       Co_Array  ", "    Re_Po_Array  ",
                                            "    Co_Po_Array  ", "    Re_Ra_Array  ", "    Co_Ra_Array  "};
  const Matrix* m = s->u.mat;
  if (s->cls == CLS_INDEX) {
    // An index vector shows one length, so 1x5 and 5x1 both print 5; any other index prints rows x
    // cols.
    if (MatIsVector(m))
      fprintf(out, " %20s          Index  %3d\n", s->name.c_str(), m->rows == 1 ? m->cols : m->rows);
    else
      fprintf(out, " %20s          Index  %3d x %3d\n", s->name.c_str(), m->rows, m->cols);
    return;
  }
  // Checked before the table lookup, so an unknown kind raises an error instead of reading past
  // the tables.
  if (m->cls < MAT_REAL || m->cls > MAT_CRAT) execerror_symbols(kNotSuitableElement, s);
  const char* kind = s->cls == CLS_MATRIX ? kMatrixKinds[m->cls] : kArrayKinds[m->cls];
  fprintf(out, " %20s%s%3d x %3d\n", s->name.c_str(), kind, m->rows, m->cols);
}

// One line of the table; false when the class is outside it.
bool whos_line(FILE* out, const Symbol* s) {
  const char* name = s->name.c_str();
  // Tested before the class, since an undefined name carries no value to describe.
  if (s->type == UNDEF) {
    fprintf(out, " %20s      Undefined       \n", name);
    return true;
  }
  switch (s->cls) {
    case CLS_STRING:
      // Prints -1 for a String symbol without an object.
      fprintf(out, " %20s         String  %3d char(s)\n", name, s->u.str ? s->u.str->length : -1);
      return true;
    case CLS_INTEGER:
      fprintf(out, " %20s        Integer    %d\n", name, s->u.i);
      return true;
    case CLS_REAL:
      fprintf(out, " %20s      Re_Number    %s\n", name, RealText(s->u.d, "%g").c_str());
      return true;
    case CLS_COMPLEX:
      fprintf(out, " %20s      Co_Number    %g + %g i\n", name, s->u.comp->re, s->u.comp->im);
      return true;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX:
      // A matrix-class symbol without an object counts as outside the table.
      if (!s->u.mat) return false;
      whos_matrix_line(out, s);
      return true;
    case CLS_LIST:
      fprintf(out, " %20s           List  %3d\n", name, s->u.list ? s->u.list->length : 0);
      return true;
    default:
      return false;
  }
}

void whos_checked(FILE* out, const Symbol* s) {
  if (!whos_line(out, s)) execerror_symbols(kNotSuitableElement, s);
}
}  // namespace

/* list_whos n: the table of variables with class and size. */
void list_whos() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  if (!args.empty()) {
    fputs(kWhosHeader, stdout);
    for (Symbol* s : args) {
      // Explicitly named non-variables and nameless literals are warned about and skipped, not
      // treated as errors.
      if (s->name.empty() || !(s->type == VAR || s->type == CONST || s->type == UNDEF)) {
        warning_symbols("The symbol is not a variable", s);
        continue;
      }
      if (!whos_line(stdout, s)) {
        // The description is taken before the arguments are released, since the release may free
        // s.
        std::string description = symbol_description(s);
        release_command_arguments(args);
        execerror(kNotSuitableElement, description.c_str());
      }
    }
    release_command_arguments(args);
    return;
  }
  ScratchListing listing("Kivo.who.", "Whos file cann't open");
  FILE* out = listing.out();
  fputs(kWhosHeader, out);
  for_each_listed_symbol(
      [&](Symbol* s) {
        if (is_listed_kind(s)) whos_checked(out, s);
      },
      nullptr);
  listing.show();
}

// ---- which --------------------------------------------------------------------------------

namespace {
const char* const kWhichHeader = "\n                 Name      File|Built-in\n\n";

bool is_user_function(const Symbol* s) { return s->type == FUNCTION || s->type == PROCEDURE; }
bool is_builtin(const Symbol* s) { return s->type == BUILTIN_FUNC || s->type == BUILTIN_PROC; }

void which_function_line(FILE* out, const Symbol* s) {
  if (is_builtin(s)) {
    fprintf(out, " %20s      Built-in Function\n", s->name.c_str());
    return;
  }
  const FuncRec* f = s->u.func;
  // A user function with a recorded file shows it; one without a file shows an empty origin.
  if (f && !f->file.empty())
    fprintf(out, " %20s      %s\n", s->name.c_str(), f->file.c_str());
  else
    fprintf(out, " %20s        \n", s->name.c_str());
}
}  // namespace

/* list_which n: where functions come from, and where named files are found. */
void list_which() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  if (!args.empty()) {
    fputs(kWhichHeader, stdout);
    for (Symbol* s : args) {
      // A function or builtin shows its origin, a WHICH symbol is a command, and a String is a
      // script name. Anything else draws a warning.
      if (is_user_function(s) || is_builtin(s)) {
        which_function_line(stdout, s);
      } else if (s->type == WHICH) {
        fprintf(stdout, " %20s      Built-in Command\n", s->name.c_str());
      } else if ((s->type == VAR || s->type == CONST) && s->cls == CLS_STRING && s->u.str && s->u.str->text) {
        const std::string name = s->u.str->text;
        std::string path;
        // Tries the extensions in the order kv, kx, mat, and keeps the first one that gives a
        // non-empty path.
        for (const char* ext : {"kv", "kx", "mat"}) {
          path = g_find_script(name, "", ext);
          if (!path.empty()) break;
        }
        // A script found under no extension ends the whole command; lines already printed stay on
        // screen.
        if (path.empty()) {
          release_command_arguments(args);
          err_cannot_find_file(name.c_str());
        }
        fprintf(stdout, " %s: %s\n", name.c_str(), path.c_str());
      } else {
        warning_symbols("The symbol is not a function", s);
      }
    }
    release_command_arguments(args);
    return;
  }
  ScratchListing listing("Kivo.whi.", "Which file cann't open");
  FILE* out = listing.out();
  fputs(kWhichHeader, out);
  for_each_listed_symbol(
      [&](Symbol* s) {
        if (is_user_function(s) || is_builtin(s)) which_function_line(out, s);
      },
      nullptr);
  listing.show();
}

// ---- what ---------------------------------------------------------------------------------

/* list_what: the names of the builtin and the user functions. */
void list_what() {
  ScratchListing listing("Kivo.wht.", "File for what-command cann't open");
  FILE* out = listing.out();
  // One wrapper serves both blocks. Each finish ends its block's last line and resets the column,
  // so the user functions start at column 0.
  NameWrapper names(out);
  fputs("[Builtin Functions]\n\n", out);
  for_each_listed_symbol(
      [&](Symbol* s) {
        if (is_builtin(s)) names.add(s->name);
      },
      nullptr);
  names.finish();
  fputs("\n[User Functions]\n\n", out);
  for_each_listed_symbol(
      [&](Symbol* s) {
        if (is_user_function(s)) names.add(s->name);
      },
      nullptr);
  names.finish();
  listing.show();
}
