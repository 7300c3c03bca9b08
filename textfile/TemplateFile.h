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

// Writes the editor's bytes as the whole file, unchanged. Raises
// Exception("Cannot create file <path>") or Exception("Stream write error"); the file on disk
// is then exactly as it was.
void writeTemplateFile(const std::string& path, std::string_view bytes);

extern const char* const kCapacityMessage;

} // namespace textfile
