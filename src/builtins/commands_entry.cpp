// Keyboard entry of values (Integer, Real, Complex, String) and the read and
// edit commands that choose among the editors.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/display.h"
#include "builtins/matedit.h"
#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/objtable.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "classes/scalar.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/signals.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "platform/console.h"

namespace {
constexpr size_t kEntryMax = 1023;   // characters stored by a number entry
constexpr size_t kStringMax = 4095;  // characters of the string editor
constexpr int kCtrlC = 3;

// Ctrl-C read as a key in raw mode goes the way of a real interrupt.
[[noreturn]] void interrupt_by_key() {
  // raise(SIGINT) sends the signal to this process, so an interrupt typed as a key in raw mode
  // takes the same handling as one from the terminal; take_interrupt then leaves, as [[noreturn]]
  // requires.
  raise(SIGINT);
  check_interrupt();
  take_interrupt();
}

// A key, with signals taken as interrupts; the end of input counts as Enter.
int next_key() {
  for (;;) {
    // A read broken by a signal gives CONSOLE_KEY_INTERRUPTED; check_interrupt deals with the
    // signal and the loop waits for the next key.
    int key = console_read_key();
    if (key == CONSOLE_KEY_INTERRUPTED) {
      check_interrupt();
      continue;
    }
    // Turning the end of input into Enter lets an entry finish with whatever was typed before the
    // input closed.
    if (key == CONSOLE_KEY_END) return '\n';
    return key;
  }
}

// Reads keys up to Enter, storing and echoing those in `accepted`.
std::string number_entry(const char* accepted, bool ctrl_c_interrupts) {
  std::string text;
  // Raw mode lasts as long as `raw` lives, so keys arrive one at a time without the terminal's own
  // echo.
  ConsoleRawMode raw;
  for (;;) {
    int key = next_key();
    if (key == '\r' || key == '\n') break;
    // Real entry passes false, and since Ctrl-C is not in kRealKeys it is then simply ignored.
    if (key == kCtrlC && ctrl_c_interrupts) interrupt_by_key();
    // Both backspace codes remove the last stored character; "\b \b" steps back, blanks the echoed
    // character and steps back again.
    if (key == 8 || key == 127) {
      if (!text.empty()) {
        text.pop_back();
        console_write("\b \b");
      }
      continue;
    }
    // The key > 0 test matters because strchr also finds the string's terminating zero, which
    // would otherwise accept key 0; keys past kEntryMax characters are dropped without echo.
    if (key > 0 && std::strchr(accepted, key) && text.size() < kEntryMax) {
      text += static_cast<char>(key);
      char echo[2] = {static_cast<char>(key), '\0'};
      console_write(echo);
    }
  }
  return text;
}

const char* const kIntegerKeys = "0123456789-";
const char* const kRealKeys = "0123456789.Ee-";

double real_part_entry(double current) {
  std::string text = number_entry(kRealKeys, false);
  // strtod converts the longest valid prefix: "1.5E" gives 1.5, "1.2.3" gives 1.2, and "-" alone
  // gives 0.0 rather than the current value.
  return text.empty() ? current : strtod(text.c_str(), nullptr);
}
}  // namespace

