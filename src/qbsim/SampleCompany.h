#pragma once
#include <string>

namespace tarn {

// The handful of customers and service items a sample company file starts
// with, as the qbXML request that adds them.
class SampleCompany {
public:
    static constexpr const char* Name = "Tarn Sample Company";
    static std::string Request();
};

}  // namespace tarn
