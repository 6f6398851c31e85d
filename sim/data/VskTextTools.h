#pragma once
// Small text routines of the airspace reader.

#include <string>

// First character at or after p that is not white space (blank, tab, CR, LF,
// VT, FF); null when the text ends first or p is null.
char* skipWhiteSpace(char* p);
char const* skipWhiteSpace(char const* p);

// An angle written as degrees, minutes and seconds separated by colons
// ("52:30:00", "13:15:36W", "52:30:00 S") or as degrees and decimal minutes
// ("52:30.5N"), in decimal degrees. A leading '-' and a hemisphere letter S or W
// after the number (blanks may stand between) negate the whole angle. Text
// after the angle is ignored. Returns 0 for a text that does not parse.
double parseDMS(char const* text);
double parseDMS(std::string const& text);
