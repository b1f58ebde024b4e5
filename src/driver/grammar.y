/* The grammar of the language. Semantic actions append code words while the
   text is read; each top-level statement is compiled completely, then the
   parser returns 1 (YYACCEPT with statement_ready set). */
%{
#include <cstdio>
#include <cstring>

#include "driver/codegen.h"
#include "driver/lexer.h"
#include "driver/parser.h"
#include "core/errors.h"
#include "machine/fused.h"
#include "machine/machine.h"
#include "machine/symtab.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int yylex();
void yyerror(const char* message);
%}

%code requires {
#include "core/symbol.h"
union CodeWord;
struct SubscriptPart { int kind; int count; };  /* kind: 0 expr, 1 range, 2 whole dimension */
struct SubscriptList { int n; SubscriptPart part[3]; };
}

%union {
  Symbol* sym;
  CodeWord* code;
  long n;
  SubscriptPart sub;
  SubscriptList subs;
}

%token <sym> STR 258 INT 259 REAL 260 CPX 261 POLY 262 RAT 263 MAT 264 ARR 265 IDX 266 LIST 267
%token <sym> UNDEFNAME 268 FUNC 269 PROC 270 BUILTIN 271 BUILTINPROC 272
%token DOLLAR 273 ELLIPSIS 274 LEXERROR 275
%token <sym> K_STRING 282 K_INTEGER 283 K_REAL 284 K_COMPLEX 285 K_LIST 286 K_INDEX 287 K_VOID 288
%token <sym> K_POLYNOMIAL 289 K_COPOLYNOMIAL 290 K_RATIONAL 291 K_CORATIONAL 292
%token <sym> K_MATRIX 293 K_COMATRIX 294 K_POMATRIX 295 K_RAMATRIX 296
%token <sym> K_ARRAY 297 K_COARRAY 298 K_POARRAY 299 K_RAARRAY 300 K_UNDEF 301
%token <sym> EXTERN 307 STATIC 308 FUNCDEF 311 WHILE 314 IF 315 ELSE 316 FOR 317 SWITCH 318 DO 319
%token <sym> BREAK 320 CONTINUE 321 RETURN 322 CASE 323 DEFAULT 324 LOAD 325 SAVE 326 READ 327
%token <sym> PRINT 328 EXIT 329 EDIT 330 CHDIR 331 HELP 332 WHO 333 WHOS 334 WHAT 335 WHICH 336
%token <sym> CLEAR 337 PAUSE 338 QUIT 339 REQUIRE 340
%token EQ 341 NE 342 GE 343 LE 344 AND 345 OR 346 INCR 347 DECR 348
%token LARROW 349 RARROW 350 LSHIFT 351 RSHIFT 352
%token EADD 353 ESUB 354 EMUL 355 EDIV 356 ELDIV 357 EPOW 358 ETRANS 359
%token EEQ 360 ENE 361 ELT 362 EGT 363 ELE 364 EGE 365 EAND 366 EOR 367 ENOT 368

%type <sym> anyname funcname classname anyclass helpname valuename
%type <code> if_head if_then else_mark while_head do_head switch_head for_head for_init for_cond
%type <code> stmtlist
%type <n> arglist arglist_opt range
%type <sub> sub
%type <subs> subs
%type <n> rows params paramlist

%nonassoc LOWER_THAN_ELSE
%nonassoc ELSE
%right '='
%left OR EOR
%left AND EAND
%left EQ NE EEQ ENE
%left '>' GE '<' LE EGT EGE ELT ELE
%left '+' '-' EADD ESUB
%left '*' '/' '\\' EMUL EDIV ELDIV
%left UNARY '!' ENOT
%right '^' EPOW
%left '~' ETRANS '\'' '#' INCR DECR
%right PREFIX

%%

program: %empty
       | program item
       ;

item: '\n'              { statement_line_end_empty(); }
    | stmt '\n'         { code_stop(); statement_line_end(); statement_ready = 1; YYACCEPT; }
    | stmt ';'          { code_stop(); lex.pending_statement = 1; statement_ready = 1; YYACCEPT; }
    | expr '\n'         { code_inst(display_expression); code_stop(); statement_line_end(); statement_ready = 1; YYACCEPT; }
    | expr ';'          { code_inst(assign_ans); code_stop(); lex.pending_statement = 1; statement_ready = 1; YYACCEPT; }
    | compound '\n'     { code_stop(); statement_line_end(); statement_ready = 1; YYACCEPT; }
    | compound ';'      { code_stop(); lex.pending_statement = 1; statement_ready = 1; YYACCEPT; }
    | PROC '\n'         { code_inst(call); code_sym($1); code_int(0); code_stop(); statement_line_end(); statement_ready = 1; YYACCEPT; }
    | FUNC '\n'         { code_inst(call); code_sym($1); code_int(0); code_inst(display_expression); code_stop(); statement_line_end(); statement_ready = 1; YYACCEPT; }
    | definition        { lex.pending_statement = 1; }
    | case_label        { /* a label outside a switch has raised its error */ }
    | error '\n'        { yyerrok; }
    | error ';'         { yyerrok; }
    ;

