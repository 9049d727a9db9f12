#pragma once
#include <string>
#include <vector>

namespace tarn {

// What one list of the company file (customers, service items) holds beyond
// the fields every list element has, and how its elements are named in qbXML.
struct ListKind {
    struct Field {
        std::string Path;  // element path in ...Add / ...Ret, "BillAddress/City"
        bool IsAmount;     // written with two decimals
    };

    std::string Table;       // SQL table
    std::string RetName;     // "CustomerRet"
    std::string ObjectName;  // list name in reference errors, "Customer"
    std::vector<Field> Details;
    bool HasBalance;
    // Where in the ...Ret the balances and the job status go: before the
    // detail field of that index (Details.size(): after the last).
    size_t BalanceAt = 0;
    size_t JobStatusAt = 0;

    // SQL column of a detail field: the path with "/" as "_".
    static std::string Column(const Field& field);

    static const ListKind& Customer();
    static const ListKind& ItemService();
};

}  // namespace tarn
