/*
 * Declares the int-returning function Rule for code that includes this header.
 */
#pragma once
int Rule();
