#include "app/WriteFailureNotice.h"

#include "util/cFileIO.h"

namespace tarn {

std::optional<std::string> WriteFailureNotice::After(const cFileIO& file, const std::string& what) {
    std::string why;
    int32_t number = 0;
    if (!file.ReadErrorHandler(why, number)) {
        failing_ = false;
        return std::nullopt;
    }
    if (failing_) return std::nullopt;
    failing_ = true;
    return "Unable to write " + what + " " + file.FullFileName() + ": " + why;
}

}  // namespace tarn
