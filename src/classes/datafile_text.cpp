// Save text of every class, matrix text files and the error-log hooks.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes/complex.h"
#include "classes/datafile.h"
#include "classes/rational.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "classes/scalar.h"
#include "core/errors.h"

// The polynomial and rational entries stay empty until DataFilePolyInit fills them. The savers
// here check them and raise MatClassFail or ListFail rather than call an empty hook.
DataFileHooks g_datafile_hooks;

namespace {

// A relative name, so it opens in the current directory; records are appended to it.
const char* kLogFile = "Kivo_log.txt";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts any result longer than 511 characters.
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  return buffer;
}

std::string Lead(const char* name) {
  return (name && name[0]) ? std::string(name) + " = " : std::string();
}

const char* Terminator(bool terminate) { return terminate ? ";\n\n" : ""; }

bool IsStdout(const char* file) { return std::strcmp(file, "stdout") == 0; }

// Writes text to a file opened for appending or writing ("stdout": the
// standard output). False when the file cannot be opened.
bool WriteText(const char* file, bool append, const std::string& text) {
  // Standard output is flushed at once, and a stdout save never fails.
  if (IsStdout(file)) {
    fputs(text.c_str(), stdout);
    fflush(stdout);
    return true;
  }
  FILE* fp = fopen(file, append ? "a" : "w");
  if (fp == nullptr) return false;
  fputs(text.c_str(), fp);
  fclose(fp);
  return true;
}

// The string literal of a text: quotes, backslashes and control characters are
// written as escapes, so that loading the text gives back the same characters.
std::string QuotedText(const char* text) {
  std::string out = "\"";
  // A null text gives the empty literal "".
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      // Every other byte, including the other control characters, is copied unchanged.
      default: out += *p; break;
    }
  }
  return out + "\"";
}

// Breaks a long text at blanks into lines of at most `width` characters;
// continuation lines start with `indent` blanks.
std::string Wrap(const std::string& text, int indent, int width) {
  // Splits at single blanks, so consecutive blanks give empty words. Example, width 10 and indent
  // 3 on "ab cd efgh ij": "ab cd efgh" is exactly 10, so it stays on one line. Then 10+1+2 > 10,
  // so the result is "ab cd efgh\n   ij".
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    // A word wider than `width` is never split; it only starts a new line. The first word never
    // breaks, because the line is still empty.
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      out += line + "\n";
      line = std::string(static_cast<size_t>(indent), ' ');
      line += word;
      continue;
    }
    // No separator goes in while the line is empty or holds only indent blanks, as after a break
    // onto an empty word.
    if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) line += ' ';
    line += word;
  }
  return out + line;
}

// The index k is row-major. Reals are right-aligned in 16 characters and followed by a comma, or
// by two blanks when last. A complex pair is padded to 16. Polynomials are wrapped to 73 columns
// and each rational part to 70, with continuation lines indented by 3.
std::string MatElementText(const Matrix* m, long k, bool last) {
  char a[REAL_TEXT_SIZE], b[REAL_TEXT_SIZE];
  switch (m->cls) {
    case MAT_REAL:
      return Format(last ? "%16s  " : "%16s,", RealToText(m->real[k], a, "%16.8E"));
    case MAT_COMPLEX: {
      std::string pair = Format("(%s,%s)", RealToText(m->comp[k].re, a, "%16.8E"), RealToText(m->comp[k].im, b, "%16.8E"));
      return Format("%16s", pair.c_str()) + (last ? "" : ",  ");
    }
    case MAT_POLY: case MAT_CPOLY: {
      if (!g_datafile_hooks.poly_save_text) MatClassFail("MatFileSave()", m);
      std::string t = Wrap(g_datafile_hooks.poly_save_text(m->poly[k]), 3, 73);
      return " " + t + (last ? " " : ",  ");
    }
    default: {
      if (!g_datafile_hooks.rat_numerator_save_text || !g_datafile_hooks.rat_denominator_save_text)
        MatClassFail("MatFileSave()", m);
      std::string num = Wrap(g_datafile_hooks.rat_numerator_save_text(m->rat[k]), 3, 70);
      std::string den = Wrap(g_datafile_hooks.rat_denominator_save_text(m->rat[k]), 3, 70);
      return " (" + num + ")/\n   (" + den + ")" + (last ? " " : ",  ");
    }
  }
}

