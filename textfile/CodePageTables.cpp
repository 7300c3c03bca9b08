#include "textfile/CodePageTables.h"

namespace textfile {
namespace {
#include "textfile/CodePageTables.inc"
} // namespace

const CodePageTables* codePageTables(int number) {
    static constexpr CodePageTables kAll[] = {
        {874, kCodePage874Bytes, nullptr, nullptr},
        {1250, kCodePage1250Bytes, nullptr, nullptr},
        {1251, kCodePage1251Bytes, nullptr, nullptr},
        {1252, kCodePage1252Bytes, nullptr, nullptr},
        {1253, kCodePage1253Bytes, nullptr, nullptr},
        {1254, kCodePage1254Bytes, nullptr, nullptr},
        {1255, kCodePage1255Bytes, nullptr, nullptr},
        {1256, kCodePage1256Bytes, nullptr, nullptr},
        {1257, kCodePage1257Bytes, nullptr, nullptr},
        {1258, kCodePage1258Bytes, nullptr, nullptr},
        {932, kCodePage932Bytes, kCodePage932Leads, kCodePage932Pairs},
        {936, kCodePage936Bytes, kCodePage936Leads, kCodePage936Pairs},
        {949, kCodePage949Bytes, kCodePage949Leads, kCodePage949Pairs},
        {950, kCodePage950Bytes, kCodePage950Leads, kCodePage950Pairs}};
    for (const CodePageTables& tables : kAll)
        if (tables.number == number)
            return &tables;
    return nullptr;
}

} // namespace textfile
