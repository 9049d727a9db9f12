#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <libxml/parser.h>

#include "util/Windows1252.h"

namespace tarn::fuzz {

// The fuzz input as bytes.
inline std::string Input(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// A folder of this process's own under $TMPDIR (else /tmp), made on first
// use and removed with all it holds when the process ends.
inline const std::string& ScratchFolder() {
    struct Folder {
        Folder() {
            const char* tmp = std::getenv("TMPDIR");
            path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarn-fuzz-XXXXXX";
            if (mkdtemp(path.data()) == nullptr) std::abort();
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether libxml2 takes the bytes as well-formed XML, read as Windows-1252
// text as the gateway's clients write it (every byte a character).
inline bool WellFormed(std::string_view xml) {
    const std::string utf8 = Windows1252::ToUtf8(xml);
    xmlDocPtr document = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = document != nullptr;
    xmlFreeDoc(document);
    return ok;
}

// Ends the run as a finding, with what broke on standard error.
[[noreturn]] inline void Finding(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "FINDING: %s\ninput (%zu bytes): %.*s\n", what.c_str(), input.size(),
                 static_cast<int>(input.size() > 2000 ? 2000 : input.size()), input.data());
    std::abort();
}

}  // namespace tarn::fuzz