// Declared ahead because list elements and lists call each other for nested lists.
std::string ElementSaveText(const List* l, int i, const char* file);

// Elements are numbered from 1. Nested lists are written with no name and no terminator, and
// `file` is used only in error contexts.
std::string ListSaveTextIn(const List* l, const char* name, bool terminate, const char* file) {
  std::string text = (name && name[0]) ? std::string(name) + " = {" : std::string("{");
  for (int i = 1; i <= l->length; ++i) {
    text += ElementSaveText(l, i, file);
    if (i < l->length) text += ",";
  }
  return text + "}" + Terminator(terminate);
}

std::string ElementSaveText(const List* l, int i, const char* file) {
  int cls = l->classes[i - 1];
  const SymbolValue& v = l->elements[i - 1];
  if (cls == CLS_LIST) return ListSaveTextIn(v.list, "", false, file);
  // Only class codes from CLS_STRING through CLS_LIST pass; list elements have already been
  // handled above.
  if (cls < CLS_STRING || cls > CLS_LIST) {
    ListFail(ObjContext("save %s, %s", ListCtxName(l).c_str(), file), "ListElementSave()",
             OBJ_MSG_NOT_APPROPRIATE_ELEMENT, l);
  }
  if ((cls == CLS_POLYNOMIAL && !g_datafile_hooks.poly_save_text) ||
      (cls == CLS_RATIONAL && !g_datafile_hooks.rat_numerator_save_text)) {
    ListFail(ObjContext("save %s, %s", ListCtxName(l).c_str(), file), "ListElementSave()",
             OBJ_MSG_NOT_APPROPRIATE_ELEMENT, l);
  }
  return DataSaveText(cls, v, "", false);
}

// Appends one record to the log. When the log cannot be opened, `failure` goes to the standard
// error and the record is dropped.
void LogRecord(const std::string& text, const char* failure) {
  FILE* fp = fopen(kLogFile, "a");
  if (fp == nullptr) {
    fputs(failure, stderr);
    return;
  }
  fputs(text.c_str(), fp);
  fclose(fp);
}

}  // namespace

// ---- log hooks ------------------------------------------------------------------

void DataFileInit() {
  g_mat_log_record = [](const Matrix* m) {
    LogRecord(MatSaveText(m, ObjName(m->name), true, ""), Format("Can't open %s.\n", kLogFile).c_str());
  };
  g_comp_log_record = [](const Complex* c) { LogRecord(CompSaveText(c, ObjName(c->name), true), "Can't open logfile.\n"); };
  g_kxstring_log_record = [](const kxString* s) {
    LogRecord(kxStringSaveText(s, ObjName(s->name), true), "Can't open logfile.\n");
  };
  g_poly_log_record = [](const Polynomial* p) {
    LogRecord(PolySaveText(p, ObjName(p->name), true), "Can't open logfile.\n");
  };
  g_rat_log_record = [](const Rational* r) { LogRecord(RatSaveText(r, ObjName(r->name), true), "Can't open logfile\n"); };
}

// ---- save texts ---------------------------------------------------------------------

std::string IntegerSaveText(int32_t value, const char* name, bool terminate) {
  return Lead(name) + std::to_string(value) + Terminator(terminate);
}

std::string RealSaveText(double value, const char* name, bool terminate) {
  char buffer[REAL_TEXT_SIZE];
  return Lead(name) + Format("%16s", RealToText(value, buffer, "%16.8E")) + Terminator(terminate);
}

