// The keywords and class keywords of the language, installed at start-up.
#include "driver/keywords.h"

#include "machine/symtab.h"
#include "grammar.tab.h"

namespace {
// A spelling and the grammar token it stands for.
struct Keyword {
  const char* name;
  int token;
};

// Each is installed as a CLASSNAME entry with its token kept in cls. The lexer's symbol_token
// returns cls for CLASSNAME, so the parser receives K_STRING and the other class tokens.
constexpr Keyword kClassKeywords[] = {
    {"String", K_STRING},         {"Integer", K_INTEGER},     {"Real", K_REAL},
    {"Complex", K_COMPLEX},       {"Polynomial", K_POLYNOMIAL}, {"CoPolynomial", K_COPOLYNOMIAL},
    {"Rational", K_RATIONAL},     {"CoRational", K_CORATIONAL}, {"List", K_LIST},
    {"Matrix", K_MATRIX},         {"CoMatrix", K_COMATRIX},   {"PoMatrix", K_POMATRIX},
    {"RaMatrix", K_RAMATRIX},     {"Array", K_ARRAY},         {"CoArray", K_COARRAY},
    {"PoArray", K_POARRAY},       {"RaArray", K_RAARRAY},     {"void", K_VOID},
    {"Index", K_INDEX},           {"Undef", K_UNDEF},
};

// Each is installed with its token as the symbol type, which symbol_token's default case returns
// unchanged. "?" and "help" both yield HELP.
constexpr Keyword kStatementKeywords[] = {
    {"?", HELP},         {"break", BREAK},   {"case", CASE},       {"chdir", CHDIR},   {"clear", CLEAR},
    {"continue", CONTINUE}, {"default", DEFAULT}, {"do", DO},       {"edit", EDIT},     {"else", ELSE},
    {"exit", EXIT},      {"extern", EXTERN}, {"for", FOR},         {"Func", FUNCDEF},  {"help", HELP},
    {"if", IF},          {"load", LOAD},     {"pause", PAUSE},     {"print", PRINT},   {"quit", QUIT},
    {"read", READ},      {"require", REQUIRE}, {"return", RETURN}, {"save", SAVE},     {"static", STATIC},
    {"switch", SWITCH},  {"which", WHICH},   {"while", WHILE},     {"who", WHO},       {"whos", WHOS},
    {"what", WHAT},
};
}  // namespace

// Every keyword is installed with an empty value.
void install_keywords() {
  for (const auto& k : kClassKeywords) {
    Symbol* s = install(k.name, CLASSNAME, SymbolValue{});
    s->cls = k.token;
  }
  for (const auto& k : kStatementKeywords) install(k.name, k.token, SymbolValue{});
}
