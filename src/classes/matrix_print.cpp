// The matrix display: a header line, then the columns in blocks.
#include <algorithm>
#include <string>
#include <vector>

#include "classes/matrix.h"
#include "classes/matrix_internal.h"
#include "classes/scalar.h"

// Picks the class word for the header line: the index flavour always gives "Index", the array
// flavour takes from kArray and any other flavour from kMatrix, both indexed by m->cls.
static const char* ClassWord(const Matrix* m, int flavour) {
  static const char* const kMatrix[] = {"Matrix", "CoMatrix", "PoMatrix", "PoMatrix", "RaMatrix", "RaMatrix"};
  static const char* const kArray[] = {"Array", "CoArray", "PoArray", "PoArray", "RaArray", "RaArray"};
  if (flavour == MAT_FLAVOUR_INDEX) return "Index";
  // A class number that MatValidClass rejects falls back to entry 0, so the tables are never
  // indexed out of range.
  int c = MatValidClass(m->cls) ? m->cls : 0;
  return flavour == MAT_FLAVOUR_ARRAY ? kArray[c] : kMatrix[c];
}

static void PrintReal(const Matrix* m, FILE* fp) {
  char text[REAL_TEXT_SIZE];
  // Columns go out in blocks of four fields, each 16 characters wide; 10 columns print as blocks
  // 1–4, 5–8 and 9–10, and each block repeats every row.
  for (long first = 0; first < m->cols; first += 4) {  // wide: the last block may pass the Integers
    int last = static_cast<int>(std::min<long>(first + 4, m->cols));
    fprintf(fp, "      ");
    for (int c = static_cast<int>(first); c < last; ++c) fprintf(fp, "      (%3d)     ", c + 1);
    fprintf(fp, "\n");
    for (int r = 0; r < m->rows; ++r) {
      fprintf(fp, " (%3d)", r + 1);
      for (int c = static_cast<int>(first); c < last; ++c)
        fprintf(fp, "%16s", RealToText(m->real[static_cast<long>(r) * m->cols + c], text, "%16.8E"));
      fprintf(fp, "\n");
    }
  }
}

static void PrintComplex(const Matrix* m, FILE* fp) {
  char re[REAL_TEXT_SIZE], im[REAL_TEXT_SIZE];
  // Each complex column takes two 16-character fields (real, then imaginary), so blocks hold two
  // columns.
  for (long first = 0; first < m->cols; first += 2) {  // wide: the last block may pass the Integers
    int last = static_cast<int>(std::min<long>(first + 2, m->cols));
    fprintf(fp, "      ");
    for (int c = static_cast<int>(first); c < last; ++c) fprintf(fp, "  [ (%3d)-Real      (%3d)-Imag ]", c + 1, c + 1);
    fprintf(fp, "\n");
    for (int r = 0; r < m->rows; ++r) {
      fprintf(fp, " (%3d)", r + 1);
      for (int c = static_cast<int>(first); c < last; ++c) {
        const ComplexValue& v = m->comp[static_cast<long>(r) * m->cols + c];
        fprintf(fp, "%16s%16s", RealToText(v.re, re, "%16.8E"), RealToText(v.im, im, "%16.8E"));
      }
      fprintf(fp, "\n");
    }
  }
}

// Width of one cell of a polynomial or rational element.
constexpr size_t CELL = 34;

// A cell text cut into pieces of at most 34 characters; a shorter text is
// centred and padded to 34.
static std::vector<std::string> CellPieces(const std::string& text) {
  std::vector<std::string> pieces;
  if (text.size() < CELL) {
    // A 10-character text gets 12 leading spaces and is padded to 34. A text of exactly 34
    // characters falls to the loop and gives one piece. A 70-character text gives pieces of 34, 34
    // and 2, the last padded.
    size_t lead = (CELL - text.size()) / 2;
    std::string s = std::string(lead, ' ') + text;
    s.resize(CELL, ' ');
    pieces.push_back(s);
    return pieces;
  }
  for (size_t at = 0; at < text.size(); at += CELL) {
    std::string s = text.substr(at, CELL);
    s.resize(CELL, ' ');
    pieces.push_back(s);
  }
  return pieces;
}

