#include "qbsim/QbSimTool.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

#include "platform/EventLoop.h"
#include "platform/ProgramVersion.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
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
    "list     shows the company, customers, items and invoices of a company file\n";

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();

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
            QbxmlEngine(*file, SystemClock::Instance(), SimulatorSettings{}, "SingleUser").Process(SampleCompany::Request());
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
    ListStore customers(*file, ListKind::Customer());
    ListStore items(*file, ListKind::ItemService());
    InvoiceStore invoices(*file, customers, items);
    ListFilter everything;
    everything.Active = -1;

    out << "Company file: " << file->Path() << "\n";
    out << "Company: " << file->Meta("CompanyName") << "\n";
    const auto customerList = customers.Page(everything, "", kAll);
    out << "\nCustomers (" << customerList.size() << "):\n";
    for (const ListRecord& customer : customerList)
        out << "  " << customer.ListID << "  " << customer.Name << "  balance " << QbText::Amount(customer.BalanceCents)
            << (customer.IsActive ? "" : "  (inactive)") << "\n";
    const auto itemList = items.Page(everything, "", kAll);
    out << "\nService items (" << itemList.size() << "):\n";
    for (const ListRecord& item : itemList) {
        const std::string& price = item.Details[1];
        out << "  " << item.ListID << "  " << item.Name << (price.empty() ? "" : "  price " + price)
            << (item.IsActive ? "" : "  (inactive)") << "\n";
    }
    const auto invoiceList = invoices.Page(InvoiceFilter{}, 0, kAll, false);
    out << "\nInvoices (" << invoiceList.size() << "):\n";
    for (const InvoiceRecord& invoice : invoiceList)
        out << "  " << invoice.TxnID << "  #" << invoice.RefNumber << "  " << invoice.TxnDate << "  "
            << invoice.CustomerFullName << "  total " << QbText::Amount(invoice.SubtotalCents) << "  balance "
            << QbText::Amount(invoice.SubtotalCents - invoice.AppliedCents) << "\n";
    return 0;
}

}  // namespace tarn
