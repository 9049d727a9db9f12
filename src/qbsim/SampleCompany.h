#pragma once
#include <string>

namespace tarn {

// What a sample company file starts with, as the qbXML request that adds
// it: a small chart of accounts, terms, sales tax codes and classes, a
// handful of customers with a job, vendors, and items of every type.
class SampleCompany {
public:
    static constexpr const char* Name = "Tarn Sample Company";
    static std::string Request();
};

}  // namespace tarn