std::string CompSaveText(const Complex* c, const char* name, bool terminate) {
  char buffer[COMP_TEXT_SIZE];
  return Lead(name) + CompToText(c, buffer, nullptr) + Terminator(terminate);
}

std::string kxStringSaveText(const kxString* s, const char* name, bool terminate) {
  return Lead(name) + QuotedText(s->text) + Terminator(terminate);
}

// A named matrix starts "name = [\n ", so its rows begin on a new line; an unnamed one starts "[".
// A non-empty flavour wraps the literal as "Flavour(...)".
std::string MatSaveText(const Matrix* m, const char* name, bool terminate, const char* flavour) {
  bool flavoured = flavour && flavour[0];
  std::string text;
  if (name && name[0]) {
    text = std::string(name) + " = ";
    if (flavoured) text += std::string(flavour) + "(";
    text += "[\n ";
  } else {
    if (flavoured) text += std::string(flavour) + "(";
    text += "[";
  }
  // A matrix without elements is written as the empty literal.
  if (MatIsEmpty(m)) {
    text += "]";
    if (flavoured) text += ")";
    return text + Terminator(terminate);
  }
  // Elements per output line: 4 for real, 2 for complex, 1 for polynomial or rational. Example, an
  // unnamed 1x6 real matrix gives "[[e0,e1,e2,e3,\n  e4,e5  ]]".
  int group = m->cls == MAT_REAL ? 4 : (m->cls == MAT_COMPLEX ? 2 : 1);
  for (int r = 0; r < m->rows; ++r) {
    // Later rows begin with one blank, under the outer bracket.
    if (r > 0) text += " ";
    for (int c = 0; c < m->cols; ++c) {
      // The first group of a row opens the row bracket; later groups are indented by two blanks.
      if (c % group == 0) text += c == 0 ? "[" : "  ";
      bool last = c == m->cols - 1;
      text += MatElementText(m, static_cast<long>(r) * m->cols + c, last);
      if (!last && c % group == group - 1) text += "\n";
    }
    if (r < m->rows - 1) {
      text += "]\n";
    } else {
      text += "]]";
      if (flavoured) text += ")";
      text += Terminator(terminate);
    }
  }
  return text;
}

std::string ListSaveText(const List* l, const char* name, bool terminate) {
  return ListSaveTextIn(l, name, terminate, "");
}

// Array and Index are matrices written with their flavour. Any other class code goes to
// err_not_appropriate_class.
std::string DataSaveText(int cls, SymbolValue value, const char* name, bool terminate) {
  switch (cls) {
    case CLS_INTEGER: return IntegerSaveText(value.i, name, terminate);
    case CLS_REAL: return RealSaveText(value.d, name, terminate);
    case CLS_COMPLEX: return CompSaveText(static_cast<const Complex*>(value.obj), name, terminate);
    case CLS_STRING: return kxStringSaveText(static_cast<const kxString*>(value.obj), name, terminate);
    case CLS_MATRIX: return MatSaveText(value.mat, name, terminate, "");
    case CLS_ARRAY: return MatSaveText(value.mat, name, terminate, "Array");
    case CLS_INDEX: return MatSaveText(value.mat, name, terminate, "Index");
    case CLS_LIST: return ListSaveText(value.list, name, terminate);
    case CLS_POLYNOMIAL: return PolySaveText(value.poly, name, terminate);
    case CLS_RATIONAL: return RatSaveText(value.rat, name, terminate);
    default: break;
  }
  err_not_appropriate_class(name);
}

// ---- save to files --------------------------------------------------------------------

int IntegerFileSave(int32_t value, const char* file, const char* name, bool append, bool terminate) {
  // Unlike the object savers, the integer and real savers report to the standard error and return
  // -1 instead of raising; 0 means written.
  if (!WriteText(file, append, IntegerSaveText(value, name, terminate))) {
    fprintf(stderr, append ? "IntegerFileSave(): Cann't open %s.\n" : "IntegerFileSave(): Can't open %s.\n", file);
    return -1;
  }
  return 0;
}

