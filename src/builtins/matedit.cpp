#include "builtins/matedit.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "classes/datafile.h"
#include "classes/objtable.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "classes/scalar.h"
#include "core/errors.h"
#include "machine/signals.h"
#include "operators/matrix_arith.h"
#include "operators/submatrix.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {
constexpr int kScreenWidth = 80;
constexpr int kFieldWidth = 16;
constexpr int kVisibleFields = (kScreenWidth - 7) / kFieldWidth;  // VC
constexpr size_t kNumberMax = 63;   // characters of a number field (64-byte buffer)
constexpr size_t kIntegerMax = 9;   // digits of a count field: always fits an int
constexpr size_t kAnswerMax = 79;   // characters of a prompt answer (80-byte buffer)
constexpr int kPromptColumn = 25;
constexpr int kCtrlC = 3;
constexpr int kEnter = 13;

enum class View { kNone, kReal, kImag };

// The terminal went away: the edit ends as by quit.
struct HungUp {};

bool is_enter(int k) { return k == 10 || k == 13; }
bool is_backspace(int k) { return k == 8 || k == 127; }
bool is_digit(int k) { return k >= '0' && k <= '9'; }

// Motions and commands as the key table names them: the moves become 'h', 'j',
// 'k', 'l' (right also for Enter), the other keys their command character;
// 0 for a key the table does not name.
int translate(int key) {
  switch (key) {
    case 1: case '^': return '^';
    case 2: case 'h': return 'h';
    case 5: case '$': return '$';
    case 6: case 10: case 13: case ' ': case 'l': return 'l';
    case 11: case 'd': case 127: return 'd';
    case 12: return 12;
    case 14: case 'j': return 'j';
    case 16: case 'k': return 'k';
    case 25: case 'p': return 'p';
    case 27: case 'q': return 'q';
    default: break;
  }
  static const char kCommands[] = "<>CEFIOQRTZgimorsw";
  return key > 0 && key < 128 && std::strchr(kCommands, key) ? key : 0;
}

// Extended keys: the arrows become their letters, any other second code is
// the key with that code.
int unextend(int key) {
  if (key < SCREEN_KEY_EXTENDED) return key;
  switch (key - SCREEN_KEY_EXTENDED) {
    case 72: return 'k';
    case 75: return 'h';
    case 77: return 'l';
    case 80: return 'j';
    default: return key - SCREEN_KEY_EXTENDED;
  }
}

class MatEditor {
 public:
  MatEditor(Matrix* m, bool permit) : arg_(m), cur_(m), permit_(permit) {}
  Matrix* Run();

 private:
  // ---- records ----
  void Own(Matrix* m) { m->flag = OBJ_VAR_MATRIX; }  // spared by sweeps until dropped
  void Drop(Matrix*& m) {
    if (m && m != arg_ && m != cur_ && m != whole_) MatUndef(m);
    m = nullptr;
  }
  void DropAll();
  void SetCurrent(Matrix* m);
  void Reshaped();

  // ---- screen ----
  int Width() const { return cplx_ ? kVisibleFields / 2 : kVisibleFields; }
  void Move(int row, int col) {
    at_row_ = row;
    at_col_ = col;
    screen_move(row, col);
  }
  void DrawHeader();
  void DrawBody();
  void Redraw() {
    screen_clear();
    DrawHeader();
    DrawBody();
  }
  void PlaceCursor();
  void Bell() { screen_bell(); }
  void ReadHeight();
  void Resized();

  // ---- keys ----
  int Key();
  [[noreturn]] void InterruptKey();
  std::string Prompt(const char* prompt, bool one_key);
  std::string Field(int row, int col, int first, size_t blanks, bool number);

  // ---- commands ----
  int Execute(int action);
  bool MoveRight();
  bool MoveLeft();
  bool MoveDown();
  bool MoveUp();
  void ResetCursor() { cr_ = cc_ = top_ = left_ = 1, cp_ = 0; }
  int SizeEditor();
  void SetCount(bool columns, long count);
  void Goto();
  void NumberEntry(int first);
  void Delete();
  void Put();
  void Convert();
  void PartView(View view);
  void Quit();
  void BeforeFailure();
  void CleanUp(bool clear);

