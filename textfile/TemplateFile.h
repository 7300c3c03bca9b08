#pragma once

#include "textfile/CodePage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace textfile {

// Reads a template file as the editor shows it: its bytes with every line break made CR LF.
// Raises Exception("Cannot open file <path>") when the file cannot be opened, and
// Exception("Text exceeds memo capacity") when it, or its normalised text, exceeds `capacity`.
std::string readTemplateFile(const std::string& path, size_t capacity,
                             const LeadBytes& leadBytes = LeadBytes::none());

// The same text as the editor holds it, in UTF-8 (see EditorText.h); the capacity counts
// bytes of the code page.
std::string readTemplateFileForEditor(const std::string& path, size_t capacity);

// Writes the editor's bytes as the whole file, unchanged. Raises
// Exception("Cannot create file <path>") or Exception("Stream write error"); the file on disk
// is then exactly as it was.
void writeTemplateFile(const std::string& path, std::string_view bytes);

// The same for the editor's UTF-8 text, converted to the code page a piece at a time on its way
// to disk, so that a large text needs no second copy in memory.
void writeTemplateFileFromEditor(const std::string& path, std::string_view utf8);

extern const char* const kCapacityMessage;

} // namespace textfile
