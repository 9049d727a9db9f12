#pragma once
#include <string>

namespace tarn {

// QuickBooks Online's names of the account types beside qbXML's
// AccountType values ("Accounts Receivable" and "AccountsReceivable"), for
// the back end that translates between them and the stand-in that serves
// QuickBooks Online's side.
class OnlineAccountType {
public:
    // QuickBooks Online's name of qbXML's `desktop` type; nullptr when there is none.
    static const char* FromDesktop(const std::string& desktop);
    // qbXML's type of QuickBooks Online's `online` name; an unknown name
    // without its blanks.
    static std::string ToDesktop(const std::string& online);
};

}  // namespace tarn