  Matrix* arg_;
  Matrix* cur_;
  Matrix* init_ = nullptr;
  Matrix* whole_ = nullptr;
  Matrix* yank_ = nullptr;
  Matrix* kept_ = nullptr;
  bool kept_row_ = false;
  bool permit_;
  bool cplx_ = false;
  View view_ = View::kNone;
  int rows_ = 0, cols_ = 0;
  int cr_ = 1, cc_ = 1, cp_ = 0, top_ = 1, left_ = 1;
  int mark_r_ = 0, mark_c_ = 0;
  int height_ = 24;
  int vr_ = 17;
  int at_row_ = 0, at_col_ = 0;
  std::function<void()> overlay_;  // what a prompt or field shows over the screen
  std::optional<ConsoleRawMode> raw_;
  std::optional<ScreenSession> session_;
};

bool g_editing = false;  // one edit at a time

void MatEditor::DropAll() {
  for (Matrix** m : {&init_, &yank_, &kept_}) Drop(*m);
  Matrix* whole = whole_;
  whole_ = nullptr;
  Drop(whole);
}

// Every new matrix takes the current one's name before it replaces it.
void MatEditor::SetCurrent(Matrix* m) {
  ObjSetName(m, ObjName(cur_->name));
  Own(m);
  Matrix* old = cur_;
  cur_ = m;
  Drop(old);
  rows_ = m->rows;
  cols_ = m->cols;
}

// After a command that makes a new matrix: cursor and view back to (1, 1) and the whole screen drawn.
void MatEditor::Reshaped() {
  rows_ = cur_->rows;
  cols_ = cur_->cols;
  ResetCursor();
  Redraw();
}

void MatEditor::DrawHeader() {
  char line[128];
  const char* name = ObjName(cur_->name);
  if (view_ == View::kReal)
    snprintf(line, sizeof line, " Name :  [ Re(%s) ]", name);
  else if (view_ == View::kImag)
    snprintf(line, sizeof line, " Name :  [ Im(%s) ]", name);
  else
    snprintf(line, sizeof line, " Name :  [ %s ]", name);
  Move(1, 1);
  screen_write(line);
  snprintf(line, sizeof line, " Size :  [ %3d,%3d ]", rows_, cols_);
  Move(2, 1);
  screen_write(line);
}

// Column headers and the element rows in view, written over the old ones.
void MatEditor::DrawBody() {
  char text[REAL_TEXT_SIZE], field[40];
  const int shown_cols = std::min(cols_ - left_ + 1, Width());
  const int shown_rows = std::min(rows_ - top_ + 1, vr_);
  for (int k = 0; k < shown_cols; ++k) {
    const int j = left_ + k;
    if (cplx_) {
      snprintf(field, sizeof field, "(%3d)-Real      (%3d)-Imag", j, j);
      Move(4, 11 + 2 * kFieldWidth * k);
    } else {
      snprintf(field, sizeof field, "(%3d)", j);
      Move(4, 13 + kFieldWidth * k);
    }
    screen_write(field);
  }
  for (int r = 0; r < shown_rows; ++r) {
    const int i = top_ + r;
    snprintf(field, sizeof field, "(%3d)", i);
    Move(5 + r, 1);
    screen_write(field);
    Move(5 + r, 7);
    for (int k = 0; k < shown_cols; ++k) {
      const int j = left_ + k;
      if (cplx_) {
        const ComplexValue c = C_MatElem(cur_, i, j);
        snprintf(field, sizeof field, "%16s", RealToText(c.re, text, "%16.8E"));
        screen_write(field);
        snprintf(field, sizeof field, "%16s", RealToText(c.im, text, "%16.8E"));
      } else {
        snprintf(field, sizeof field, "%16s", RealToText(MatElem(cur_, i, j), text, "%16.8E"));
      }
      screen_write(field);
    }
  }
}

void MatEditor::PlaceCursor() {
  if (rows_ == 0 || cols_ == 0) {
    Move(2, 12);
    return;
  }
  const int k = cc_ - left_;
  Move(5 + cr_ - top_, 8 + kFieldWidth * (cplx_ ? 2 * k + cp_ : k));
}

// Visible element rows: the screen height less the 7 rows around the body,
// and at least one on a terminal too low for the layout.
void MatEditor::ReadHeight() {
  height_ = screen_height();
  vr_ = std::max(1, height_ - 7);
}

