%{
int yylex();
void yyerror(const char*);
%}
%token NUMBER
%%
program: %empty ;
%%