/* ---- statements ---- */

stmt: declaration
    | QUIT                          { exit_at_parse_time(); }
    | EXIT arglist_opt              { code_inst(exit_interpreter); code_int($2); }
    | PAUSE arglist_opt             { code_inst(pause_execution); code_int($2); }
    | WHO                           { code_inst(list_who); }
    | WHOS arglist_opt              { code_inst(list_whos); code_int($2); }
    | WHICH arglist_opt             { code_inst(list_which); code_int($2); }
    | WHICH WHICH                   { code_inst(push_symbol); code_sym($2); code_inst(list_which); code_int(1); }
    | WHAT                          { code_inst(list_what); }
    | CLEAR arglist_opt             { code_inst(clear_symbols); code_int($2); }
    | EDIT arglist_opt              { code_inst(edit_values); code_int($2); }
    | PRINT arglist_opt             { code_inst(print_values); code_int($2); }
    | READ arglist_opt              { code_inst(read_values); code_int($2); }
    | PRINT arglist RARROW expr     { code_inst(print_to_file); code_int($2); }
    | READ arglist LARROW expr      { code_inst(read_from_file); code_int($2); }
    | READ LARROW expr              { code_inst(read_from_file); code_int(0); }
    | PRINT expr RSHIFT expr        { code_inst(print_text); }
    | READ expr LSHIFT expr         { code_inst(read_text); }
    | LOAD arglist_opt              { code_inst(load_files); code_int($2); }
    | SAVE arglist_opt              { code_inst(save_values); code_int($2); }
    | HELP                          { code_inst(show_help); code_int(0); }
    | HELP helpname                 { code_inst(push_symbol); code_sym($2); code_inst(show_help); code_int(1); }
    | RETURN                        { check_in_definition($1); code_inst(return_void); }
    | RETURN expr                   { check_in_definition($1); code_inst(return_value); }
    | BREAK                         { check_in_loop($1); code_inst(break_exec); }
    | CONTINUE                      { check_in_loop($1); code_inst(continue_exec); }
    | PROC '(' arglist_opt ')'      { code_inst(call); code_sym($1); code_int($3); }
    | BUILTINPROC '(' arglist_opt ')' { code_inst(builtin_procedure_call); code_sym($1); code_int($3); }
    ;

helpname: UNDEFNAME | FUNC | PROC | BUILTIN | BUILTINPROC
        | HELP | BREAK | CASE | CHDIR | CLEAR | CONTINUE | DEFAULT | DO | EDIT | ELSE | EXIT | EXTERN
        | FOR | IF | LOAD | PAUSE | PRINT | QUIT | READ | REQUIRE | RETURN | SAVE | STATIC | SWITCH
        | WHICH | WHILE | WHO | WHOS | WHAT
        | FUNCDEF | anyclass
        ;

case_label: CASE INT ':'        { switch_label($1, $2, false); }
          | CASE '-' INT ':'    { switch_label($1, $3, true); }
          | CASE classname ':'  { switch_class_label($1, $2); }
          | CASE K_VOID ':'     { switch_class_label($1, $2); }
          | CASE valuename ':'  { switch_label($1, $2, false); }
          | DEFAULT ':'         { switch_default($1); }
          ;

valuename: STR | REAL | CPX | POLY | RAT | MAT | ARR | IDX | LIST | UNDEFNAME ;

/* ---- compound statements ---- */

compound: if_stmt | while_stmt | do_stmt | for_stmt | switch_stmt ;

block: '{' stmtlist '}' ;

/* A stmtlist's value is where the next statement's code begins. */
stmtlist: %empty                 { $$ = progp; }
        | stmtlist stmt ';'      { $$ = progp; }
        | stmtlist expr ';'      { code_inst(assign_ans); fuse_scalar_code($1, true); $$ = progp; }
        | stmtlist compound      { $$ = progp; }
        | stmtlist case_label    { $$ = progp; }
        | stmtlist ';'           { $$ = progp; }
        ;

if_head: IF '('                 { $<code>$ = if_begin(); }
         expr ')'               { if_condition_end($<code>3); $$ = $<code>3; }
       ;
