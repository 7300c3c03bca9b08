/*
 * Picks a code page from a locale name by cutting it into language, territory and modifier,
 * settling Serbian and Chinese by rule and looking other languages up in a table, while a second
 * function finds the name in the environment.
 */
#include "textfile/LocaleCodePage.h"

#include <algorithm>
#include <cstdlib>

namespace textfile {
namespace {

struct LanguageCodePage {
    std::string_view language;
    int codePage;
};

// Languages by their ISO 639 code in locale names, each with its system code page.
constexpr LanguageCodePage kLanguages[] = {
    // Central European
    {"cs", 1250},
    {"pl", 1250},
    {"sk", 1250},
    {"sl", 1250},
    {"hu", 1250},
    {"hr", 1250},
    {"bs", 1250},
    {"ro", 1250},
    {"sq", 1250},
    // Cyrillic (Serbian below, by its script)
    {"ru", 1251},
    {"uk", 1251},
    {"be", 1251},
    {"bg", 1251},
    {"mk", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"tt", 1251},
    {"mn", 1251},
    {"el", 1253},
    {"tr", 1254},
    {"az", 1254},
    {"he", 1255},
    {"iw", 1255},
    {"yi", 1255},
    {"ar", 1256},
    {"fa", 1256},
    {"ur", 1256},
    {"lt", 1257},
    {"lv", 1257},
    {"et", 1257},
    {"vi", 1258},
    {"th", 874},
    {"ja", 932},
    {"ko", 949},
};

} // namespace

int codePageOfLocale(std::string_view name) {
    // language[_territory][.charset][@modifier]
    const size_t at = name.find('@');
    const std::string_view modifier =
        at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
    // Both searches may give npos, the largest value, so the smaller one cuts at whichever mark
    // comes first, or nowhere. "sr_RS.UTF-8@latin" leaves "sr_RS", with "latin" already taken as
    // the modifier.
    name = name.substr(0, std::min(name.find('.'), at));
    const size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    // Without the test, npos + 1 would wrap to 0 and make the whole name the territory.
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
    if (language == "sr")
        return modifier == "latin" ? 1250 : 1251;
    if (language == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
    for (const LanguageCodePage& entry : kLanguages)
        if (entry.language == language)
            return entry.codePage;
    // "C" and "POSIX" end here too, as does a language in capitals, since the comparison is exact.
    return 1252;
}

std::string_view characterTypeLocale() {
    // The view returned points into the environment itself, so it must be used before that
    // variable is changed.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    return "C";
}

} // namespace textfile