// A resize takes the new height; the cursor stays in view and all is drawn again.
void MatEditor::Resized() {
  const int row = at_row_, col = at_col_;
  const int old_top = top_;
  ReadHeight();
  if (cr_ - top_ >= vr_) top_ = cr_ - vr_ + 1;
  Redraw();
  if (overlay_) overlay_();
  if (top_ == old_top || overlay_) {
    Move(row, col);
  } else {
    PlaceCursor();
  }
  Bell();
}

// One key. Signals are taken as interrupts, a resize redraws, the end of the terminal ends the edit.
int MatEditor::Key() {
  for (;;) {
    screen_flush();
    int key = session_->read_key();
    if (key == SCREEN_KEY_INTERRUPTED) {
      if (interrupt_pending.load()) InterruptKey();
      continue;
    }
    if (key == SCREEN_KEY_RESIZED) {
      Resized();
      continue;
    }
    if (key == SCREEN_KEY_END) throw HungUp{};
    if (key == kCtrlC) InterruptKey();
    return key;
  }
}

// Ctrl-C goes the way of SIGINT, and so does a signal that arrived: the
// screen is cleared and the terminal restored before the interpreter's
// interrupt path runs (it may end the process). Where SIGINT is ignored no
// handler takes the key, and the editor ends the process with status 1.
void MatEditor::InterruptKey() {
  if (!interrupt_pending.load()) raise(SIGINT);
  CleanUp(true);
  raw_.reset();
  session_.reset();
  check_interrupt();
  std::exit(1);
}

// A prompt at (2, 25) and its answer, read up to Enter (one key for a question).
std::string MatEditor::Prompt(const char* prompt, bool one_key) {
  std::string answer;
  const int col = kPromptColumn + 1 + static_cast<int>(std::strlen(prompt));
  overlay_ = [&] {
    Move(2, kPromptColumn);
    screen_write(prompt);
    Move(2, col);
    screen_clear_to_eol();
    screen_write(answer.c_str());
  };
  overlay_();
  for (;;) {
    int key = Key();
    if (is_enter(key)) break;
    if (is_backspace(key)) {
      if (!answer.empty()) answer.pop_back();
    } else if (key >= ' ' && key < 127 && answer.size() < kAnswerMax) {
      answer += static_cast<char>(key);
    } else {
      Bell();
    }
    if (one_key && !answer.empty()) break;
    Move(2, col);
    screen_clear_to_eol();
    screen_write(answer.c_str());
  }
  overlay_ = nullptr;
  Move(2, kPromptColumn);
  screen_clear_to_eol();
  return answer;
}

// A field edited in place: blanked and rewritten before every key, closed by Enter.
std::string MatEditor::Field(int row, int col, int first, size_t blanks, bool number) {
  std::string text(1, static_cast<char>(first));
  const size_t max = number ? kNumberMax : kIntegerMax;
  const std::string blank(blanks, ' ');
  overlay_ = [&] {
    Move(row, col);
    screen_write(blank.c_str());
    Move(row, col);
    screen_write(text.c_str());
  };
  for (;;) {
    overlay_();
    int key = Key();
    if (is_enter(key)) break;
    if (is_backspace(key)) {
      if (!text.empty()) text.pop_back();
    } else if ((is_digit(key) || (number && key > 0 && key < 128 && std::strchr("eE.-", key))) &&
               text.size() < max) {
      text += static_cast<char>(key);
    } else {
      Bell();  // not part of a number, or the field is full
    }
  }
  overlay_ = nullptr;
  return text;
}

// ---- motions ----------------------------------------------------------------------
// Each returns true when the view scrolled (the body must be redrawn).

bool MatEditor::MoveRight() {
  if (cplx_ && cp_ == 0) {
    cp_ = 1;
  } else if (cc_ < cols_) {
    ++cc_;
    cp_ = 0;
  } else if (cr_ < rows_) {
    ++cr_;
    cc_ = 1;
    cp_ = 0;
    left_ = 1;
  } else {
    return false;
  }
  return true;
}