int RealFileSave(double value, const char* file, const char* name, bool append, bool terminate) {
  if (!WriteText(file, append, RealSaveText(value, name, terminate))) {
    fprintf(stderr, "RealFileSave(): Can't open %s.\n", file);
    return -1;
  }
  return 0;
}

void CompFileSave(const Complex* c, const char* file, bool append, bool terminate) {
  if (!WriteText(file, append, CompSaveText(c, ObjName(c->name), terminate))) {
    CompFail(ObjContext("save %s(%G,%G), %s", ObjName(c->name), c->re, c->im, file), "CompFileSave()",
             ObjCannotOpenFileText(file).c_str(), c);
  }
}

void kxStringFileSave(const kxString* s, const char* file, bool append, bool terminate) {
  if (!WriteText(file, append, kxStringSaveText(s, ObjName(s->name), terminate))) {
    kxStringFail(ObjContext("save %s, \"%s\"", ObjName(s->name), file), "kxStringFileSave()",
                 ObjCannotOpenFileText(file).c_str(), s);
  }
}

void MatFileSave(const Matrix* m, const char* file, bool append, bool terminate, const char* flavour) {
  if (!WriteText(file, append, MatSaveText(m, ObjName(m->name), terminate, flavour))) {
    MatFail(ObjContext("save %s(%dx%d), \"%s\"", ObjName(m->name), m->rows, m->cols, file), "MatFileSave()",
            ObjCannotOpenFileText(file).c_str(), m);
  }
}

void ListFileSave(const List* l, const char* file, bool append, bool terminate) {
  // The whole text is formed first: an element that cannot be saved leaves the file untouched.
  std::string text = ListSaveTextIn(l, ObjName(l->name), terminate, file);
  if (!WriteText(file, append, text)) {
    ListFail(ObjContext("save %s, \"%s\"", ListCtxName(l).c_str(), file), "ListFileSave()",
             ObjCannotOpenFileText(file).c_str());
  }
}

// A failed open goes to execerror under "save".
void DataSaveValue(const char* file, const char* name, int cls, SymbolValue value, bool append, bool terminate) {
  std::string text = DataSaveText(cls, value, name, terminate);
  if (!WriteText(file, append, text)) execerror(ObjCannotOpenFileText(file).c_str(), "save");
}

// ---- matrix text files ------------------------------------------------------------------

void MatFileWrite(const Matrix* m, const char* file) {
  // Accepts real and complex matrices only, and always overwrites the file. The header is "# rows
  // cols", with " C" added for complex. Then each column is one text line: a 2x3 real matrix gives
  // three lines of 2 numbers.
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) {
    MatFail(ObjContext("print %s(%dx%d) >> \"%s\"", ObjName(m->name), m->rows, m->cols, file), "MatFileWrite()",
            "Neither a real matrix nor a complex matrix", m);
  }
  std::string text = Format(m->cls == MAT_REAL ? "# %d %d\n" : "# %d %d C\n", m->rows, m->cols);
  for (int c = 0; c < m->cols; ++c) {
    for (int r = 0; r < m->rows; ++r) {
      long k = static_cast<long>(r) * m->cols + c;
      if (r > 0) text += " ";
      text += m->cls == MAT_REAL ? Format("%16.8E", m->real[k]) : Format("%16.8E %16.8E", m->comp[k].re, m->comp[k].im);
    }
    text += "\n";
  }
  if (!WriteText(file, false, text)) {
    MatFail(ObjContext("print %s(%dx%d) >> \"%s\"", ObjName(m->name), m->rows, m->cols, file), "MatFileWrite()",
            ObjCannotOpenFileText(file).c_str(), m);
  }
}

