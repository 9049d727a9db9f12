#include "qbsim/QbSimTool.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/EventLoop.h"
#include "platform/ProgramVersion.h"
#include "qbsim/BillStore.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/PaymentStore.h"
#include "qbsim/QbText.h"
#include "qbsim/QbxmlEngine.h"
#include "qbsim/SampleCompany.h"
#include "qbsim/SdkError.h"
#include "qbsim/SimRequestProcessor.h"
#include "qbsim/StorageError.h"

namespace tarn {

namespace {

constexpr const char* kUsage =
    "usage: tarn-qbsim create [--sample] [--company NAME] FILE\n"
    "       tarn-qbsim request [--settings INI] FILE [REQUEST]\n"
    "       tarn-qbsim list FILE\n"
    "       tarn-qbsim -version\n"
    "\n"
    "create   makes a new company file (with --sample: sample customers and items)\n"
    "request  sends one qbXML request (a file; \"-\" or none: standard input) and prints the answer\n"
    "list     shows the company, its lists and its transactions\n";

// Options ("--name value" or "--flag") and the remaining words.
struct Arguments {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;
    bool ok = true;

    Arguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
              const std::vector<std::string>& valued) {
        for (size_t i = 1; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
                const std::string name = arg.substr(2);
                if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                    options.emplace_back(name, "");
                } else if (std::find(valued.begin(), valued.end(), name) != valued.end() && i + 1 < args.size()) {
                    options.emplace_back(name, args[++i]);
                } else {
                    ok = false;
                }
            } else {
                words.push_back(arg);
            }
        }
    }
    bool Has(const std::string& name) const {
        for (const auto& option : options)
            if (option.first == name) return true;
        return false;
    }
    std::string Value(const std::string& name, const std::string& fallback = "") const {
        for (const auto& option : options)
            if (option.first == name) return option.second;
        return fallback;
    }
};

void ReportError(std::ostream& err, const ProcessorError& error) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(error.Number));
    err << "tarn-qbsim: " << number << " " << error.Description << "\n";
}

}  // namespace

int QbSimTool::Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string command = args.empty() ? "" : args[0];
    try {
        if (command == "create") return Create(args, out, err);
        if (command == "request") return Request(args, in, out, err);
        if (command == "list") return List(args, out, err);
        if ((command == "-version" || command == "--version") && args.size() == 1) {
            out << "tarn-qbsim " << ProgramVersion::Text() << "\n";
            return 0;
        }
    } catch (const ProcessorError& error) {
        ReportError(err, error);
        return 1;
    } catch (const std::exception& error) {
        err << "tarn-qbsim: " << error.what() << "\n";
        return 1;
    }
    err << kUsage;
    return 2;
}

int QbSimTool::Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Arguments arguments(args, {"sample"}, {"company"});
    if (!arguments.ok || arguments.words.size() != 1) {
        err << kUsage;
        return 2;
    }
    const std::string& path = arguments.words[0];
    const bool sample = arguments.Has("sample");
    const std::string name =
        arguments.Value("company", sample ? SampleCompany::Name : std::filesystem::path(path).stem().string());
    auto file = CompanyFile::Create(path, name, [sample](CompanyFile& created) {
        created.SetMeta("IsSampleCompany", sample ? "1" : "0");
    });
    if (sample) {
        try {
            const std::string answer = QbxmlEngine(*file, SystemClock::Instance(), SimulatorSettings{}, "SingleUser")
                                           .Process(SampleCompany::Request());
            // A sample company is whole or not made.
            if (answer.find("statusSeverity=\"Error\"") != std::string::npos)
                throw std::runtime_error("the sample data was refused: " + answer);
        } catch (...) {
            const std::string created = file->Path();
            file.reset();
            std::filesystem::remove(created);
            throw;
        }
    }
    out << "Created company file " << file->Path() << " (" << name << (sample ? ", sample data" : "") << ")\n";
    return 0;
}

