#include "qblink/OnlineAccountType.h"

#include <algorithm>
#include <utility>

namespace tarn {

namespace {

constexpr std::pair<const char*, const char*> kAccountTypes[] = {
    {"Bank", "Bank"},
    {"AccountsReceivable", "Accounts Receivable"},
    {"OtherCurrentAsset", "Other Current Asset"},
    {"FixedAsset", "Fixed Asset"},
    {"OtherAsset", "Other Asset"},
    {"AccountsPayable", "Accounts Payable"},
    {"CreditCard", "Credit Card"},
    {"OtherCurrentLiability", "Other Current Liability"},
    {"LongTermLiability", "Long Term Liability"},
    {"Equity", "Equity"},
    {"Income", "Income"},
    {"CostOfGoodsSold", "Cost of Goods Sold"},
    {"Expense", "Expense"},
    {"OtherIncome", "Other Income"},
    {"OtherExpense", "Other Expense"},
    {"NonPosting", "Non-Posting"},
};

}  // namespace

const char* OnlineAccountType::FromDesktop(const std::string& desktop) {
    for (auto [name, online] : kAccountTypes)
        if (desktop == name) return online;
    return nullptr;
}

std::string OnlineAccountType::ToDesktop(const std::string& online) {
    for (auto [desktop, name] : kAccountTypes)
        if (online == name) return desktop;
    std::string compact = online;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    return compact;
}

}  // namespace tarn