if_then: if_head block          { if_then_end(); $$ = $1; }
       ;
else_mark: ELSE                 { $$ = progp; }
         ;
if_stmt: if_then %prec LOWER_THAN_ELSE   { if_end($1, nullptr); }
       | if_then else_mark block         { if_end($1, $2); }
       | if_then else_mark if_stmt       { if_end($1, $2); }
       ;

while_head: WHILE               { $$ = while_begin(); }
          ;
while_stmt: while_head '(' expr ')' { while_condition_end($1); }
            block               { while_end($1); }
          ;

do_head: DO                     { $$ = do_begin(); }
       ;
do_stmt: do_head block          { $<code>$ = do_body_end($1); }
         WHILE '(' expr ')' ';' { do_end($1, $<code>3); }
       ;

for_head: FOR '('               { $$ = for_begin(); }
        ;
for_init: for_head opt_expr ';' { for_init_end($1); $$ = $1; }
        ;
for_cond: for_init opt_expr ';' { for_condition_end($1); $$ = $1; }
        ;
for_stmt: for_cond opt_expr ')' { for_step_end($1); }
          block                 { for_end($1); }
        ;
opt_expr: %empty | expr ;

switch_head: SWITCH '('         { $$ = switch_begin(); }
           ;
switch_stmt: switch_head expr ')' { code_stop(); }
             '{' stmtlist '}'   { switch_end($1); }
           ;

/* ---- declarations and definitions ---- */

declaration: classname decllist                       { declare($1, 0, nullptr); }
           | classname decllist REQUIRE STR            { declare($1, 0, $4); }
           | K_VOID decllist                           { declare($1, 0, nullptr); }
           | K_VOID decllist REQUIRE STR               { declare($1, 0, $4); }
           | EXTERN classname decllist                 { declare($2, EXTERN, nullptr); }
           | EXTERN K_VOID decllist                    { declare($2, EXTERN, nullptr); }
           | STATIC classname decllist                 { declare($2, STATIC, nullptr); }
           | STATIC K_VOID decllist                    { declare($2, STATIC, nullptr); }
           ;

decllist: declitem | decllist ',' declitem ;

declitem: anyname                        { decl_item($1, false, false); }
        | anyname '(' ')'                { decl_item($1, true, false); }
        | anyname '(' ELLIPSIS ')'       { decl_item($1, true, true); }
        | funcname                       { decl_item($1, false, false); }
        | funcname '(' ')'               { decl_item($1, true, false); }
        | funcname '(' ELLIPSIS ')'      { decl_item($1, true, true); }
        ;

definition: FUNCDEF                      { definition_begin(); }
            anyclass funcname_def '(' params ')'  { definition_head($3, $6 / 2, $6 % 2); }
            headerdecls                  { defining_arguments = 0; }
            '{' stmtlist '}'             { definition_end(); }
          ;

funcname_def: UNDEFNAME  { definition_name($1); }
            | FUNC       { definition_name($1); }
            | PROC       { definition_name($1); }
            | BUILTIN    { definition_name($1); }
            | BUILTINPROC { definition_name($1); }
            | valuename_def
            ;
valuename_def: STR { definition_name($1); } | INT { definition_name($1); } | REAL { definition_name($1); }
             | CPX { definition_name($1); } | POLY { definition_name($1); } | RAT { definition_name($1); }
             | MAT { definition_name($1); } | ARR { definition_name($1); } | IDX { definition_name($1); }
             | LIST { definition_name($1); }
             ;

params: %empty                  { $$ = 0; }
      | paramlist               { $$ = 2 * $1; }
      | paramlist ',' ELLIPSIS  { $$ = 2 * $1 + 1; }
      ;
paramlist: anyname                 { definition_param($1); $$ = 1; }
         | funcname                { definition_param($1); $$ = 1; }
         | paramlist ',' anyname   { definition_param($3); $$ = $1 + 1; }
         | paramlist ',' funcname  { definition_param($3); $$ = $1 + 1; }
         ;

headerdecls: %empty
           | headerdecls declaration
           | headerdecls ';'
           ;

/* ---- names and classes ---- */

anyname: STR | INT | REAL | CPX | POLY | RAT | MAT | ARR | IDX | LIST | UNDEFNAME ;
funcname: FUNC | PROC | BUILTIN | BUILTINPROC ;

classname: K_STRING | K_INTEGER | K_REAL | K_COMPLEX | K_LIST | K_INDEX | K_POLYNOMIAL | K_COPOLYNOMIAL
         | K_RATIONAL | K_CORATIONAL | K_MATRIX | K_COMATRIX | K_POMATRIX | K_RAMATRIX
         | K_ARRAY | K_COARRAY | K_POARRAY | K_RAARRAY
         ;