bool MatEditor::MoveLeft() {
  if (cplx_ && cp_ == 1) {
    cp_ = 0;
  } else if (cc_ > 1) {
    --cc_;
    cp_ = cplx_ ? 1 : 0;
  } else if (cr_ > 1) {
    --cr_;
    cc_ = cols_;
    cp_ = cplx_ ? 1 : 0;
    left_ = std::max(1, cols_ - Width() + 1);
  } else {
    return false;
  }
  return true;
}

bool MatEditor::MoveDown() {
  if (cr_ < rows_) {
    ++cr_;
  } else if (cplx_ && cp_ == 0) {
    cp_ = 1;
    cr_ = top_ = 1;
  } else if (cc_ < cols_) {
    ++cc_;
    cp_ = 0;
    cr_ = top_ = 1;
  } else {
    return false;
  }
  return true;
}

bool MatEditor::MoveUp() {
  if (cr_ > 1) {
    --cr_;
  } else if (cplx_ && cp_ == 1) {
    cp_ = 0;
    cr_ = rows_;
    top_ = std::max(1, rows_ - vr_ + 1);
  } else if (cc_ > 1) {
    --cc_;
    cp_ = cplx_ ? 1 : 0;
    cr_ = rows_;
    top_ = std::max(1, rows_ - vr_ + 1);
  } else {
    return false;
  }
  return true;
}

// ---- size editor --------------------------------------------------------------------

// A new matrix of the new size, zeroed, the old contents kept at the top left.
void MatEditor::SetCount(bool columns, long count) {
  const long rows = columns ? rows_ : count, cols = columns ? count : cols_;
  if ((columns ? cols_ : rows_) == count) return;
  if (!MatSizeFits(rows, cols)) return Bell();
  BeforeFailure();
  Matrix* m = MatSameClassDef(cur_, rows, cols);
  MatSetZero(m);
  const int r = std::min<long>(rows, rows_), c = std::min<long>(cols, cols_);
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= c; ++j) {
      if (cplx_)
        C_MatElem(m, i, j) = C_MatElem(cur_, i, j);
      else
        MatElem(m, i, j) = MatElem(cur_, i, j);
    }
  SetCurrent(m);
  Reshaped();
}

// Returns the command that ended it ('r', 'w', 'q', 'T', 'C', 'R', 'I', 'Z',
// 'E'), or 0.
int MatEditor::SizeEditor() {
  if (view_ != View::kNone) return 0;
  bool column_field = false;
  for (;;) {
    Move(2, column_field ? 16 : 12);
    int key = unextend(Key());
    if (is_digit(key)) {
      std::string text = Field(2, column_field ? 16 : 12, key, 3, false);
      SetCount(column_field, strtol(text.c_str(), nullptr, 10));
      DrawHeader();
      key = kEnter;
    }
    switch (translate(key)) {
      case 'l':
        if (column_field) return 0;
        column_field = true;
        break;
      case 'j': return 0;
      case 'h': column_field = false; break;
      case 'k': break;
      case 'q': return 'q';
      case 'r': case 'w': case 'T': case 'C': case 'R': case 'I': case 'Z': case 'E':
        return translate(key);
      default: Bell(); break;
    }
  }
}

// ---- goto -----------------------------------------------------------------------------

void MatEditor::Goto() {
  if (rows_ == 0 || cols_ == 0) return;
  char line[64];
  auto show = [&] {
    snprintf(line, sizeof line, "Goto : [ %3d,%3d ]", cr_, cc_);
    Move(2, kPromptColumn);
    screen_write(line);
  };
  show();
  bool column_field = false;
  for (bool done = false; !done;) {
    overlay_ = show;
    Move(2, column_field ? 38 : 34);
    int key = unextend(Key());
    if (is_digit(key)) {
      std::string text = Field(2, column_field ? 38 : 34, key, 3, false);
      const long v = strtol(text.c_str(), nullptr, 10);
      if (column_field)
        cc_ = static_cast<int>(std::clamp<long>(v, 1, cols_));
      else
        cr_ = static_cast<int>(std::clamp<long>(v, 1, rows_));
      show();
      key = kEnter;
    }
    switch (translate(key)) {
      case 'l':
        if (column_field) done = true;
        column_field = true;
        break;
      case 'h': column_field = false; break;
      default: Bell(); break;
    }
  }
  overlay_ = nullptr;
  Move(2, kPromptColumn);
  screen_clear_to_eol();
  cp_ = 0;
  const int vc = kVisibleFields;
  if (!cplx_) {
    if (cc_ > vc / 2 && cc_ < cols_ - vc / 2)
      left_ = cc_ - vc / 2;
    else if (cc_ > vc / 2 && cols_ > vc)
      left_ = cols_ - vc + 1;
    else
      left_ = 1;
  } else {
    const int h = vc / 4;
    if (cc_ <= h)
      left_ = 1;
    else if (cc_ < cols_ - h)
      left_ = cc_ - h;
    else
      left_ = cols_ > vc / 2 ? cols_ - vc / 2 + 1 : 1;
  }
  if (cr_ > vr_ / 2 && cr_ < rows_ - vr_ / 2)
    top_ = cr_ - vr_ / 2;
  else if (cr_ > vr_ / 2 && rows_ > vr_)
    top_ = rows_ - vr_ + 1;
  else
    top_ = 1;
  DrawBody();
}