int QbSimTool::Request(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const Arguments arguments(args, {}, {"settings"});
    if (!arguments.ok || arguments.words.empty() || arguments.words.size() > 2) {
        err << kUsage;
        return 2;
    }
    std::string request;
    if (arguments.words.size() == 1 || arguments.words[1] == "-") {
        request.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        std::ifstream file(arguments.words[1], std::ios::binary);
        if (!file) {
            err << "tarn-qbsim: cannot read " << arguments.words[1] << "\n";
            return 1;
        }
        request.assign(std::istreambuf_iterator<char>(file), {});
    }
    // A settings file named on the command line must be there: its
    // [Simulator] section would else be left out without a word.
    std::string settings = arguments.Value("settings");
    if (!settings.empty()) {
        if (!std::filesystem::is_regular_file(settings)) {
            err << "tarn-qbsim: cannot read " << settings << "\n";
            return 1;
        }
        settings = std::filesystem::absolute(settings).string();
    }
    EventLoop loop;
    SimRequestProcessor processor(loop, settings);
    processor.OpenConnection("tarn-qbsim", "tarn-qbsim");
    std::string response;
    try {
        const std::string ticket = processor.BeginSession(arguments.words[0], 2);
        response = processor.ProcessRequest(ticket, request);
        processor.EndSession(ticket);
    } catch (...) {
        processor.CloseConnection();
        throw;
    }
    processor.CloseConnection();
    out << response;
    return 0;
}

