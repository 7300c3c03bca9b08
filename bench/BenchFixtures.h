#pragma once

// Generated template files for the benchmarks: about 13 bytes a line, every seventh line with
// Windows-1252 bytes above 0x7F, every fifth ending in LF alone. The worst text has every byte
// above 0x7F (two or three bytes each inside the editor), in lines of 64 ended by CR LF.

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

inline std::string worstTemplate(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = i % 66 == 64 ? '\r' : i % 66 == 65 ? '\n' : char(0x80 + i % 128);
    return text;
}

// A file of that size in the temporary folder, made once and reused.
inline std::string generatedFile(size_t size, bool worst = false) {
    const char* tmp = getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/dciedit-bench-" +
                             (worst ? "worst-" : "") + std::to_string(size) + ".dci";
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