// ---- numbers --------------------------------------------------------------------------

// The text is taken as C takes a decimal number: its longest valid prefix, 0 when none.
void MatEditor::NumberEntry(int first) {
  const int k = cc_ - left_;
  const int col = 8 + kFieldWidth * (cplx_ ? 2 * k + cp_ : k);
  std::string text = Field(5 + cr_ - top_, col, first, 17, true);
  const double value = strtod(text.c_str(), nullptr);
  if (cplx_) {
    ComplexValue& c = C_MatElem(cur_, cr_, cc_);
    (cp_ ? c.im : c.re) = value;
  } else {
    MatSetAnyValue(cur_, cr_, cc_, value);
  }
  DrawBody();
}

// ---- rows and columns -------------------------------------------------------------------

void MatEditor::Delete() {
  const int which = Key();
  if (which != 'r' && which != 'c') return;
  if (view_ != View::kNone) return;
  const bool row = which == 'r';
  const int n = row ? rows_ : cols_, at = row ? cr_ : cc_;
  if (n == 1) return;
  BeforeFailure();
  Matrix* before = at > 1 ? (row ? MatCut(cur_, 1, 1, at - 1, cols_) : MatCut(cur_, 1, 1, rows_, at - 1)) : nullptr;
  Matrix* after = at < n ? (row ? MatCut(cur_, at + 1, 1, rows_, cols_) : MatCut(cur_, 1, at + 1, rows_, cols_)) : nullptr;
  Matrix* line = row ? MatCut(cur_, at, 1, at, cols_) : MatCut(cur_, 1, at, rows_, at);
  Matrix* joined;
  if (before && after) {
    joined = row ? MatCatColumn(before, after) : MatCatRow(before, after);
    MatUndef(before);
    MatUndef(after);
  } else {
    joined = before ? before : after;
  }
  Drop(kept_);
  kept_ = line;
  Own(kept_);
  kept_row_ = row;
  SetCurrent(joined);
  Reshaped();
}

// The kept line goes in before the cursor row or column; it stays kept.
void MatEditor::Put() {
  if (view_ != View::kNone || !kept_) return;
  const bool row = kept_row_;
  const int n = row ? rows_ : cols_, at = row ? cr_ : cc_;
  BeforeFailure();
  auto join = [row](Matrix* a, const Matrix* b) { return row ? MatCatColumn(a, b) : MatCatRow(a, b); };
  Matrix* joined = at > 1 ? (row ? MatCut(cur_, 1, 1, at - 1, cols_) : MatCut(cur_, 1, 1, rows_, at - 1))
                          : MatDup(kept_);
  if (at > 1) {
    Matrix* with = join(joined, kept_);
    MatUndef(joined);
    joined = with;
  }
  Matrix* rest = row ? MatCut(cur_, at, 1, n, cols_) : MatCut(cur_, 1, at, rows_, n);
  Matrix* all = join(joined, rest);
  MatUndef(joined);
  MatUndef(rest);
  SetCurrent(all);
  Reshaped();
}

// ---- complex and part views ---------------------------------------------------------------

