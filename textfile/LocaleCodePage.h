#pragma once

#include <string_view>

namespace textfile {

// The code page a user's locale gets, by its language and territory as the locale name writes
// them ("ru_RU.UTF-8" is Russian: 1251); the charset is no part of it, since it is UTF-8 nearly
// everywhere. 1252 for C, POSIX and every language not given another. The name counts as
// written, also where that locale is not installed.
int codePageOfLocale(std::string_view localeName);

// The locale that decides the code page: LC_ALL, else LC_CTYPE, else LANG, the first of them
// set and not empty (the POSIX order for the character type); "C" where none is.
std::string_view characterTypeLocale();

} // namespace textfile
