#pragma once
#include <string>
#include <string_view>

namespace tarn {

// The 8-bit text of MultiValue clients. XML that declares no encoding is
// read as Windows-1252; the five bytes the code page leaves undefined keep
// their Latin-1 meaning (C1 controls), so no byte can break a parse, and
// every byte comes back unchanged on the way out.
class Windows1252 {
public:
    // Whether XML text names its own encoding: a byte-order mark, or an
    // encoding in the XML declaration at its start. Only such text is handed
    // to the parser as it stands.
    static bool DeclaresEncoding(std::string_view xml);
    static std::string ToUtf8(std::string_view bytes);
    // UTF-8 text (what the XML parser hands out) back into bytes; a
    // character outside the code page becomes a character reference
    // (&#8364; style). Meant for XML text whose markup is plain ASCII.
    static std::string FromUtf8(std::string_view utf8);
};

}  // namespace tarn