void MatEditor::Convert() {
  if (!permit_ || cplx_) return;
  BeforeFailure();
  Matrix* m;
  if (view_ == View::kNone) {
    m = MatRealToComp(cur_);
  } else {
    Matrix* re = view_ == View::kReal ? cur_ : MatRealPart(whole_);
    Matrix* im = view_ == View::kImag ? cur_ : MatImagPart(whole_);
    m = MatRealAndImag(re, im);
    MatUndef(view_ == View::kReal ? im : re);
  }
  view_ = View::kNone;
  Matrix* whole = whole_;
  whole_ = nullptr;
  cplx_ = true;
  SetCurrent(m);
  Drop(whole);
  Reshaped();
}

void MatEditor::PartView(View view) {
  if (view_ == view || (view_ == View::kNone && !cplx_)) return;
  const bool real = view == View::kReal;
  BeforeFailure();
  if (view_ != View::kNone) {  // the part edited so far goes back into the whole first
    Matrix* re = view_ == View::kReal ? cur_ : MatRealPart(whole_);
    Matrix* im = view_ == View::kImag ? cur_ : MatImagPart(whole_);
    Matrix* rebuilt = MatRealAndImag(re, im);
    MatUndef(view_ == View::kReal ? im : re);
    ObjSetName(rebuilt, ObjName(cur_->name));
    Own(rebuilt);
    Matrix* old = whole_;
    whole_ = rebuilt;
    Drop(old);
  } else {
    whole_ = cur_;
  }
  view_ = view;
  cplx_ = false;
  SetCurrent(real ? MatRealPart(whole_) : MatImagPart(whole_));
  Reshaped();
}

// ---- commands -------------------------------------------------------------------------------

// Carries out one action; returns the next pending command (from the size editor) or 0.
int MatEditor::Execute(int action) {
  const int old_top = top_, old_left = left_;
  bool moved = false;
  switch (action) {
    case 'l': moved = MoveRight(); break;
    case 'j': moved = MoveDown(); break;
    case 'h':
      if (!MoveLeft()) return 's';
      moved = true;
      break;
    case 'k':
      if (!MoveUp()) return 's';
      moved = true;
      break;
    case '^':
      cp_ = 0;
      cc_ = left_ = 1;
      DrawBody();
      break;
    case '$':
      cc_ = cols_;
      cp_ = 0;
      left_ = std::max(1, cols_ - Width() + 1);
      DrawBody();
      break;
    case '<':
      ResetCursor();
      DrawBody();
      break;
    case '>':
      cr_ = rows_;
      cc_ = cols_;
      cp_ = 0;
      left_ = std::max(1, cols_ - Width() + 1);
      top_ = std::max(1, rows_ - vr_ + 1);
      DrawBody();
      break;
    case 'g': Goto(); break;
    case 12: Redraw(); break;
    case 's': return SizeEditor();
    case 'm':
      mark_r_ = cr_;
      mark_c_ = cc_;
      break;
    case 'i': {
      BeforeFailure();
      Matrix* block = MatCut(cur_, mark_r_, mark_c_, cr_, cc_);
      Drop(yank_);
      yank_ = block;
      Own(yank_);
      break;
    }
    case 'o':
      // A complex block cannot go into a part, which must stay real.
      if (yank_ && rows_ - cr_ + 1 >= yank_->rows && cols_ - cc_ + 1 >= yank_->cols &&
          (view_ == View::kNone || yank_->cls == cur_->cls)) {
        BeforeFailure();
        MatPut(cur_, cr_, cc_, yank_);
        if (cplx_ != (cur_->cls == MAT_COMPLEX)) {
          cplx_ = cur_->cls == MAT_COMPLEX;
          Redraw();
        } else {
          DrawBody();
        }
      }
      break;
    case 'd': Delete(); break;
    case 'p': Put(); break;
    case 'E': BeforeFailure(); SetCurrent(cplx_ ? C_MatIDef2(rows_, cols_) : MatIDef2(rows_, cols_)); Reshaped(); break;
    case 'O': BeforeFailure(); SetCurrent(cplx_ ? C_MatOneDef(rows_, cols_) : MatOneDef(rows_, cols_)); Reshaped(); break;
    case 'Z': BeforeFailure(); SetCurrent(cplx_ ? C_MatZDef2(rows_, cols_) : MatZDef2(rows_, cols_)); Reshaped(); break;
    case 'F': {
      std::string answer = Prompt("Number to fill : ", false);
      double value;
      if (sscanf(answer.c_str(), "%lf", &value) != 1) {
        Bell();  // not a number: the matrix stays
        break;
      }
      BeforeFailure();
      SetCurrent(cplx_ ? C_MatFillDef(rows_, cols_, ComplexValue{value, 0.0}) : MatFillDef(rows_, cols_, value));
      Reshaped();
      break;
    }
    case 'T': BeforeFailure(); SetCurrent(cplx_ ? MatConjTrans(cur_) : MatTrans(cur_)); Reshaped(); break;
    case 'C': Convert(); break;
    case 'R': PartView(View::kReal); break;
    case 'I': PartView(View::kImag); break;
    case 'Q': {
      std::string answer = Prompt("Reset to initial matrix [y/n] ? ", true);
      if (answer != "y") break;
      view_ = View::kNone;
      Matrix* whole = whole_;
      whole_ = nullptr;
      SetCurrent(MatDup(init_));
      Drop(whole);
      cplx_ = cur_->cls == MAT_COMPLEX;
      Reshaped();
      break;
    }
    case 'r': {
      if (view_ != View::kNone) break;
      std::string file = Prompt("Filename : ", false);
      if (file.empty()) break;
      if (file == "stdin") {  // the keyboard is the editor's: it cannot be read as a file
        Bell();
        break;
      }
      BeforeFailure();
      SetCurrent(MatFileRead(file.c_str()));
      cplx_ = cur_->cls == MAT_COMPLEX;
      Reshaped();
      break;
    }
    case 'w': {
      if (view_ != View::kNone) break;
      std::string file = Prompt("Filename : ", false);
      if (file.empty()) break;
      BeforeFailure();
      MatFileWrite(cur_, file.c_str());
      if (file == "stdout") Redraw();
      break;
    }
    default: Bell(); break;
  }
  if (moved) {  // a step past the shown rows or columns scrolls by one
    if (cr_ < top_) top_ = cr_;
    if (cr_ - top_ >= vr_) top_ = cr_ - vr_ + 1;
    if (cc_ < left_) left_ = cc_;
    if (cc_ - left_ >= Width()) left_ = cc_ - Width() + 1;
    if (top_ != old_top || left_ != old_left) DrawBody();
  }
  return 0;
}

