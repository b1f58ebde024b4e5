/*
 * Declares the start-up installer of the language's keyword symbols.
 */
#pragma once
void install_keywords();