anyclass: classname | K_VOID ;

/* ---- expressions ---- */

arglist_opt: %empty   { $$ = 0; }
           | arglist  { $$ = $1; }
           ;
arglist: arg              { $$ = 1; }
       | arglist ',' arg  { $$ = $1 + 1; }
       ;
arg: expr
   | funcname  { code_inst(push_symbol); code_sym($1); }
   ;

range: expr ':' expr              { $$ = 2; }
     | expr ':' expr ':' expr     { $$ = 3; }
     | expr ':' '*'               { $$ = 1; }
     | expr ':'                   { $$ = 1; }
     ;

sub: expr    { $$.kind = 0; $$.count = 0; }
   | range   { $$.kind = 1; $$.count = static_cast<int>($1); }
   | '*'     { $$.kind = 2; $$.count = 0; }
   | ':'     { $$.kind = 2; $$.count = 0; }
   ;
subs: sub                  { $$.n = 1; $$.part[0] = $1; }
    | sub ',' sub          { $$.n = 2; $$.part[0] = $1; $$.part[1] = $3; }
    | sub ',' sub ',' sub  { $$.n = 3; $$.part[0] = $1; $$.part[1] = $3; $$.part[2] = $5; }
    ;

whole: '*' | ':' ;

matbase: MAT             { code_inst(push_symbol); code_sym($1); }
       | ARR             { code_inst(push_symbol); code_sym($1); }
       | IDX             { code_inst(push_symbol); code_sym($1); }
       | matrix_literal
       ;

matrix_literal: '[' arglist_opt ']'   { code_inst(matrix_row); code_int($2); }
              | '[' range ']'         { code_inst(matrix_series); code_int($2); }
              | '[' rows ']'          { code_inst(matrix_rows); code_int($2); }
              ;
rows: matrix_literal matrix_literal   { $$ = 2; }
    | rows matrix_literal             { $$ = $1 + 1; }
    ;

listbase: LIST      { code_inst(push_symbol); code_sym($1); }
        | listlit
        ;
listlit: '{' '}'              { code_inst(list_literal); code_int(0); }
       | '{' arglist '}'      { code_inst(list_literal); code_int($2); }
       ;