// In a part view the whole matrix is rebuilt from the edited part; it becomes the result.
void MatEditor::Quit() {
  if (view_ != View::kNone) {
    BeforeFailure();
    Matrix* re = view_ == View::kReal ? cur_ : MatRealPart(whole_);
    Matrix* im = view_ == View::kImag ? cur_ : MatImagPart(whole_);
    Matrix* m = MatRealAndImag(re, im);
    MatUndef(view_ == View::kReal ? im : re);
    view_ = View::kNone;
    SetCurrent(m);
  }
}

// A matrix operation that fails prints its message at the cursor: the cursor
// goes to the bottom line first, so that the message shows under the body.
void MatEditor::BeforeFailure() {
  Move(height_ - 1, 0);
  screen_flush();
}

// Frees what the editor holds; the current matrix, when it is not the
// argument, becomes a temporary.
void MatEditor::CleanUp(bool clear) {
  DropAll();
  if (cur_ != arg_) cur_->flag = OBJ_TEMPORARY;
  if (clear) {
    screen_clear();
  }
  screen_flush();
  g_editing = false;
}

Matrix* MatEditor::Run() {
  raw_.emplace();
  session_.emplace();
  g_editing = true;
  try {
    ReadHeight();
    screen_clear();
    init_ = MatDup(arg_);
    Own(init_);
    cplx_ = arg_->cls == MAT_COMPLEX;
    rows_ = arg_->rows;
    cols_ = arg_->cols;
    ResetCursor();
    DrawHeader();
    DrawBody();
    int pending;
    try {
      pending = SizeEditor();
      for (;;) {
        // An empty part has no size editor: keys are read instead.
        if (!pending && (rows_ == 0 || cols_ == 0) && view_ == View::kNone) pending = 's';
        PlaceCursor();
        int key = pending ? pending : unextend(Key());
        pending = 0;
        if (is_digit(key) || key == '.' || key == '-') {
          if (rows_ == 0 || cols_ == 0) {
            Bell();
            continue;
          }
          NumberEntry(key);
          key = kEnter;
        }
        const int action = translate(key);
        if (action == 'q') break;
        if (action == 0) {
          Bell();
          continue;
        }
        pending = Execute(action);
        if (pending == 's') pending = SizeEditor();
        if (pending && translate(pending) != pending) pending = 0;
      }
    } catch (const HungUp&) {
      overlay_ = nullptr;  // the terminal is gone: what was edited is kept as on quit
    }
    Quit();
  } catch (...) {
    // A variable keeps what was edited so far, also a matrix that was resized
    // (a new record) before the failing command; a part view has no whole
    // matrix to give back, so there only the changes made in place stay.
    if (permit_ && cur_ != arg_ && view_ == View::kNone) {
      MatMove(arg_, cur_);
      cur_ = arg_;
    }
    CleanUp(false);  // the message stands under the body
    throw;
  }
  Matrix* result = cur_;
  CleanUp(true);
  return result;
}
}  // namespace

