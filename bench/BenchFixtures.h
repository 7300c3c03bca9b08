#pragma once

// Generated template files for the benchmarks: about 13 bytes a line, every seventh line with
// bytes above 0x7F, every fifth ending in LF alone. The worst text of the code page the locale
// gets has every byte above 0x7F, or in a double-byte code page every character of two bytes
// (two to four bytes each inside the editor), in lines of 64 ended by CR LF.

#include "textfile/CodePage.h"
#include "textfile/CodePageTables.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string generatedTemplate(size_t size) {
    static const char* const lines[] = {"begin",        "  x := 1;", "  Caption := '';", "end;",
                                        "if a then b;", "{ note }",  "  inc(i);"};
    std::string text;
    text.reserve(size + 64);
    for (size_t n = 0; text.size() < size; ++n) {
        text += lines[n % 7];
        if (n % 7 == 3)
            text += " \x80 \xE9\xFC"; // euro sign, e acute, u umlaut
        text += n % 5 == 4 ? "\n" : "\r\n";
    }
    text.resize(size);
    return text;
}

// Every byte above 0x7F in turn in a single-byte code page; in a double-byte one every pair
// that has a character of its own in turn, lead byte by lead byte.
inline std::string
worstTemplate(size_t size, const textfile::CodePageConverter& page = textfile::systemCodePage()) {
    std::string text(size, '\0');
    const textfile::CodePageTables* tables = textfile::codePageTables(page.number());
    unsigned lead = 0x80, trail = 0xFF;
    const auto nextPair = [&] {
        do {
            if (++trail > 0xFF) {
                trail = 0x40;
                do
                    lead = lead == 0xFF ? 0x81 : lead + 1;
                while (!page.isLead(static_cast<unsigned char>(lead)));
            }
        } while (tables->pairs[lead][trail] == textfile::kUndefinedPair);
    };
    for (size_t i = 0; i < size; ++i) {
        const size_t column = i % 66;
        if (column >= 64) {
            text[i] = column == 64 ? '\r' : '\n';
        } else if (!page.doubleByte()) {
            text[i] = char(0x80 + i % 128);
        } else if (column % 2 == 0) {
            nextPair();
            text[i] = char(lead);
        } else {
            text[i] = char(trail);
        }
    }
    return text;
}

// A file of that size in the temporary folder, made once and reused.
inline std::string generatedFile(size_t size, bool worst = false) {
    const char* tmp = getenv("TMPDIR");
    const std::string path =
        std::string(tmp ? tmp : "/tmp") + "/dciedit-bench-" +
        (worst ? "worst-" + std::to_string(textfile::systemCodePage().number()) + "-" : "") +
        std::to_string(size) + ".dci";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || size_t(st.st_size) != size) {
        const std::string text = worst ? worstTemplate(size) : generatedTemplate(size);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// The kind of document the memo keeps: no style bytes. The document QScintilla made is kept
// alive (a benchmark's editor may leak it), since QScintilla refers to it until it is gone.
template <class Editor> void useStylelessDocument(Editor& editor) {
    const long document = editor.SendScintilla(Editor::SCI_CREATEDOCUMENT, 0UL,
                                               long(Editor::SC_DOCUMENTOPTION_STYLES_NONE));
    editor.SendScintilla(Editor::SCI_ADDREFDOCUMENT, 0UL,
                         editor.SendScintilla(Editor::SCI_GETDOCPOINTER));
    editor.SendScintilla(Editor::SCI_SETDOCPOINTER, 0UL, document);
    editor.SendScintilla(Editor::SCI_RELEASEDOCUMENT, 0UL, document);
}

inline std::string sizeName(size_t size) {
    return size >= (1u << 20) ? std::to_string(size >> 20) + " MiB"
                              : std::to_string(size >> 10) + " KiB";
}