expr: INT         { code_inst(push_symbol); code_sym($1); }
    | REAL        { code_inst(push_symbol); code_sym($1); }
    | CPX         { code_inst(push_symbol); code_sym($1); }
    | RAT         { code_inst(push_symbol); code_sym($1); }
    | STR         { code_inst(push_symbol); code_sym($1); }
    | POLY        { code_inst(push_symbol); code_sym($1); }
    | UNDEFNAME   { check_defined($1); code_inst(push_symbol); code_sym($1); }
    | matbase %prec LOWER_THAN_ELSE
    | listbase %prec LOWER_THAN_ELSE
    | DOLLAR      { code_inst(push_s); }
    | '(' expr ')'
    | '(' expr ',' expr ')'     { code_inst(make_complex); }
    | '(' expr ',' whole ')'    { code_inst(make_complex_real); }
    | '(' whole ',' expr ')'    { code_inst(make_complex_imag); }
    | FUNC '(' arglist_opt ')'      { code_inst(call); code_sym($1); code_int($3); }
    | BUILTIN '(' arglist_opt ')'   { code_inst(builtin_function_call); code_sym($1); code_int($3); }
    | UNDEFNAME '(' arglist_opt ')' { undeclared_function($1); }
    | classname '(' expr ')'        { code_inst(push_symbol); code_sym($1); code_inst(class_trans); }
    | classname '(' expr ',' expr ')' { code_inst(push_symbol); code_sym($1); code_inst(class_trans2); }
    | matbase '(' subs ')'          { emit_matrix_subscript($3, false); }
    | POLY '(' expr ')'             { code_inst(push_symbol); code_sym($1); code_inst(poly_coefficient); }
    | STR '(' expr ')'              { code_inst(push_symbol); code_sym($1); code_inst(string_subscript); }
    | STR '(' range ')'             { code_inst(push_symbol); code_sym($1); code_inst(string_range); code_int($3); }
    | STR '(' whole ')'             { code_inst(push_symbol); code_sym($1); code_inst(string_range); code_int(0); }
    | listbase '(' arglist ')'      { code_inst(list_subscript); code_int($3); }
    | listbase '(' arglist ',' classname ')' { code_inst(push_symbol); code_sym($5); code_inst(list_element); code_int($3); }
    | listbase '(' range ')'        { code_inst(list_range); code_int($3); }
    | listbase '(' whole ')'        { code_inst(list_range); code_int(0); }
    | assignment
    | expr '+' expr     { code_inst(add); }
    | expr EADD expr    { code_inst(add_elem); }
    | expr '-' expr     { code_inst(subtract); }
    | expr ESUB expr    { code_inst(subtract_elem); }
    | expr '*' expr     { code_inst(multiply); }
    | expr EMUL expr    { code_inst(multiply_elem); }
    | expr '/' expr     { code_inst(divide); }
    | expr EDIV expr    { code_inst(divide_elem); }
    | expr '\\' expr    { code_inst(left_divide); }
    | expr ELDIV expr   { code_inst(left_divide_elem); }
    | expr '^' expr     { code_inst(power); }
    | expr EPOW expr    { code_inst(power_elem); }
    | expr '>' expr     { code_inst(gt); }
    | expr GE expr      { code_inst(ge); }
    | expr '<' expr     { code_inst(lt); }
    | expr LE expr      { code_inst(le); }
    | expr EGT expr     { code_inst(gt_elem); }
    | expr EGE expr     { code_inst(ge_elem); }
    | expr ELT expr     { code_inst(lt_elem); }
    | expr ELE expr     { code_inst(le_elem); }
    | expr EQ expr      { code_inst(eq); }
    | expr NE expr      { code_inst(ne); }
    | expr EEQ expr     { code_inst(eq_elem); }
    | expr ENE expr     { code_inst(ne_elem); }
    | expr EQ anyclass  { code_inst(push_symbol); code_sym($3); code_inst(eq); }
    | expr NE anyclass  { code_inst(push_symbol); code_sym($3); code_inst(ne); }
    | expr EEQ anyclass { code_inst(push_symbol); code_sym($3); code_inst(eq_elem); }
    | expr ENE anyclass { code_inst(push_symbol); code_sym($3); code_inst(ne_elem); }
    | anyclass EQ expr  { code_inst(push_symbol); code_sym($1); code_inst(eq); }
    | anyclass NE expr  { code_inst(push_symbol); code_sym($1); code_inst(ne); }
    | anyclass EEQ expr { code_inst(push_symbol); code_sym($1); code_inst(eq_elem); }
    | anyclass ENE expr { code_inst(push_symbol); code_sym($1); code_inst(ne_elem); }
    | expr AND          { $<code>$ = short_circuit_begin(and_test); } expr { short_circuit_end($<code>3, logical_and); }
    | expr OR           { $<code>$ = short_circuit_begin(or_test); }  expr { short_circuit_end($<code>3, logical_or); }
    | expr EAND expr    { code_inst(logical_and_elem); }
    | expr EOR expr     { code_inst(logical_or_elem); }
    | '-' expr %prec UNARY  { code_inst(negate); }
    | '!' expr          { code_inst(logical_not); }
    | ENOT expr         { code_inst(logical_not_elem); }
    | expr '\''         { code_inst(transpose); }
    | expr '#'          { code_inst(conj_transpose); }
    | expr '~'          { code_inst(inverse); }
    | expr ETRANS       { code_inst(inverse_elem); }
    | expr INCR         { code_inst(post_increment); }
    | expr DECR         { code_inst(post_decrement); }
    | INCR expr %prec PREFIX  { code_inst(pre_increment); }
    | DECR expr %prec PREFIX  { code_inst(pre_decrement); }
    ;

assignment: anyname '=' expr                { assign_to_name($1); }
          | matbase '(' subs ')' '=' expr   { emit_matrix_subscript($3, true); }
          | POLY '(' expr ')' '=' expr      { code_inst(push_symbol); code_sym($1); code_inst(assign_poly_coefficient); }
          | STR '(' expr ')' '=' expr       { code_inst(push_symbol); code_sym($1); code_inst(assign_string); }
          | STR '(' range ')' '=' expr      { code_inst(push_symbol); code_sym($1); code_inst(assign_string_range); code_int($3); }
          | STR '(' whole ')' '=' expr      { code_inst(push_symbol); code_sym($1); code_inst(assign_string_range); code_int(0); }
          | listbase '(' arglist ')' '=' expr { code_inst(assign_list); code_int($3); }
          | listbase '(' range ')' '=' expr { code_inst(assign_list_range); code_int($3); }
          | listbase '(' whole ')' '=' expr { code_inst(assign_list_range); code_int(0); }
          | '{' arglist '}' '=' expr        { code_inst(assign_multiple); code_int($2); }
          ;

%%