namespace {

bool ReadAll(const char* file, std::string* out) {
  // "stdin" reads the standard input and leaves it open. Only a failed fopen returns false.
  FILE* fp = std::strcmp(file, "stdin") == 0 ? stdin : fopen(file, "r");
  if (fp == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) out->append(buffer, n);
  if (fp != stdin) fclose(fp);
  return true;
}

// '\r' and '\n' each end a line, so "a\r\nb" gives "a", "", "b". A trailing piece without a
// newline is kept only when non-empty.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    if (ch == '\n' || ch == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Scans up to `want` numbers from the start of a line; false when fewer are found.
bool ScanNumbers(const std::string& line, long want, std::vector<double>* out) {
  const char* p = line.c_str();
  for (long k = 0; k < want; ++k) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) return false;
    out->push_back(v);
    p = end;
  }
  return true;
}

[[noreturn]] void BrokenText(const char* file) {
  MatFail(ObjContext("read << \"%s\"", file), "MatFileRead()", "Data may be broken.");
}

}  // namespace

// A text whose first character is '#' is read as a MatFileWrite file. Any other text is read as a
// plain table of real rows.
Matrix* MatFileRead(const char* file) {
  std::string text;
  if (!ReadAll(file, &text)) {
    MatFail(ObjContext("read << \"%s\"", file), "MatFileRead()", ObjCannotOpenFileText(file).c_str());
  }
  std::vector<std::string> lines = SplitLines(text);
  if (!text.empty() && text[0] == '#') {
    // Any 'C' on the header line makes the matrix complex.
    bool complex = lines[0].find('C') != std::string::npos;
    int rows = 0, cols = 0;
    if (sscanf(lines[0].c_str(), "# %d %d", &rows, &cols) != 2 || rows < 0 || cols < 0) BrokenText(file);
    // Every number takes at least two characters of the text.
    long count = static_cast<long>(rows) * cols * (complex ? 2 : 1);
    if (count > static_cast<long>(text.size())) BrokenText(file);
    std::vector<double> values;  // column by column
    size_t next = 1;
    for (int c = 0; c < cols; ++c) {
      while (next < lines.size() && !lines[next].empty() && lines[next][0] == '#') ++next;
      if (next >= lines.size()) BrokenText(file);
      // Each column line holds `rows` numbers, or re and im pairs for complex.
      if (!ScanNumbers(lines[next], complex ? 2L * rows : rows, &values)) BrokenText(file);
      ++next;
    }
    Matrix* m = complex ? C_MatDef("", rows, cols) : MatDef("", rows, cols);
    long k = 0;
    // The values come column by column and are placed at row-major positions: "# 2 2", "1 2", "3
    // 4" gives the rows [1 3] and [2 4].
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r) {
        long at = static_cast<long>(r) * cols + c;
        if (complex) {
          m->comp[at].re = values[static_cast<size_t>(k++)];
          m->comp[at].im = values[static_cast<size_t>(k++)];
        } else {
          m->real[at] = values[static_cast<size_t>(k++)];
        }
      }
    return m;
  }
  // A plain table: every non-empty line holds the same number of numbers.
  std::vector<std::vector<double>> table;
  for (const std::string& line : lines) {
    std::vector<double> row;
    size_t p = 0;
    while (true) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
      if (p >= line.size()) break;
      size_t end = p;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      std::string token = line.substr(p, end - p);
      char* stop = nullptr;
      double v = std::strtod(token.c_str(), &stop);
      // A token is refused only when no number can be read from its start; trailing characters are
      // ignored, so "1x" reads as 1.
      if (stop == token.c_str()) BrokenText(file);
      row.push_back(v);
      p = end;
    }
    // Blank lines are skipped. Every other row must hold as many numbers as the first row.
    if (row.empty()) continue;
    if (!table.empty() && row.size() != table[0].size()) BrokenText(file);
    table.push_back(row);
  }
  int rows = static_cast<int>(table.size());
  // A text with no numbers gives a 0 x 0 matrix.
  int cols = rows ? static_cast<int>(table[0].size()) : 0;
  Matrix* m = MatDef("", rows, cols);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m->real[static_cast<long>(r) * cols + c] = table[static_cast<size_t>(r)][static_cast<size_t>(c)];
  return m;
}
