#include "textfile/TemplateFile.h"

#include "textfile/Exception.h"
#include "textfile/FileSystem.h"
#include "textfile/LineBreaks.h"

namespace textfile {

const char* const kCapacityMessage = "Text exceeds memo capacity";

std::string readTemplateFile(const std::string& path, size_t capacity, const LeadBytes& leadBytes) {
    std::string bytes;
    try {
        bytes = fs::readShared(path, capacity);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::TooLarge)
            throw Exception(kCapacityMessage);
        throw Exception("Cannot open file " + path);
    }
    bytes = normaliseLineBreaks(std::move(bytes), leadBytes);
    if (bytes.size() > capacity)
        throw Exception(kCapacityMessage);
    return bytes;
}

void writeTemplateFile(const std::string& path, std::string_view bytes) {
    try {
        fs::replaceContents(path, bytes);
    } catch (const fs::Error& e) {
        if (e.failure == fs::Failure::WriteFailed)
            throw Exception("Stream write error");
        throw Exception("Cannot create file " + path);
    }
}

} // namespace textfile