int QbSimTool::List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Arguments arguments(args, {}, {});
    if (!arguments.ok || arguments.words.size() != 1) {
        err << kUsage;
        return 2;
    }
    auto file = CompanyFile::Open(arguments.words[0]);
    CompanyLists lists(*file);
    InvoiceStore invoices(*file, lists.Customers(), lists.Items(), lists.Of(ListKind::Class()));
    PaymentStore payments(*file, invoices, lists.Customers(), lists.Accounts());

    out << "Company file: " << file->Path() << "\n";
    out << "Company: " << file->Meta("CompanyName") << "\n";
    struct Section {
        const ListKind& kind;
        const char* title;
        // What follows the name: a label and a detail field's path ("balance": the balance).
        std::vector<std::pair<const char*, const char*>> shown;
    };
    const Section sections[] = {
        {ListKind::Customer(), "Customers", {{"balance", ""}}},
        {ListKind::Vendor(), "Vendors", {{"balance", ""}}},
        {ListKind::Employee(), "Employees", {}},
        {ListKind::OtherName(), "Other names", {}},
        {ListKind::Account(), "Accounts", {{"", "AccountType"}, {"balance", ""}}},
        {ListKind::ItemService(), "Service items", {{"price", "SalesOrPurchase/Price"}}},
        {ListKind::ItemNonInventory(), "Non-inventory items", {{"price", "SalesOrPurchase/Price"}}},
        {ListKind::ItemOtherCharge(), "Other charge items", {{"price", "SalesOrPurchase/Price"}}},
        {ListKind::ItemInventory(), "Inventory items", {{"price", "SalesPrice"}, {"on hand", "QuantityOnHand"}}},
        {ListKind::ItemDiscount(), "Discount items", {{"rate", "DiscountRate"}, {"rate", "DiscountRatePercent"}}},
        {ListKind::ItemSubtotal(), "Subtotal items", {}},
        {ListKind::ItemSalesTax(), "Sales tax items", {{"rate", "TaxRate"}}},
        {ListKind::ItemSalesTaxGroup(), "Sales tax groups", {}},
        {ListKind::ItemPayment(), "Payment items", {}},
        {ListKind::ItemGroup(), "Group items", {}},
        {ListKind::Class(), "Classes", {}},
        {ListKind::StandardTerms(), "Terms", {{"due in days", "StdDueDays"}}},
        {ListKind::SalesTaxCode(), "Sales tax codes", {{"", "Desc"}}},
        {ListKind::SalesRep(), "Sales reps", {}},
        {ListKind::PaymentMethod(), "Payment methods", {}},
        {ListKind::ShipMethod(), "Ship methods", {}},
        {ListKind::CustomerType(), "Customer types", {}},
        {ListKind::VendorType(), "Vendor types", {}},
    };
    for (const Section& section : sections) {
        ListFilter everything;
        everything.Active = -1;
        if (lists.Of(section.kind).Kinds().size() > 1) everything.Type = section.kind.Type;
        const auto records = lists.Of(section.kind).Page(everything, "", ListStore::NoLimit);
        // The first lists are always shown; the others once they have elements.
        if (records.empty() && &section.kind != &ListKind::Customer() && &section.kind != &ListKind::ItemService())
            continue;
        out << "\n" << section.title << " (" << records.size() << "):\n";
        for (const ListRecord& record : records) {
            out << "  " << record.ListID << "  " << record.FullName;
            for (const auto& [label, path] : section.shown) {
                const std::string value = std::string(label) == "balance" ? QbText::Amount(record.BalanceCents)
                                                                          : record.Value(path);
                const bool percent = std::string(path).find("Percent") != std::string::npos;
                if (!value.empty()) out << "  " << label << (*label ? " " : "") << value << (percent ? "%" : "");
            }
            out << (record.IsActive ? "" : "  (inactive)") << "\n";
        }
    }
    for (const SalesForm* form : {&SalesForm::Invoice(), &SalesForm::SalesReceipt(), &SalesForm::CreditMemo()}) {
        InvoiceFilter ofForm;
        ofForm.TxnType = form->Type;
        const auto forms = invoices.Page(ofForm, 0, InvoiceStore::NoLimit, false);
        if (forms.empty() && form != &SalesForm::Invoice()) continue;
        const char* title = form == &SalesForm::Invoice() ? "Invoices" : form == &SalesForm::SalesReceipt() ? "Sales receipts" : "Credit memos";
        out << "\n" << title << " (" << forms.size() << "):\n";
        for (const InvoiceRecord& invoice : forms) {
            out << "  " << invoice.TxnID << "  #" << invoice.RefNumber << "  " << invoice.TxnDate << "  "
                << invoice.CustomerFullName << "  total " << QbText::Amount(invoice.TotalCents());
            if (form->BalanceSign != 0)
                out << (form->BalanceSign > 0 ? "  balance " : "  credit remaining ")
                    << QbText::Amount(invoice.TotalCents() - invoice.AppliedCents);
            out << "\n";
        }
    }
    BillStore bills(*file, lists.Vendors(), lists.Accounts(), lists.Items(), lists.Of(ListKind::StandardTerms()));
    const auto billList = bills.Page(InvoiceFilter{}, 0, InvoiceStore::NoLimit, false);
    if (!billList.empty()) {
        out << "\nBills (" << billList.size() << "):\n";
        for (const BillRecord& bill : billList)
            out << "  " << bill.TxnID << "  #" << bill.RefNumber << "  " << bill.TxnDate << "  "
                << lists.Vendors().FindById(bill.VendorId)->FullName << "  amount " << QbText::Amount(bill.AmountCents)
                << "  open " << QbText::Amount(bill.AmountCents - bill.PaidCents) << "\n";
    }
    const auto paymentList = payments.Page(PaymentFilter{}, 0, InvoiceStore::NoLimit);
    if (!paymentList.empty()) {
        out << "\nPayments (" << paymentList.size() << "):\n";
        for (const PaymentRecord& payment : paymentList)
            out << "  " << payment.TxnID << "  " << payment.TxnDate << "  "
                << lists.Customers().FindById(payment.CustomerId)->FullName << "  total "
                << QbText::Amount(payment.TotalCents) << "  unused "
                << QbText::Amount(payment.TotalCents - payment.UsedCents()) << "\n";
    }
    return 0;
}

}  // namespace tarn
