// The keyboard entry of scalar values used by read and edit, and the pager that
// shows the listings of who, whos, which, what and help.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/symbol.h"
#include "machine/value_display.h"

// ---- keyboard entry (standard input must be a terminal) --------------------------
// Integer: digits and "-"; Real: digits, ".", "E", "e", "-". An empty entry keeps
// the current value (0 for the forms without one).
int32_t IntegerEdit2(int32_t value, const char* name);
int32_t IntegerEdit(const char* name);
double RealEdit2(double value, const char* name);
double RealEdit(const char* name);
// Edits both parts in place; the prompt shows `name` ("Complex" when empty).
void CompEdit(Complex* c, const char* name);
// One-line editor over the string's text; the prompt shows `name` ("String" when empty).
void kxStringEdit(kxString* s, const char* name);

// ---- listings ---------------------------------------------------------------------
// Shows a text file through the pager (PAGER, else less, else more) when standard
// output is a terminal; otherwise, or when no pager runs, writes the text out.
void ShowPaged(const char* file);
// Copies a text file to standard output.
void WriteFileOut(const char* file);

// ---- helpers shared by the command instructions ----------------------------------
// Pops a command's n arguments into source order (first argument first).
std::vector<Symbol*> command_arguments(intptr_t n);
// Releases the anonymous and undefined ones (release_operand) and empties the list.
void release_command_arguments(std::vector<Symbol*>& args);
// Names that listings and save never show: table heads, call markers, END_OF_FUNCTION.
bool is_reserved_name(const std::string& name);
// Visits the named, non-reserved symbols: the locals of the running function
// first (then calls `between` when it is given), then the globals.
void for_each_listed_symbol(const std::function<void(Symbol*)>& visit, const std::function<void()>& between);

// Writes names each followed by ", ", starting a new line before a name that
// would pass column 79.
class NameWrapper {
 public:
  explicit NameWrapper(FILE* out) : out_(out) {}
  void add(const std::string& name);
  void finish();  // ends a started line

 private:
  static constexpr size_t kListWidth = 79;
  FILE* out_;
  size_t column_ = 0;
};

// A listing on its way to the pager: a private file made in the temporary
// folder (never a fixed name of the current folder), or standard output after
// the warning `failure` when it cannot be made. An error that leaves before
// show() closes and removes the file.
class ScratchListing {
 public:
  ScratchListing(const char* prefix, const char* failure);
  ~ScratchListing();
  ScratchListing(const ScratchListing&) = delete;
  ScratchListing& operator=(const ScratchListing&) = delete;
  FILE* out() const { return fp_; }
  // Closes the file, shows it through the pager and removes it (nothing for stdout).
  void show();

 private:
  FILE* fp_ = stdout;
  std::string path_;
};