// Lines of one row of a block of one or two cells.
static void PrintCells(FILE* fp, const std::string& first_label, const std::vector<std::string>& texts) {
  std::vector<std::vector<std::string>> cells;
  size_t lines = 0;
  for (const std::string& t : texts) {
    cells.push_back(CellPieces(t));
    // The row takes as many lines as its tallest cell. A shorter cell is filled with blank
    // 34-character pieces, so the second column stays aligned.
    lines = std::max(lines, cells.back().size());
  }
  for (size_t line = 0; line < lines; ++line) {
    // The row label goes on the first line only; later lines get seven spaces, the width of "
    // (%3d) " for row numbers up to three digits.
    fputs(line == 0 ? first_label.c_str() : "       ", fp);
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) fputs("    ", fp);
      fputs(line < cells[c].size() ? cells[c][line].c_str() : std::string(CELL, ' ').c_str(), fp);
    }
    fputs("\n", fp);
  }
}

static void PrintObjects(const Matrix* m, FILE* fp) {
  const MatElementHooks& h = g_mat_element_hooks;
  bool poly = MatIsPolyClass(m->cls);
  // When the element hooks for this family are missing, only the header line is printed.
  if ((poly && !h.poly_text) || (!poly && (!h.rat_numerator_text || !h.rat_denominator_text))) return;
  for (long first = 0; first < m->cols; first += 2) {  // wide: the last block may pass the Integers
    int last = static_cast<int>(std::min<long>(first + 2, m->cols));
    fprintf(fp, "    ");
    for (int c = static_cast<int>(first); c < last; ++c) fprintf(fp, "  [              (%3d)               ]", c + 1);
    fprintf(fp, "\n");
    for (int r = 0; r < m->rows; ++r) {
      char label[32];
      snprintf(label, sizeof label, " (%3d) ", r + 1);
      std::vector<std::string> top, bottom;
      for (int c = static_cast<int>(first); c < last; ++c) {
        long k = static_cast<long>(r) * m->cols + c;
        if (poly) {
          top.push_back(h.poly_text(m->poly[k]));
        } else {
          top.push_back(h.rat_numerator_text(m->rat[k]));
          bottom.push_back(h.rat_denominator_text(m->rat[k]));
        }
      }
      if (poly) {
        PrintCells(fp, label, top);
        continue;
      }
      // A rational row is the numerator lines, then a rule of dashes carrying the row label, then
      // the denominator lines. A second rule is added only when the block holds two columns.
      PrintCells(fp, "       ", top);
      fprintf(fp, "%s%s", label, std::string(CELL, '-').c_str());
      if (last - first == 2) fprintf(fp, "   %s", std::string(CELL, '-').c_str());
      fprintf(fp, "\n");
      PrintCells(fp, "       ", bottom);
    }
  }
}

void MatPrint(const Matrix* m, int flavour, FILE* fp) {
  const char* name = ObjName(m->name);
  // A null or empty name is shown as "ans".
  if (name[0])
    fprintf(fp, " ===  %s  (%4d  x%4d)  ", name, m->rows, m->cols);
  else
    fprintf(fp, " ===  ans  (%4d  x%4d)  ", m->rows, m->cols);
  fprintf(fp, "%s  ===\n", ClassWord(m, flavour));
  // An empty matrix prints the header line alone.
  if (MatIsEmpty(m)) return;
  // Family 0 prints as real numbers and family 1 as complex pairs. Every other family goes through
  // the element text hooks.
  switch (MatFamily(m->cls)) {
    case 0: PrintReal(m, fp); break;
    case 1: PrintComplex(m, fp); break;
    default: PrintObjects(m, fp); break;
  }
}