int32_t IntegerEdit2(int32_t value, const char* name) {
  printf("%s = %d ----> ", name, value);
  fflush(stdout);
  std::string text = number_entry(kIntegerKeys, true);
  console_write("\r\n");
  // strtol stops at the first character that cannot continue the number, so "12-3" gives 12 and
  // "-" alone gives 0.
  return text.empty() ? value : static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

int32_t IntegerEdit(const char* name) {
  printf("%s = ", name);
  fflush(stdout);
  std::string text = number_entry(kIntegerKeys, true);
  console_write("\r\n");
  // With no current value to keep, an empty entry yields 0.
  return text.empty() ? 0 : static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

double RealEdit2(double value, const char* name) {
  char buffer[REAL_TEXT_SIZE];
  // The current value is shown in %G form, so the prompt may show fewer digits than the stored
  // value has.
  printf("%s = %s ----> ", name, RealToText(value, buffer, "%G"));
  fflush(stdout);
  double result = real_part_entry(value);
  console_write("\r\n");
  return result;
}

double RealEdit(const char* name) {
  printf("%s = ", name);
  fflush(stdout);
  double result = real_part_entry(0.0);
  console_write("\r\n");
  return result;
}

void CompEdit(Complex* c, const char* name) {
  // Each part keeps its old value when its entry is empty: Enter, then "2" Enter, keeps re and
  // sets im to 2.
  printf("%s = (%15.8E , %15.8E) ----> ", (name && *name) ? name : "Complex", c->re, c->im);
  console_write("( ");
  double re = real_part_entry(c->re);
  console_write(" , ");
  double im = real_part_entry(c->im);
  console_write(" )\n");
  // Both parts are stored only after both entries end, so leaving during the second entry never
  // leaves the value half changed.
  c->re = re;
  c->im = im;
}

namespace {
// The string editor's line: the text, the cursor and the kill buffer.
struct LineEditor {
  // The line is drawn as the prompt followed by the text; redraw depends on this.
  std::string prompt;
  std::string text;
  // Index into text, from 0 up to text.size(); insertions and deletions happen at this position.
  size_t cursor = 0;
  // Set by Ctrl-K and Ctrl-U and put back by Ctrl-Y; Ctrl-W does not change it.
  std::string kill;

  void bell() { console_write("\a"); }

  // "\r<prompt><text>", the rest of the old line erased, the cursor put back.
  void redraw() {
    fprintf(stderr, "\r%s%s\033[K", prompt.c_str(), text.c_str());
    // ESC[K clears what is left of a longer old line; ESC[nD moves back over the text after the
    // cursor, e.g. text "abcd" with cursor 1 writes ESC[3D.
    if (text.size() > cursor) fprintf(stderr, "\033[%zuD", text.size() - cursor);
    fflush(stderr);
  }

  void insert(const std::string& piece) {
    // An insertion that would pass kStringMax characters rings the bell and inserts nothing, as
    // does yanking an empty kill buffer.
    if (piece.empty() || text.size() + piece.size() > kStringMax) return bell();
    text.insert(cursor, piece);
    cursor += piece.size();
    redraw();
  }

  void move_to(size_t position) {
    cursor = position;
    redraw();
  }

  // Handles one key; false at Enter.
  bool key(int k) {
    switch (k) {
      case '\r': case '\n': return false;
      // interrupt_by_key never returns, so control cannot fall into the Ctrl-A case.
      case kCtrlC: interrupt_by_key();
      case 1: move_to(0); break;                                     // Ctrl-A
      case 5: move_to(text.size()); break;                           // Ctrl-E
      case 2: cursor > 0 ? move_to(cursor - 1) : bell(); break;      // Ctrl-B
      case 6: cursor < text.size() ? move_to(cursor + 1) : bell(); break;  // Ctrl-F
      case 4: case 127:                                              // Ctrl-D, Delete
        if (cursor >= text.size()) return bell(), true;
        text.erase(cursor, 1);
        redraw();
        break;
      case 8:                                                        // Ctrl-H
        if (cursor == 0) return bell(), true;
        text.erase(--cursor, 1);
        redraw();
        break;
      case 11:                                                       // Ctrl-K
        if (cursor >= text.size()) return bell(), true;
        // Ctrl-K cuts from the cursor to the end of the line into the kill buffer.
        kill = text.substr(cursor);
        text.erase(cursor);
        redraw();
        break;
      case 21:                                                       // Ctrl-U
        if (text.empty()) return bell(), true;
        kill = text;
        text.clear();
        move_to(0);
        break;
      case 23: {                                                     // Ctrl-W
        if (cursor == 0) return bell(), true;
        // The start moves left over spaces and then over one word: for "ab cd  " with cursor 7 it
        // stops at 3, leaving "ab " with the cursor at 3.
        size_t start = cursor;
        while (start > 0 && text[start - 1] == ' ') --start;
        while (start > 0 && text[start - 1] != ' ') --start;
        text.erase(start, cursor - start);
        move_to(start);
        break;
      }
      case 25: insert(kill); break;                                  // Ctrl-Y
      // The escape sequence is read key by key here, in the same raw mode.
      case 27: escape(); break;
      default:
        // Only printable ASCII is inserted; every other control key rings the bell.
        if (k >= 32 && k < 127) {
          insert(std::string(1, static_cast<char>(k)));
        } else {
          bell();
        }
    }
    return true;
  }

  // Escape sequences of the arrow keys: ESC [ D (left), ESC [ C (right).
  void escape() {
    if (next_key() != '[') return bell();
    int k = next_key();
    if (k == 'D') {
      cursor > 0 ? move_to(cursor - 1) : bell();
    } else if (k == 'C') {
      cursor < text.size() ? move_to(cursor + 1) : bell();
    } else if (k == '3' && next_key() == '~') {
      key(127);
    } else {
      bell();
    }
  }
};
}  // namespace

void kxStringEdit(kxString* s, const char* name) {
  kxStringCheckDefined(s, "kxStringEdit()");
  LineEditor editor;
  editor.prompt = (name && *name) ? std::string(name) + " = " : std::string("String = ");
  // The copy uses the stored length rather than searching for a terminating zero.
  editor.text.assign(s->text, static_cast<size_t>(s->length));
  editor.cursor = editor.text.size();
  fprintf(stderr, "%s%s", editor.prompt.c_str(), editor.text.c_str());
  fflush(stderr);
  {
    // Raw mode is limited to the key loop, so the closing newline is written in normal mode.
    ConsoleRawMode raw;
    while (editor.key(next_key())) {
    }
  }
  console_write("\r\n");
  // The edited text becomes a new string whose contents are copied into `s`. The flag is set after
  // that copy, and the temporary string is then released.
  kxString* edited = kxStringFromText(editor.text.c_str());
  kxStringCopyAll(s, edited);
  s->flag = OBJ_VAR_STRING;
  kxStringUndef(edited);
}

// ---- read and edit ------------------------------------------------------------------

namespace {
void release_arguments(std::vector<Symbol*>& args) { release_command_arguments(args); }

// Keyboard entry reads raw keys from a terminal; anything else is refused
// before a prompt is written.
void require_terminal(std::vector<Symbol*>& args, const Symbol* s) {
  // The check comes before any prompt, so nothing is printed when the entry is refused.
  if (console_input_is_terminal()) return;
  // The name is copied before the arguments are released, since releasing may free undefined
  // symbols.
  std::string name = s->name;
  release_arguments(args);
  execerror("Keyboard entry needs a terminal (standard input is not one)", name.c_str());
}

// Runs the class's editor on a variable. An UNSET variable gets a fresh value.
void edit_variable(std::vector<Symbol*>& args, Symbol* s) {
  const char* name = s->name.c_str();
  // For an UNSET variable the editors without a current value are used, so an empty entry gives 0.
  const bool fresh = s->type == UNSET;
  switch (s->cls) {
    case CLS_INTEGER:
      require_terminal(args, s);
      s->u.i = fresh ? IntegerEdit(name) : IntegerEdit2(s->u.i, name);
      break;
    case CLS_REAL:
      require_terminal(args, s);
      s->u.d = fresh ? RealEdit(name) : RealEdit2(s->u.d, name);
      break;
    case CLS_COMPLEX: {
      require_terminal(args, s);
      // A new Complex starting at (0, 0) replaces any old object, which is released first.
      if (fresh || s->u.obj == nullptr) {
        if (s->u.obj) CompUndef(s->u.comp);
        s->u.comp = CompDef(name, 0.0, 0.0);
        s->u.comp->flag = OBJ_VAR_COMPLEX;
      }
      CompEdit(s->u.comp, name);
      break;
    }
    case CLS_STRING: {
      require_terminal(args, s);
      // A negative length also counts as no usable string, so editing starts from a new empty one.
      if (fresh || s->u.obj == nullptr || s->u.str->length < 0) {
        if (s->u.obj) kxStringUndef(s->u.str);
        s->u.str = kxStringDef(name, 0);
        s->u.str->flag = OBJ_VAR_STRING;
      }
      kxStringEdit(s->u.str, name);
      break;
    }
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX:
      require_terminal(args, s);
      MatEditSymbol(s);
      break;
    case CLS_POLYNOMIAL:
      require_terminal(args, s);
      // A negative degree also counts as no usable polynomial.
      if (fresh || s->u.poly == nullptr || s->u.poly->degree < 0) {  // a new variable starts from 0
        if (s->u.poly) PolyUndef(s->u.poly);
        s->u.poly = PolyConstDef(0.0);
        ObjSetName(s->u.poly, name);
        s->u.poly->flag = OBJ_VAR_POLYNOMIAL;
      }
      PolyEdit(s->u.poly);
      break;
    case CLS_RATIONAL:
      require_terminal(args, s);
      // A negative numerator or denominator degree also counts as no usable rational.
      if (fresh || s->u.rat == nullptr || s->u.rat->nd < 0 || s->u.rat->dd < 0) {  // from 0 / 1
        if (s->u.rat) RatUndef(s->u.rat);
        s->u.rat = RatConstDef(0.0);
        ObjSetName(s->u.rat, name);
        s->u.rat->flag = OBJ_VAR_RATIONAL;
      }
      RatEdit(s->u.rat);
      break;
    default: {
      std::string text = s->name;
      release_arguments(args);
      execerror("Keyboard entry of this class is not available in this version", text.c_str());
    }
  }
  // Every editor that returns leaves the symbol defined.
  s->type = VAR;
}

[[noreturn]] void refuse(std::vector<Symbol*>& args, const char* message, const Symbol* s) {
  // The description is taken before the arguments are released, because releasing may free the
  // symbol.
  std::string description = symbol_description(s);
  release_arguments(args);
  execerror(message, description.c_str());
}
}  // namespace

/* read_values n: keyboard entry of the n variables on the stack. */
void read_values() {
  // The instruction's operand gives the argument count, and pc moves past it.
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  for (Symbol* s : args) {
    // Every argument is checked before any prompt appears, so one bad argument refuses the whole
    // command and no variable changes.
    if (s->type == FUNCTION || s->type == PROCEDURE) refuse(args, "Function cann't be read", s);
    if (s->name.empty() || !(s->type == VAR || s->type == UNSET || s->type == UNDEF))
      refuse(args, "Arguments of 'read' must be variables", s);
  }
  for (Symbol* s : args) {
    if (s->type == UNDEF) {  // becomes a 1 x 1 zero Matrix there
      require_terminal(args, s);
      MatEditSymbol(s);
      continue;
    }
    if (s->type != VAR && s->type != UNSET) refuse(args, "Not a variable", s);
    edit_variable(args, s);
  }
  release_arguments(args);
}

/* edit_values n: keyboard editing of the n defined variables on the stack. */
void edit_values() {
  // Unlike read, edit accepts only defined variables, all checked before any editor starts.
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  for (Symbol* s : args) {
    if (s->type == FUNCTION || s->type == PROCEDURE) refuse(args, "Function cann't be edited", s);
    if (s->name.empty()) refuse(args, "Arguments of 'read' must be variables", s);
    if (s->type == UNSET) refuse(args, MSG_USED_BEFORE_SET, s);
    if (s->type == UNDEF) refuse(args, "Can't edit an undefined symbol", s);
    if (s->type != VAR) refuse(args, "Can't edit a number or a string", s);
  }
  for (Symbol* s : args) edit_variable(args, s);
  release_arguments(args);
}
