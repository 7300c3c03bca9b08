/*
 * Checks how a POSIX locale name becomes a code page number, and which environment variable that
 * name is taken from. The first test passes names straight to codePageOfLocale and compares the
 * numbers. The second sets the environment, then feeds what characterTypeLocale returns into
 * codePageOfLocale, so a wrong choice of variable shows up as a wrong number. The environment
 * belongs to the whole process, so each row has to set or clear its three variables before the
 * lookup.
 */
#include "textfile/LocaleCodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace textfile;

// The language decides in nearly every row: yi_US gives 1255 although en_US gives 1252. The
// encoding after the dot does not count, so ja_JP.eucJP and ja_JP.UTF-8 both give 932.
TEST(LocaleCodePage, LanguageAndTerritoryChooseTheCodePage) {
    // Two languages need more than their own code. Chinese goes by territory: CN and SG give 936,
    // while TW, HK and MO give 950. Serbian goes by modifier: sr_RS.UTF-8 gives 1251, but with
    // @latin it gives 1250. 1252 is also the answer for the empty name, C and POSIX.
    const std::vector<std::pair<std::string, int>> locales = {{"C", 1252},
                                                              {"POSIX", 1252},
                                                              {"C.UTF-8", 1252},
                                                              {"", 1252},
                                                              {"en_US.UTF-8", 1252},
                                                              {"de_DE.ISO-8859-15@euro", 1252},
                                                              {"sv_SE", 1252},
                                                              {"eu_ES.UTF-8", 1252},
                                                              {"sw_KE", 1252},
                                                              {"eo", 1252},
                                                              {"uz_UZ.UTF-8", 1252},
                                                              {"pl_PL.UTF-8", 1250},
                                                              {"cs_CZ", 1250},
                                                              {"hu_HU.UTF-8", 1250},
                                                              {"sq_AL.UTF-8", 1250},
                                                              {"bs_BA.UTF-8", 1250},
                                                              {"sr_RS.UTF-8@latin", 1250},
                                                              {"ru_RU.UTF-8", 1251},
                                                              {"uk_UA.KOI8-U", 1251},
                                                              {"sr_RS.UTF-8", 1251},
                                                              {"kk_KZ.UTF-8", 1251},
                                                              {"mn_MN.UTF-8", 1251},
                                                              {"tt_RU.UTF-8", 1251},
                                                              {"el_GR.UTF-8", 1253},
                                                              {"tr_TR.UTF-8", 1254},
                                                              {"az_AZ.UTF-8", 1254},
                                                              {"he_IL.UTF-8", 1255},
                                                              {"yi_US.UTF-8", 1255},
                                                              {"ar_EG.UTF-8", 1256},
                                                              {"fa_IR.UTF-8", 1256},
                                                              {"ur_PK", 1256},
                                                              {"lt_LT.UTF-8", 1257},
                                                              {"et_EE", 1257},
                                                              {"vi_VN.UTF-8", 1258},
                                                              {"th_TH.UTF-8", 874},
                                                              {"ja_JP.UTF-8", 932},
                                                              {"ja_JP.eucJP", 932},
                                                              {"ko_KR.UTF-8", 949},
                                                              {"zh_CN.UTF-8", 936},
                                                              {"zh_SG.GBK", 936},
                                                              {"zh_TW.UTF-8", 950},
                                                              {"zh_HK.UTF-8", 950},
                                                              {"zh_MO", 950}};
    for (const auto& [locale, codePage] : locales)
        EXPECT_EQ(codePageOfLocale(locale), codePage) << locale;
}

// LC_ALL over LC_CTYPE over LANG; LC_MESSAGES decides nothing; an empty one is as unset.
TEST(LocaleCodePage, TheCharacterTypeLocaleIsFoundInThePosixOrder) {
    struct Case {
        // Null means the variable is unset, "" that it is set but empty.
        const char *all, *ctype, *lang;
        int codePage;
    };
    // Within a row the names lead to different code pages, so the number tells which variable won.
    // In the third row LC_ALL is empty and LC_CTYPE gives 932; had LANG been used, el_GR would
    // give 1253.
    const std::vector<Case> cases = {{nullptr, nullptr, nullptr, 1252},
                                     {"ru_RU.UTF-8", "ja_JP.UTF-8", "el_GR", 1251},
                                     {"", "ja_JP.UTF-8", "el_GR", 932},
                                     {nullptr, nullptr, "el_GR.UTF-8", 1253},
                                     {nullptr, "", "pl_PL.UTF-8", 1250}};
    const auto set = [](const char* name, const char* value) {
        // Clearing on null matters as much as setting: otherwise the value from the row before
        // would remain and decide this one.
        value ? setenv(name, value, 1) : unsetenv(name);
    };
    // Korean would give 949, which no row expects, so reading this variable by mistake fails the
    // test.
    setenv("LC_MESSAGES", "ko_KR.UTF-8", 1);
    for (const Case& c : cases) {
        set("LC_ALL", c.all);
        set("LC_CTYPE", c.ctype);
        set("LANG", c.lang);
        // A failure names the row by its three values, with "-" for an unset one, and the
        // remaining rows still run.
        EXPECT_EQ(codePageOfLocale(characterTypeLocale()), c.codePage)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    // Reached even after a failed row, since EXPECT_EQ does not leave the test; later tests in
    // this process then find all four unset.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LC_MESSAGES"})
        unsetenv(name);
}