Matrix* MatEdit(Matrix* m) {
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX)
    MatFail("MatEdit()", "Only real and complex matrices can be edited", m);
  if (g_editing) MatFail("MatEdit()", "The matrix editor is already running", m);
  MatEditor editor(m, false);
  return editor.Run();
}

Matrix* MatEditVariable(Matrix* m) {
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX)
    MatFail("MatEdit()", "Only real and complex matrices can be edited", m);
  if (g_editing) MatFail("MatEdit()", "The matrix editor is already running", m);
  MatEditor editor(m, true);
  return editor.Run();
}

void MatEditSymbol(Symbol* s) {
  Matrix* m;
  // A declared (UNSET) matrix already holds its empty record of the declared element kind.
  const bool variable = (s->type == VAR || s->type == UNSET) && is_matrix_class(s->cls) && s->u.mat;
  if (variable) {
    m = s->u.mat;
  } else {
    m = MatDef(s->name.c_str(), s->type == UNDEF ? 1 : 0, s->type == UNDEF ? 1 : 0);
    MatSetZero(m);
  }
  Matrix* result = s->type == UNSET ? MatEdit(m) : MatEditVariable(m);
  if (result != m) {
    MatMove(m, result);  // the variable's record takes the result's elements
    MatUndef(result);
  }
  if (!variable) {
    s->cls = is_matrix_class(s->cls) ? s->cls : CLS_MATRIX;
    s->u.mat = m;
    m->flag = OBJ_VAR_MATRIX;
  }
  s->type = VAR;
}

namespace {
void PolyEditTitled(Polynomial* p, const char* title) {
  PolyCheckDefined(p, "PolyEdit()");
  Matrix* coef = p->coef;
  // The editor's title names the polynomial; its coefficient record stays unnamed.
  struct Unname {
    Matrix* m;
    ~Unname() { ObjSetName(m, ""); }
  } unname{coef};
  ObjSetName(coef, title);
  Matrix* result = MatEdit(coef);
  if (result == coef) return;
  if (result->rows != 1 || result->cols < 1) {
    // The coefficients of a polynomial are one row: the variable keeps its value.
    const int rows = result->rows, cols = result->cols;
    MatUndef(result);
    PolyFail(ObjContext("edit %s(%s^%d) <- (%dx%d)", ObjName(p->name), PolyVariable(p), p->degree, rows, cols),
             "PolyEdit()", "Not a row vector", p);
  }
  ObjSetName(result, "");
  result->flag = OBJ_POLY_COEFF_MATRIX;
  coef->flag = OBJ_TEMPORARY;
  unname.m = result;
  MatUndef(coef);
  p->coef = result;
  p->degree = result->cols - 1;
}
}  // namespace

void PolyEdit(Polynomial* p) { PolyEditTitled(p, ObjName(p->name)); }

void RatEdit(Rational* r) {
  RatCheckDefined(r, "RatEdit()");
  // Both parts carry the rational's name in the editor's title.
  PolyEditTitled(r->nume, ObjName(r->name));
  r->nd = r->nume->degree;
  PolyEditTitled(r->deno, ObjName(r->name));
  r->dd = r->deno->degree;
}
