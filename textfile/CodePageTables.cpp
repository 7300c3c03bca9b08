/*
 * Gathers the arrays of the included tables, private to this file, into one constant list and
 * finds a code page's entry in it by number, so that all callers share the same read-only data.
 */
#include "textfile/CodePageTables.h"

namespace textfile {
namespace {
#include "textfile/CodePageTables.inc"
} // namespace

const CodePageTables* codePageTables(int number) {
    // Rows are filled by position, so they must keep the member order of CodePageTables. The two
    // nulls are leads and pairs; CodePageConverter::doubleByte() tests leads alone, so a
    // double-byte row needs both. Static, since callers hold pointers into it after the return.
    static constexpr CodePageTables kAll[] = {
        {874, kCodePage874Bytes, nullptr, nullptr, kCodePage874Duplicates,
         kCodePage874DuplicateCount},
        {1250, kCodePage1250Bytes, nullptr, nullptr, kCodePage1250Duplicates,
         kCodePage1250DuplicateCount},
        {1251, kCodePage1251Bytes, nullptr, nullptr, kCodePage1251Duplicates,
         kCodePage1251DuplicateCount},
        {1252, kCodePage1252Bytes, nullptr, nullptr, kCodePage1252Duplicates,
         kCodePage1252DuplicateCount},
        {1253, kCodePage1253Bytes, nullptr, nullptr, kCodePage1253Duplicates,
         kCodePage1253DuplicateCount},
        {1254, kCodePage1254Bytes, nullptr, nullptr, kCodePage1254Duplicates,
         kCodePage1254DuplicateCount},
        {1255, kCodePage1255Bytes, nullptr, nullptr, kCodePage1255Duplicates,
         kCodePage1255DuplicateCount},
        {1256, kCodePage1256Bytes, nullptr, nullptr, kCodePage1256Duplicates,
         kCodePage1256DuplicateCount},
        {1257, kCodePage1257Bytes, nullptr, nullptr, kCodePage1257Duplicates,
         kCodePage1257DuplicateCount},
        {1258, kCodePage1258Bytes, nullptr, nullptr, kCodePage1258Duplicates,
         kCodePage1258DuplicateCount},
        {932, kCodePage932Bytes, kCodePage932Leads, kCodePage932Pairs, kCodePage932Duplicates,
         kCodePage932DuplicateCount},
        {936, kCodePage936Bytes, kCodePage936Leads, kCodePage936Pairs, kCodePage936Duplicates,
         kCodePage936DuplicateCount},
        {949, kCodePage949Bytes, kCodePage949Leads, kCodePage949Pairs, kCodePage949Duplicates,
         kCodePage949DuplicateCount},
        {950, kCodePage950Bytes, kCodePage950Leads, kCodePage950Pairs, kCodePage950Duplicates,
         kCodePage950DuplicateCount}};
    // By reference, as the address of a loop copy would dangle. The first match wins, so numbers
    // must stay unique: 932 passes the ten single-byte rows and matches the eleventh.
    for (const CodePageTables& tables : kAll)
        if (tables.number == number)
            return &tables;
    return nullptr;
}

} // namespace textfile
