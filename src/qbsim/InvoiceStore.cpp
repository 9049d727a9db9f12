#include "qbsim/InvoiceStore.h"

#include <cmath>
#include <map>
#include <span>

#include "qbsim/QbText.h"
#include "qbsim/RequestFields.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kAddressColumns =
    "bill_addr1, bill_addr2, bill_addr3, bill_city, bill_state, bill_postal_code, bill_country";

// The largest amount QuickBooks keeps, 9999999999999.99, in cents: the
// thirteen digits and two decimals an amount field takes. A line or total
// beyond it is refused rather than wrapped into a wrong balance.
constexpr int64_t kMaxAmountCents = 999999999999999;

StatusError AmountRefused(const std::string& amount, const char* field) {
    return StatusError(QbxmlStatus::InvalidValue(
        3020, "There was an error when converting the amount \"" + amount + "\" in the field \"" + field + "\"."));
}

int64_t LineCents(double cents) {
    if (!(std::fabs(cents) <= static_cast<double>(kMaxAmountCents)))
        throw AmountRefused(QbText::Decimal(cents / 100), "Amount");
    return static_cast<int64_t>(std::llround(cents));
}

std::optional<std::string> Limited(const XmlElement& element, const std::string& path, size_t maxLength) {
    return RequestFields::Limited(element, path, maxLength);
}

std::optional<std::string> DateField(const XmlElement& element, const char* field) {
    return RequestFields::Date(element, field);
}

// What a line of the item says by default: its description and price.
std::string ItemDesc(const ListRecord& item) {
    if (item.Type == "Inventory") return item.Value("SalesDesc");
    if (item.Type == "Discount" || item.Type == "Subtotal") return item.Value("ItemDesc");
    const std::string desc = item.Value("SalesOrPurchase/Desc");
    return desc.empty() ? item.Value("SalesAndPurchase/SalesDesc") : desc;
}

std::string ItemPrice(const ListRecord& item) {
    if (item.Type == "Inventory") return item.Value("SalesPrice");
    if (item.Type == "Discount") return item.Value("DiscountRate");
    const std::string price = item.Value("SalesOrPurchase/Price");
    return price.empty() ? item.Value("SalesAndPurchase/SalesPrice") : price;
}

// The header fields kept as data, for every sales form (each form's schema
// takes those of them it has).
constexpr std::initializer_list<const char*> kKeptHeader = {
    "ARAccountRef", "TemplateRef", "BillAddress", "ShipAddress", "CheckNumber", "PaymentMethodRef", "TermsRef",
    "SalesRepRef", "FOB", "ShipDate", "ShipMethodRef", "ItemSalesTaxRef", "CustomerMsgRef", "IsToBePrinted",
    "IsToBeEmailed", "IsTaxIncluded", "CustomerSalesTaxCodeRef", "DepositToAccountRef", "Other", "IsActive"};
constexpr std::initializer_list<const char*> kKeptLine = {
    "UnitOfMeasure", "ClassRef", "InventorySiteRef", "InventorySiteLocationRef", "SerialNumber", "LotNumber",
    "ServiceDate", "SalesTaxCodeRef", "OverrideItemAccountRef", "Other1", "Other2"};

// <BillAddressBlock> (or Ship...) of the address whose part `part` gives.
void WriteAddressBlock(QbxmlWriter& out, const std::string& name, const std::function<std::string(const char*)>& part) {
    const auto block = QbText::AddressBlock({part("Addr1"), part("Addr2"), part("Addr3"), part("Addr4"), part("Addr5")},
                                            part("City"), part("State"), part("PostalCode"), part("Country"));
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t i = 0; i < block.size(); ++i) lines.emplace_back(name + "/Addr" + std::to_string(i + 1), block[i]);
    out.Fields(lines);
}

// QuickBooks' lengths of the kept text fields (On-Screen Reference): longer
// is refused (3070), as the fields the store works with are.
void CheckKeptLengths(const XmlElement& element, bool line) {
    static const std::pair<const char*, size_t> header[] = {
        {"FOB", 13}, {"Other", 29}, {"CheckNumber", 25}, {"ShipAddress/Addr1", 41}, {"ShipAddress/Addr2", 41},
        {"ShipAddress/Addr3", 41}, {"ShipAddress/Addr4", 41}, {"ShipAddress/Addr5", 41}, {"ShipAddress/City", 31},
        {"ShipAddress/State", 21}, {"ShipAddress/PostalCode", 13}, {"ShipAddress/Country", 31},
        {"ShipAddress/Note", 41}, {"BillAddress/Addr4", 41}, {"BillAddress/Addr5", 41}, {"BillAddress/Note", 41}};
    static const std::pair<const char*, size_t> lines[] = {{"UnitOfMeasure", 31}, {"Other1", 29}, {"Other2", 29}};
    using Limits = std::span<const std::pair<const char*, size_t>>;
    for (const auto& [path, length] : line ? Limits(lines) : Limits(header)) Limited(element, path, length);
}

// The template QuickBooks gives a form that names none.
const char* DefaultTemplate(const SalesForm& form) {
    if (form.Type == "SalesReceipt") return "Custom Sales Receipt";
    if (form.Type == "CreditMemo") return "Custom Credit Memo";
    if (form.Type == "SalesOrder") return "Custom Sales Order";
    if (form.Type == "Estimate") return "Custom Estimate";
    return "Intuit Product Invoice";
}

}  // namespace

const SalesForm& SalesForm::Invoice() {
    static const SalesForm form{"Invoice", 1};
    return form;
}

const SalesForm& SalesForm::SalesReceipt() {
    static const SalesForm form{"SalesReceipt", 0};
    return form;
}

const SalesForm& SalesForm::CreditMemo() {
    static const SalesForm form{"CreditMemo", -1};
    return form;
}

const SalesForm& SalesForm::SalesOrder() {
    static const SalesForm form{"SalesOrder", 0, false};
    return form;
}

const SalesForm& SalesForm::Estimate() {
    static const SalesForm form{"Estimate", 0, false};
    return form;
}

const SalesForm* SalesForm::Named(const std::string& type) {
    for (const SalesForm* form : {&Invoice(), &SalesReceipt(), &CreditMemo(), &SalesOrder(), &Estimate()})
        if (form->Type == type) return form;
    return nullptr;
}

void LinkedTxn::Write(QbxmlWriter& out, const char* linkType) const {
    out.Open("LinkedTxn");
    out.Element("TxnID", TxnID);
    out.Element("TxnType", TxnType);
    out.Element("TxnDate", TxnDate);
    out.Fields({{"RefNumber", RefNumber}});
    out.Element("LinkType", linkType);
    out.Element("Amount", QbText::Amount(AmountCents));
    out.Close("LinkedTxn");
}

const std::vector<std::string>& InvoiceStore::AddressParts() {
    static const std::vector<std::string> parts = {"Addr1", "Addr2", "Addr3", "City", "State", "PostalCode", "Country"};
    return parts;
}

InvoiceStore::InvoiceStore(CompanyFile& file, ListStore& customers, ListStore& items, ListStore& classes)
    : file_(file), customers_(customers), items_(items), classes_(classes) {
    select_ = std::string(
                  "SELECT i.id, i.txn_id, i.txn_number, c.list_id, c.full_name, i.txn_date, i.ref_number, i.is_pending,"
                  " i.po_number, i.due_date, i.memo, i.subtotal, i.applied, i.time_created, i.time_modified,"
                  " i.edit_sequence, i.txn_type, i.customer_id, ") +
              kAddressColumns +
              ", i.class_ref, i.kept, i.sales_tax, i.sales_tax_rate FROM invoices i JOIN customers c ON c.id = i.customer_id ";
}

std::vector<TableSchema> InvoiceStore::Schemas() {
    TableSchema invoices{"invoices",
                         {{"id", "INTEGER PRIMARY KEY", ""},
                          {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                          {"txn_number", "INTEGER NOT NULL", ""},
                          {"customer_id", "INTEGER NOT NULL REFERENCES customers(id)", ""},
                          {"txn_date", "TEXT NOT NULL", ""},
                          {"ref_number", "TEXT NOT NULL", ""},
                          {"is_pending", "INTEGER NOT NULL", ""},
                          {"po_number", "TEXT NOT NULL", ""},
                          {"due_date", "TEXT NOT NULL", ""},
                          {"memo", "TEXT NOT NULL", ""},
                          {"subtotal", "INTEGER NOT NULL", ""},
                          {"applied", "INTEGER NOT NULL DEFAULT 0", ""},
                          {"time_created", "INTEGER NOT NULL", ""},
                          {"time_modified", "INTEGER NOT NULL", ""},
                          {"edit_sequence", "INTEGER NOT NULL", ""},
                          {"txn_type", "TEXT NOT NULL DEFAULT 'Invoice'", ""},
                          {"class_ref", "TEXT NOT NULL DEFAULT ''", ""},
                          {"kept", "TEXT NOT NULL DEFAULT ''", ""},
                          {"sales_tax", "INTEGER NOT NULL DEFAULT 0", ""},
                          {"sales_tax_rate", "TEXT NOT NULL DEFAULT ''", ""}},
                         {"CREATE INDEX IF NOT EXISTS invoices_customer ON invoices(customer_id);",
                          "CREATE INDEX IF NOT EXISTS invoices_ref_number ON invoices(ref_number);",
                          "CREATE INDEX IF NOT EXISTS invoices_modified ON invoices(time_modified);"},
                         ""};
    for (const char* column : {"bill_addr1", "bill_addr2", "bill_addr3", "bill_city", "bill_state", "bill_postal_code",
                               "bill_country"})
        invoices.Columns.push_back({column, "TEXT NOT NULL DEFAULT ''", ""});
    TableSchema lines{"invoice_lines",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"invoice_id", "INTEGER NOT NULL REFERENCES invoices(id)", ""},
                       {"txn_line_id", "TEXT NOT NULL", ""},
                       {"item_id", "INTEGER REFERENCES items(id)", ""},
                       {"description", "TEXT NOT NULL", ""},
                       {"quantity", "TEXT NOT NULL", ""},
                       {"rate", "TEXT NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""},
                       {"kept", "TEXT NOT NULL DEFAULT ''", ""}},
                      {"CREATE INDEX IF NOT EXISTS invoice_lines_invoice ON invoice_lines(invoice_id);",
                       "CREATE INDEX IF NOT EXISTS invoice_lines_item ON invoice_lines(item_id);"},
                      ""};
    return {invoices, lines};
}

InvoiceLine InvoiceStore::MakeLine(const XmlElement& lineAdd, int64_t now, int64_t runningCents,
                                   int64_t previousCents) {
    InvoiceLine line;
    std::optional<ListRecord> item;
    if (auto itemRef = lineAdd.Child("ItemRef")) {
        std::string named;
        item = items_.Resolve(*itemRef, named);
        if (!item) throw StatusError(QbxmlStatus::InvalidReference("Item", named, "Invoice line"));
        line.ItemListID = item->ListID;
        line.ItemFullName = item->FullName;
    }
    line.Desc = Limited(lineAdd, "Desc", 4095).value_or(item ? ItemDesc(*item) : "");
    auto quantity = lineAdd.TextAt("Quantity");
    auto rate = lineAdd.TextAt("Rate");
    auto amount = lineAdd.TextAt("Amount");
    if (item && item->Type == "Subtotal") {
        // The lines above it since the last subtotal; not counted again.
        line.AmountCents = runningCents;
        line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
        return line;
    }
    if (item && item->Type == "Discount" && !rate && !amount) {
        const std::string percent = item->Value("DiscountRatePercent");
        if (!percent.empty()) {
            line.Rate = percent + "%";
            line.AmountCents = -LineCents(static_cast<double>(previousCents) * QbText::ParseDecimal(percent) / 100);
            line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
            return line;
        }
    }
    if (!rate && !amount && item) {
        const std::string price = ItemPrice(*item);
        if (!price.empty()) rate = price;
    }
    if (quantity) line.Quantity = QbText::Decimal(QbText::ParseDecimal(*quantity));
    if (rate) line.Rate = QbText::Rate(*rate);
    if (amount) {
        line.AmountCents = QbText::ParseAmount(*amount);
    } else if (rate) {
        const double count = quantity ? QbText::ParseDecimal(*quantity) : 1.0;
        line.AmountCents = LineCents(count * QbText::ParseDecimal(*rate) * 100);
    }
    if (item && item->Type == "Discount" && line.AmountCents > 0) line.AmountCents = -line.AmountCents;
    // QuickBooks works the rate out of a quantity and an amount.
    if (!rate && amount && quantity && QbText::ParseDecimal(*quantity) != 0)
        line.Rate = QbText::Rate(QbText::Decimal(static_cast<double>(line.AmountCents) / 100 / QbText::ParseDecimal(*quantity)));
    CheckKeptLengths(lineAdd, true);
    line.Kept.Take(lineAdd, kKeptLine, refLists_, "Invoice line");
    if (item) line.Kept.DefaultRef("SalesTaxCodeRef", items_.FollowRef(*item, "SalesTaxCodeRef"));
    line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    return line;
}

void InvoiceStore::TakeHeader(const SalesForm& form, const XmlElement& element, InvoiceRecord& invoice, bool adding,
                              int64_t now) {
    std::optional<ListRecord> customer;
    if (auto customerRef = element.Child("CustomerRef")) {
        std::string named;
        customer = customers_.Resolve(*customerRef, named);
        if (!customer) throw StatusError(QbxmlStatus::InvalidReference("Customer", named, form.Type));
        invoice.CustomerId = customer->Id;
        invoice.CustomerListID = customer->ListID;
        invoice.CustomerFullName = customer->FullName;
    } else if (adding) {
        throw StatusError(QbxmlStatus::Required("CustomerRef"));
    } else {
        customer = customers_.FindById(invoice.CustomerId);
    }
    if (auto classRef = element.Child("ClassRef")) {
        std::string named;
        auto found = classes_.Resolve(*classRef, named);
        if (!found) throw StatusError(QbxmlStatus::InvalidReference("Class", named, form.Type));
        invoice.ClassListID = found->ListID;
    }
    if (auto date = DateField(element, "TxnDate")) invoice.TxnDate = *date;
    if (adding && invoice.TxnDate.empty()) invoice.TxnDate = QbText::Date(now);
    if (auto number = Limited(element, "RefNumber", 11)) invoice.RefNumber = *number;
    if (adding && invoice.RefNumber.empty()) invoice.RefNumber = std::to_string(file_.TakeCounter("NextRefNumber"));
    if (element.Child("BillAddress")) {
        invoice.BillAddress.clear();
        for (const auto& part : AddressParts()) {
            const size_t length = part.rfind("Addr", 0) == 0 ? 41 : part == "City" ? 31 : part == "State" ? 21 : part == "PostalCode" ? 13 : 31;
            invoice.BillAddress.push_back(Limited(element, "BillAddress/" + part, length).value_or(""));
        }
    } else if (adding) {
        for (const auto& part : AddressParts()) invoice.BillAddress.push_back(customer->Value("BillAddress/" + part));
    }
    if (auto pending = element.TextAt("IsPending")) invoice.IsPending = QbText::IsTrue(*pending);
    if (auto number = Limited(element, "PONumber", 25)) invoice.PONumber = *number;
    if (auto due = DateField(element, "DueDate")) invoice.DueDate = *due;
    if (adding && invoice.DueDate.empty()) {
        // The customer's terms set the due date, as QuickBooks fills it in.
        auto terms = customers_.FollowRef(*customer, "TermsRef");
        const std::string days = terms ? terms->Value("StdDueDays") : "";
        invoice.DueDate = days.empty() ? invoice.TxnDate : QbText::AddDays(invoice.TxnDate, std::stoll(days));
    }
    if (auto memo = Limited(element, "Memo", 4095)) invoice.Memo = *memo;
    CheckKeptLengths(element, false);
    invoice.Kept.Take(element, kKeptHeader, refLists_, form.Type);
    if (invoice.Kept.Has("ItemSalesTaxRef")) {
        // The sales tax of a form is a sales tax item or group, nothing else.
        auto tax = items_.FindByListId(invoice.Kept.Value("ItemSalesTaxRef/ListID"));
        if (!tax || (tax->Type != "SalesTax" && tax->Type != "SalesTaxGroup"))
            throw StatusError(QbxmlStatus::InvalidReference("ItemSalesTax", invoice.Kept.Value("ItemSalesTaxRef/FullName"), form.Type));
    }
    if (!adding) return;
    // What QuickBooks fills in for a form that does not say.
    if (form.BalanceSign != 0 && refLists_) {
        if (ListStore* accounts = refLists_("ARAccountRef")) {
            ListFilter all;
            all.Active = -1;
            std::optional<ListRecord> receivable;
            accounts->VisitPage(all, "", ListStore::NoLimit, [&](const ListRecord& account) {
                if (!receivable && account.Value("AccountType") == "AccountsReceivable") receivable = account;
            });
            invoice.Kept.DefaultRef("ARAccountRef", receivable);
        }
    }
    if (ListStore* templates = refLists_ ? refLists_("TemplateRef") : nullptr)
        invoice.Kept.DefaultRef("TemplateRef", templates->FindByName(DefaultTemplate(form)));
    invoice.Kept.Default("TemplateRef/FullName", DefaultTemplate(form));
    if (form.BalanceSign > 0 || !form.Posting)
        invoice.Kept.DefaultRef("TermsRef", customers_.FollowRef(*customer, "TermsRef"));
    invoice.Kept.Default("ShipDate", invoice.TxnDate);
    invoice.Kept.Default("IsToBePrinted", "true");
    invoice.Kept.Default("IsToBeEmailed", "false");
    if (form.Type == "Estimate") invoice.Kept.Default("IsActive", "true");
    invoice.Kept.DefaultRef("CustomerSalesTaxCodeRef", customers_.FollowRef(*customer, "SalesTaxCodeRef"));
    invoice.Kept.DefaultRef("SalesRepRef", customers_.FollowRef(*customer, "SalesRepRef"));
    invoice.Kept.DefaultRef("ItemSalesTaxRef", customers_.FollowRef(*customer, "ItemSalesTaxRef"));
}

void InvoiceStore::TakeSalesTax(InvoiceRecord& invoice) {
    invoice.SalesTaxCents = 0;
    invoice.SalesTaxRate.clear();
    auto tax = invoice.Kept.Has("ItemSalesTaxRef") ? items_.FindByListId(invoice.Kept.Value("ItemSalesTaxRef/ListID"))
                                                   : std::nullopt;
    if (!tax) return;
    double rate = 0;
    if (tax->Type == "SalesTaxGroup") {
        for (const std::string& listId : items_.RunRefs(*tax, "ItemSalesTaxRef"))
            if (auto member = items_.FindByListId(listId)) rate += QbText::ParseDecimal(member->Value("TaxRate"));
    } else {
        rate = QbText::ParseDecimal(tax->Value("TaxRate"));
    }
    invoice.SalesTaxRate = QbText::Decimal(rate);
    ListStore* codes = refLists_ ? refLists_("SalesTaxCodeRef") : nullptr;
    const auto taxable = [codes](const KeptFields& kept, const char* ref) {
        auto code = codes && kept.Has(ref) ? codes->FindByListId(kept.Value(std::string(ref) + "/ListID")) : std::nullopt;
        return code && QbText::IsTrue(code->Value("IsTaxable"));
    };
    // A customer whose tax code is not taxable pays no sales tax.
    if (invoice.Kept.Has("CustomerSalesTaxCodeRef") && !taxable(invoice.Kept, "CustomerSalesTaxCodeRef")) return;
    int64_t base = 0;
    for (const InvoiceLine& line : invoice.Lines)
        if (taxable(line.Kept, "SalesTaxCodeRef")) base += line.AmountCents;
    invoice.SalesTaxCents = std::llround(static_cast<double>(base) * rate / 100.0);
}

void InvoiceStore::TakeLines(const std::vector<XmlElement>& elements, InvoiceRecord& invoice, int64_t now) {
    invoice.Lines.clear();
    invoice.SubtotalCents = 0;
    int64_t running = 0;
    int64_t previous = 0;
    for (const XmlElement& element : elements) {
        invoice.Lines.push_back(MakeLine(element, now, running, previous));
        const InvoiceLine& line = invoice.Lines.back();
        std::optional<ListRecord> item = line.ItemListID.empty() ? std::nullopt : items_.FindByListId(line.ItemListID);
        if (item && item->Type == "Subtotal") {
            running = 0;
            previous = line.AmountCents;
            continue;
        }
        invoice.SubtotalCents += line.AmountCents;
        running += line.AmountCents;
        previous = line.AmountCents;
        if (std::llabs(invoice.SubtotalCents) > kMaxAmountCents)
            throw AmountRefused(QbText::Amount(invoice.SubtotalCents), "Subtotal");
    }
}

void InvoiceStore::InsertLines(const InvoiceRecord& invoice) {
    for (const InvoiceLine& line : invoice.Lines) {
        file_.Statement("INSERT INTO invoice_lines(invoice_id, txn_line_id, item_id, description, quantity, rate, amount,"
                        " kept) VALUES(?1, ?2, (SELECT id FROM items WHERE list_id=?3), ?4, ?5, ?6, ?7, ?8)")
            .Bind(1, invoice.Id).Bind(2, line.TxnLineID).Bind(3, line.ItemListID).Bind(4, line.Desc)
            .Bind(5, line.Quantity).Bind(6, line.Rate).Bind(7, line.AmountCents).Bind(8, line.Kept.Text())
            .Run();
    }
}

void InvoiceStore::MoveInventory(const InvoiceRecord& invoice, int sign) {
    const SalesForm& form = *SalesForm::Named(invoice.TxnType);
    if (!form.Posting && &form != &SalesForm::SalesOrder()) return;  // an estimate holds nothing
    // A sales order holds its quantities on sales order; the other forms
    // move the quantity on hand: sold out, or credited back.
    const char* field = form.Posting ? "QuantityOnHand" : "QuantityOnSalesOrder";
    const int direction = (form.BalanceSign < 0 || !form.Posting ? 1 : -1) * sign;
    for (const InvoiceLine& line : invoice.Lines) {
        if (line.ItemListID.empty() || line.Quantity.empty()) continue;
        auto item = items_.FindByListId(line.ItemListID);
        if (!item || item->Type != "Inventory") continue;
        const double held = QbText::ParseDecimal(item->Value(field)) + direction * QbText::ParseDecimal(line.Quantity);
        items_.SetValue(item->Id, field, QbText::Decimal(held));
    }
}

InvoiceRecord InvoiceStore::Add(const SalesForm& form, const XmlElement& add, int64_t now) {
    InvoiceRecord invoice;
    invoice.TxnType = form.Type;
    TakeHeader(form, add, invoice, true, now);
    invoice.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    invoice.TxnNumber = file_.TakeCounter("NextTxnNumber");
    invoice.TimeCreated = invoice.TimeModified = invoice.EditSequence = now;
    TakeLines(add.Children(form.LineAdd().c_str()), invoice, now);
    TakeSalesTax(invoice);
    if (form.BalanceSign == 0 && form.Posting) invoice.AppliedCents = invoice.TotalCents();  // paid as it is made

    SqliteStatement& insert = file_.Statement(
        std::string("INSERT INTO invoices(txn_id, txn_number, customer_id, txn_date, ref_number, is_pending,"
                    " po_number, due_date, memo, subtotal, time_created, time_modified, edit_sequence, txn_type, applied, ") +
        kAddressColumns +
        ", class_ref, kept, sales_tax, sales_tax_rate) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
        " ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)");
    insert.Bind(1, invoice.TxnID).Bind(2, invoice.TxnNumber).Bind(3, invoice.CustomerId).Bind(4, invoice.TxnDate);
    insert.Bind(5, invoice.RefNumber).Bind(6, int64_t{invoice.IsPending}).Bind(7, invoice.PONumber);
    insert.Bind(8, invoice.DueDate).Bind(9, invoice.Memo).Bind(10, invoice.SubtotalCents).Bind(11, now);
    insert.Bind(12, now).Bind(13, now).Bind(14, invoice.TxnType).Bind(15, invoice.AppliedCents);
    for (size_t i = 0; i < invoice.BillAddress.size(); ++i) insert.Bind(16 + static_cast<int>(i), invoice.BillAddress[i]);
    insert.Bind(23, invoice.ClassListID).Bind(24, invoice.Kept.Text()).Bind(25, invoice.SalesTaxCents);
    insert.Bind(26, invoice.SalesTaxRate);
    insert.Run();
    invoice.Id = file_.LastInsertId();
    InsertLines(invoice);
    MoveInventory(invoice, 1);
    customers_.AddToBalance(invoice.CustomerId, form.BalanceSign * invoice.TotalCents());
    return invoice;
}

InvoiceRecord InvoiceStore::Mod(const SalesForm& form, const XmlElement& mod, int64_t now) {
    const std::string txnId = mod.TextAt("TxnID").value_or("");
    auto found = FindByTxnId(txnId, true);
    if (!found || found->TxnType != form.Type) throw StatusError(QbxmlStatus::NotFound(txnId));
    const std::string editSequence = mod.TextAt("EditSequence").value_or("");
    if (editSequence != std::to_string(found->EditSequence)) throw StatusError(QbxmlStatus::OutOfDate(editSequence));
    InvoiceRecord invoice = *found;
    TakeHeader(form, mod, invoice, false, now);
    const auto lineMods = mod.Children(form.LineMod().c_str());
    if (!lineMods.empty()) {
        MoveInventory(*found, -1);
        TakeLines(lineMods, invoice, now);
        // A line that is kept keeps its TxnLineID.
        for (size_t i = 0; i < lineMods.size(); ++i) {
            const std::string kept = lineMods[i].TextAt("TxnLineID").value_or("-1");
            if (kept == "-1") continue;
            bool known = false;
            for (const InvoiceLine& old : found->Lines) known = known || old.TxnLineID == kept;
            if (!known) throw StatusError(QbxmlStatus::NotFound(kept));
            invoice.Lines[i].TxnLineID = kept;
        }
        MoveInventory(invoice, 1);
    }
    TakeSalesTax(invoice);
    if (form.BalanceSign != 0 && invoice.TotalCents() < invoice.AppliedCents)
        throw StatusError(QbxmlStatus::TxnRefused("The " + form.Type + " \"" + invoice.RefNumber + "\" has " +
                                                  QbText::Amount(invoice.AppliedCents) +
                                                  " applied to it; its total cannot be less."));
    if (form.BalanceSign == 0 && form.Posting) invoice.AppliedCents = invoice.TotalCents();
    invoice.TimeModified = now;
    invoice.EditSequence = std::max(now, found->EditSequence + 1);
    SqliteStatement& update = file_.Statement(
        std::string("UPDATE invoices SET customer_id=?2, txn_date=?3, ref_number=?4, is_pending=?5, po_number=?6,"
                    " due_date=?7, memo=?8, subtotal=?9, applied=?10, time_modified=?11, edit_sequence=?12,"
                    " bill_addr1=?13, bill_addr2=?14, bill_addr3=?15, bill_city=?16, bill_state=?17,"
                    " bill_postal_code=?18, bill_country=?19, class_ref=?20, kept=?21, sales_tax=?22, sales_tax_rate=?23"
                    " WHERE id=?1"));
    update.Bind(1, invoice.Id).Bind(2, invoice.CustomerId).Bind(3, invoice.TxnDate).Bind(4, invoice.RefNumber);
    update.Bind(5, int64_t{invoice.IsPending}).Bind(6, invoice.PONumber).Bind(7, invoice.DueDate).Bind(8, invoice.Memo);
    update.Bind(9, invoice.SubtotalCents).Bind(10, invoice.AppliedCents).Bind(11, invoice.TimeModified);
    update.Bind(12, invoice.EditSequence);
    for (size_t i = 0; i < invoice.BillAddress.size(); ++i) update.Bind(13 + static_cast<int>(i), invoice.BillAddress[i]);
    update.Bind(20, invoice.ClassListID).Bind(21, invoice.Kept.Text()).Bind(22, invoice.SalesTaxCents);
    update.Bind(23, invoice.SalesTaxRate);
    update.Run();
    if (!lineMods.empty()) {
        file_.Statement("DELETE FROM invoice_lines WHERE invoice_id=?1").Bind(1, invoice.Id).Run();
        InsertLines(invoice);
    }
    customers_.AddToBalance(found->CustomerId, -form.BalanceSign * found->TotalCents());
    customers_.AddToBalance(invoice.CustomerId, form.BalanceSign * invoice.TotalCents());
    return invoice;
}

void InvoiceStore::Undo(const InvoiceRecord& record, const char* what) {
    const SalesForm& form = *SalesForm::Named(record.TxnType);
    if (form.BalanceSign != 0 && record.AppliedCents != 0)
        throw StatusError(QbxmlStatus::TxnRefused(
            "The " + form.Type + " \"" + record.RefNumber + "\" cannot be " + what + ": " +
            QbText::Amount(record.AppliedCents) + " of payments or credits are applied to it."));
    InvoiceRecord withLines = record;
    if (withLines.Lines.empty()) ReadLines(withLines);
    MoveInventory(withLines, -1);
    customers_.AddToBalance(record.CustomerId, -form.BalanceSign * record.TotalCents());
}

void InvoiceStore::Delete(const InvoiceRecord& record) {
    Undo(record, "deleted");
    file_.Statement("DELETE FROM invoice_lines WHERE invoice_id=?1").Bind(1, record.Id).Run();
    file_.Statement("DELETE FROM invoices WHERE id=?1").Bind(1, record.Id).Run();
}

void InvoiceStore::Void(const InvoiceRecord& record, int64_t now) {
    Undo(record, "voided");
    file_.Statement("UPDATE invoice_lines SET quantity = CASE quantity WHEN '' THEN '' ELSE '0' END, amount = 0"
                    " WHERE invoice_id=?1")
        .Bind(1, record.Id)
        .Run();
    const std::string memo = record.Memo.rfind("VOID:", 0) == 0 ? record.Memo : "VOID: " + record.Memo;
    file_.Statement("UPDATE invoices SET subtotal = 0, sales_tax = 0, applied = 0, memo = ?2, time_modified = ?3,"
                    " edit_sequence = max(?3, edit_sequence + 1) WHERE id=?1")
        .Bind(1, record.Id).Bind(2, memo).Bind(3, now)
        .Run();
}

void InvoiceStore::AddApplied(int64_t id, int64_t cents, int64_t now) {
    file_.Statement("UPDATE invoices SET applied = applied + ?2, time_modified = ?3, edit_sequence ="
                    " max(?3, edit_sequence + 1) WHERE id=?1")
        .Bind(1, id).Bind(2, cents).Bind(3, now).Run();
}

bool InvoiceStore::UsesCustomer(int64_t customerId) {
    return file_.Statement("SELECT 1 FROM invoices WHERE customer_id=?1 LIMIT 1").Bind(1, customerId).HasRow();
}

bool InvoiceStore::UsesItem(int64_t itemId) {
    return file_.Statement("SELECT 1 FROM invoice_lines WHERE item_id=?1 LIMIT 1").Bind(1, itemId).HasRow();
}

bool InvoiceStore::UsesClass(const std::string& listId) {
    return file_.Statement("SELECT 1 FROM invoices WHERE class_ref=?1 LIMIT 1").Bind(1, listId).HasRow();
}

bool InvoiceStore::KeepsReference(const std::string& listId) {
    // Kept references are stored by ListID: no other kept text is one.
    return file_.Statement("SELECT 1 FROM invoices WHERE instr(kept, ?1) > 0 UNION ALL"
                           " SELECT 1 FROM invoice_lines WHERE instr(kept, ?1) > 0 LIMIT 1")
        .Bind(1, KeptFields::ValueMark(listId))
        .HasRow();
}

InvoiceRecord InvoiceStore::Read(const SqliteStatement& row) const {
    InvoiceRecord invoice;
    invoice.Id = row.Int(0);
    invoice.TxnID = row.Text(1);
    invoice.TxnNumber = row.Int(2);
    invoice.CustomerListID = row.Text(3);
    invoice.CustomerFullName = row.Text(4);
    invoice.TxnDate = row.Text(5);
    invoice.RefNumber = row.Text(6);
    invoice.IsPending = row.Int(7) != 0;
    invoice.PONumber = row.Text(8);
    invoice.DueDate = row.Text(9);
    invoice.Memo = row.Text(10);
    invoice.SubtotalCents = row.Int(11);
    invoice.AppliedCents = row.Int(12);
    invoice.TimeCreated = row.Int(13);
    invoice.TimeModified = row.Int(14);
    invoice.EditSequence = row.Int(15);
    invoice.TxnType = row.Text(16);
    invoice.CustomerId = row.Int(17);
    for (size_t i = 0; i < AddressParts().size(); ++i) invoice.BillAddress.push_back(row.Text(18 + static_cast<int>(i)));
    invoice.ClassListID = row.Text(18 + static_cast<int>(AddressParts().size()));
    invoice.Kept = KeptFields(row.Text(19 + static_cast<int>(AddressParts().size())));
    invoice.SalesTaxCents = row.Int(20 + static_cast<int>(AddressParts().size()));
    invoice.SalesTaxRate = row.Text(21 + static_cast<int>(AddressParts().size()));
    return invoice;
}

void InvoiceStore::ReadLines(InvoiceRecord& invoice) {
    SqliteStatement& select = file_.Statement(
        "SELECT l.txn_line_id, coalesce(it.list_id, ''), coalesce(it.full_name, ''), l.description, l.quantity, l.rate,"
        " l.amount, l.kept FROM invoice_lines l LEFT JOIN items it ON it.id = l.item_id WHERE l.invoice_id=?1 ORDER BY l.id");
    select.Bind(1, invoice.Id);
    while (select.Step())
        invoice.Lines.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4),
                                 select.Text(5), select.Int(6), KeptFields(select.Text(7))});
}

std::vector<InvoiceRecord> InvoiceStore::Select(const std::string& sql,
                                                const std::function<void(SqliteStatement&)>& bind, bool withLines) {
    SqliteStatement& select = file_.Statement(sql);
    bind(select);
    std::vector<InvoiceRecord> invoices;
    while (select.Step()) invoices.push_back(Read(select));
    select.Reset();
    if (withLines)
        for (InvoiceRecord& invoice : invoices) ReadLines(invoice);
    return invoices;
}

std::optional<InvoiceRecord> InvoiceStore::FindByTxnId(const std::string& txnId, bool withLines) {
    auto found = Select(select_ + "WHERE i.txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); }, withLines);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<InvoiceRecord> InvoiceStore::FindById(int64_t id) {
    auto found = Select(select_ + "WHERE i.id=?1", [&](SqliteStatement& s) { s.Bind(1, id); }, false);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<InvoiceRecord> InvoiceStore::FindByRefNumber(const std::string& type, const std::string& refNumber,
                                                         bool withLines) {
    return Select(select_ + "WHERE i.ref_number=?1 AND i.txn_type=?2 ORDER BY i.id",
                  [&](SqliteStatement& s) { s.Bind(1, refNumber).Bind(2, type); }, withLines);
}

namespace {
constexpr const char* kInvoiceWhere =
    "WHERE i.id > ?1 AND (?2 = '' OR i.txn_date >= ?2) AND (?3 = '' OR i.txn_date <= ?3)"
    " AND (?4 = 0 OR i.customer_id = ?4 OR (?12 <> '' AND i.customer_id IN (SELECT id FROM customers"
    " WHERE substr(full_name, 1, length(?12)) = ?12))) AND (?5 < 0 OR (i.subtotal + i.sales_tax = i.applied) = ?5) AND i.txn_type = ?7"
    " AND (?8 < 0 OR i.time_modified >= ?8) AND (?9 < 0 OR i.time_modified <= ?9)"
    " AND (?10 = '' OR i.ref_number >= ?10) AND (?11 = '' OR i.ref_number <= ?11)"
    " AND (?13 = '' OR i.ref_number LIKE ?13 ESCAPE '!') ";
}

void InvoiceStore::BindFilter(SqliteStatement& statement, const InvoiceFilter& filter, int64_t afterId) const {
    statement.Bind(1, afterId).Bind(2, filter.FromDate).Bind(3, filter.ToDate).Bind(4, filter.CustomerId);
    statement.Bind(5, int64_t{filter.Paid}).Bind(7, filter.TxnType).Bind(8, filter.FromModified);
    statement.Bind(9, filter.ToModified).Bind(10, filter.FromRefNumber).Bind(11, filter.ToRefNumber);
    statement.Bind(12, filter.EntityWithChildren.empty() ? std::string() : filter.EntityWithChildren + ":");
    statement.Bind(13, filter.RefNumberLike);
}

std::vector<InvoiceRecord> InvoiceStore::Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit,
                                              bool withLines) {
    return Select(select_ + kInvoiceWhere + (limit == NoLimit ? "ORDER BY i.id" : "ORDER BY i.id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindFilter(s, filter, afterId);
                      if (limit != NoLimit) s.Bind(6, limit);
                  },
                  withLines);
}

int64_t InvoiceStore::Count(const InvoiceFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM invoices i ") + kInvoiceWhere);
    BindFilter(count, filter, 0);
    return count.FirstInt();
}

namespace {

// What each form's Ret holds after its CustomerRef and ClassRef, in
// QuickBooks' order (Intuit's On-Screen Reference; an InvoiceRet recorded
// from QuickBooks in the test fixtures of a public qbXML library agrees):
// kept fields by name, and what the store works out ("#...").
const std::vector<std::string>& HeaderLayout(const std::string& type) {
    static const std::map<std::string, std::vector<std::string>> layouts = {
        {"Invoice",
         {"ARAccountRef", "TemplateRef", "#TxnDate", "#RefNumber", "#BillAddress", "ShipAddress", "#ShipAddressBlock",
          "#IsPending", "#IsFinanceCharge", "#PONumber", "TermsRef", "#DueDate", "SalesRepRef", "FOB", "ShipDate",
          "ShipMethodRef", "#Subtotal", "ItemSalesTaxRef", "#SalesTax", "#AppliedAmount", "#BalanceRemaining", "#Memo",
          "#IsPaid", "CustomerMsgRef", "IsToBePrinted", "IsToBeEmailed", "IsTaxIncluded", "CustomerSalesTaxCodeRef",
          "Other"}},
        {"SalesReceipt",
         {"TemplateRef", "#TxnDate", "#RefNumber", "#BillAddress", "ShipAddress", "#ShipAddressBlock", "#IsPending",
          "CheckNumber", "PaymentMethodRef", "#DueDate", "SalesRepRef", "ShipDate", "ShipMethodRef", "FOB", "#Subtotal",
          "ItemSalesTaxRef", "#SalesTax", "#TotalAmount", "#Memo", "CustomerMsgRef", "IsToBePrinted", "IsToBeEmailed",
          "IsTaxIncluded", "CustomerSalesTaxCodeRef", "DepositToAccountRef", "Other"}},
        {"CreditMemo",
         {"ARAccountRef", "TemplateRef", "#TxnDate", "#RefNumber", "#BillAddress", "ShipAddress", "#ShipAddressBlock",
          "#IsPending", "#PONumber", "TermsRef", "#DueDate", "SalesRepRef", "FOB", "ShipDate", "ShipMethodRef",
          "#Subtotal", "ItemSalesTaxRef", "#SalesTax", "#TotalAmount", "#CreditRemaining", "#Memo", "CustomerMsgRef",
          "IsToBePrinted", "IsToBeEmailed", "IsTaxIncluded", "CustomerSalesTaxCodeRef", "Other"}},
        {"SalesOrder",
         {"TemplateRef", "#TxnDate", "#RefNumber", "#BillAddress", "ShipAddress", "#ShipAddressBlock", "#PONumber",
          "TermsRef", "#DueDate", "SalesRepRef", "FOB", "ShipDate", "ShipMethodRef", "#Subtotal", "ItemSalesTaxRef",
          "#SalesTax", "#TotalAmount", "#OrderState", "#Memo", "CustomerMsgRef", "IsToBePrinted", "IsToBeEmailed",
          "IsTaxIncluded", "CustomerSalesTaxCodeRef", "Other"}},
        {"Estimate",
         {"TemplateRef", "#TxnDate", "#RefNumber", "#BillAddress", "ShipAddress", "#ShipAddressBlock", "IsActive",
          "#PONumber", "TermsRef", "#DueDate", "SalesRepRef", "FOB", "#Subtotal", "ItemSalesTaxRef", "#SalesTax",
          "#TotalAmount", "#Memo", "CustomerMsgRef", "IsToBeEmailed", "IsTaxIncluded", "CustomerSalesTaxCodeRef",
          "Other"}},
    };
    return layouts.at(type);
}

// The same for a line after its TxnLineID and ItemRef.
const std::vector<std::string>& LineLayout(const std::string& type) {
    static const std::vector<std::string> posting = {
        "#Desc", "#Quantity", "UnitOfMeasure", "#Rate", "ClassRef", "#Amount", "InventorySiteRef",
        "InventorySiteLocationRef", "SerialNumber", "LotNumber", "ServiceDate", "SalesTaxCodeRef", "Other1", "Other2"};
    static const std::vector<std::string> order = {
        "#Desc", "#Quantity", "UnitOfMeasure", "#Rate", "ClassRef", "#Amount", "InventorySiteRef",
        "InventorySiteLocationRef", "SalesTaxCodeRef", "#Invoiced", "#IsManuallyClosed", "Other1", "Other2"};
    static const std::vector<std::string> estimate = {
        "#Desc", "#Quantity", "UnitOfMeasure", "#Rate", "ClassRef", "#Amount", "InventorySiteRef",
        "InventorySiteLocationRef", "SalesTaxCodeRef", "Other1", "Other2"};
    if (type == "SalesOrder") return order;
    if (type == "Estimate") return estimate;
    return posting;
}

}  // namespace

void InvoiceStore::ReadLinked(InvoiceRecord& invoice) {
    invoice.Linked.clear();
    SqliteStatement& select = file_.Statement(
        "SELECT p.txn_id, 'ReceivePayment', p.txn_date, p.ref_number, sum(l.amount), min(l.id) FROM payment_links l"
        " JOIN payments p ON p.id = l.payment_id WHERE l.invoice_id = ?1 AND l.credit_id = 0 GROUP BY p.id"
        " UNION ALL SELECT c.txn_id, 'CreditMemo', c.txn_date, c.ref_number, sum(l.amount), min(l.id)"
        " FROM payment_links l JOIN invoices c ON c.id = l.credit_id WHERE l.invoice_id = ?1 GROUP BY c.id"
        " ORDER BY 6");
    select.Bind(1, invoice.Id);
    while (select.Step())
        invoice.Linked.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), -select.Int(4)});
    select.Reset();
}

void InvoiceStore::WriteRet(QbxmlWriter& out, const InvoiceRecord& invoice) const {
    const SalesForm& form = *SalesForm::Named(invoice.TxnType);
    const KeptFields& kept = invoice.Kept;
    out.Open(form.RetName());
    out.Element("TxnID", invoice.TxnID);
    out.Element("TimeCreated", QbText::DateTime(invoice.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(invoice.TimeModified));
    out.Element("EditSequence", std::to_string(invoice.EditSequence));
    out.Element("TxnNumber", std::to_string(invoice.TxnNumber));
    out.Open("CustomerRef");
    out.Element("ListID", invoice.CustomerListID);
    out.Element("FullName", invoice.CustomerFullName);
    out.Close("CustomerRef");
    if (auto classRef = invoice.ClassListID.empty() ? std::nullopt : classes_.FindByListId(invoice.ClassListID))
        out.Fields({{"ClassRef/ListID", classRef->ListID}, {"ClassRef/FullName", classRef->FullName}});
    const int64_t open = invoice.TotalCents() - invoice.AppliedCents;
    for (const std::string& slot : HeaderLayout(form.Type)) {
        if (slot[0] != '#') {
            kept.Write(out, {slot.c_str()});
        } else if (slot == "#TxnDate") {
            out.Element("TxnDate", invoice.TxnDate);
        } else if (slot == "#RefNumber") {
            out.Element("RefNumber", invoice.RefNumber);
        } else if (slot == "#BillAddress" && kept.Has("BillAddress")) {
            kept.Write(out, {"BillAddress"});
            WriteAddressBlock(out, "BillAddressBlock",
                              [&](const char* part) { return kept.Value(std::string("BillAddress/") + part); });
        } else if (slot == "#BillAddress") {
            std::vector<std::pair<std::string, std::string>> address;
            for (size_t i = 0; i < AddressParts().size(); ++i)
                address.emplace_back("BillAddress/" + AddressParts()[i], invoice.BillAddress[i]);
            out.Fields(address);
            WriteAddressBlock(out, "BillAddressBlock", [&](const char* part) {
                for (size_t i = 0; i < AddressParts().size(); ++i)
                    if (AddressParts()[i] == part) return invoice.BillAddress[i];
                return std::string();
            });
        } else if (slot == "#ShipAddressBlock") {
            WriteAddressBlock(out, "ShipAddressBlock",
                              [&](const char* part) { return kept.Value(std::string("ShipAddress/") + part); });
        } else if (slot == "#IsPending") {
            out.Element("IsPending", QbText::Bool(invoice.IsPending));
        } else if (slot == "#IsFinanceCharge") {
            out.Element("IsFinanceCharge", "false");
        } else if (slot == "#PONumber") {
            out.Fields({{"PONumber", invoice.PONumber}});
        } else if (slot == "#DueDate") {
            out.Element("DueDate", invoice.DueDate);
        } else if (slot == "#Subtotal") {
            out.Element("Subtotal", QbText::Amount(invoice.SubtotalCents));
        } else if (slot == "#SalesTax") {
            out.Element("SalesTaxPercentage", invoice.SalesTaxRate.empty() ? "0.00" : invoice.SalesTaxRate);
            out.Element("SalesTaxTotal", QbText::Amount(invoice.SalesTaxCents));
        } else if (slot == "#AppliedAmount") {
            out.Element("AppliedAmount", QbText::Amount(-invoice.AppliedCents));
        } else if (slot == "#BalanceRemaining") {
            out.Element("BalanceRemaining", QbText::Amount(open));
        } else if (slot == "#TotalAmount") {
            out.Element("TotalAmount", QbText::Amount(invoice.TotalCents()));
        } else if (slot == "#CreditRemaining") {
            out.Element("CreditRemaining", QbText::Amount(open));
        } else if (slot == "#OrderState") {
            out.Element("IsManuallyClosed", "false");
            out.Element("IsFullyInvoiced", "false");
        } else if (slot == "#Memo") {
            out.Fields({{"Memo", invoice.Memo}});
        } else if (slot == "#IsPaid") {
            out.Element("IsPaid", QbText::Bool(open == 0));
        }
    }
    // After the header, before the lines (as recorded CreditMemoRets of
    // QuickBooks in public qbXML library fixtures show).
    for (const LinkedTxn& linked : invoice.Linked) linked.Write(out, "AMTTYPE");
    for (const InvoiceLine& line : invoice.Lines) {
        out.Open(form.LineRet());
        out.Element("TxnLineID", line.TxnLineID);
        if (!line.ItemListID.empty()) {
            out.Open("ItemRef");
            out.Element("ListID", line.ItemListID);
            out.Element("FullName", line.ItemFullName);
            out.Close("ItemRef");
        }
        for (const std::string& slot : LineLayout(form.Type)) {
            if (slot[0] != '#') line.Kept.Write(out, {slot.c_str()});
            else if (slot == "#Desc") out.Fields({{"Desc", line.Desc}});
            else if (slot == "#Quantity") out.Fields({{"Quantity", line.Quantity}});
            else if (slot == "#Rate") out.Fields({{"Rate", line.Rate}});
            else if (slot == "#Amount") out.Element("Amount", QbText::Amount(line.AmountCents));
            else if (slot == "#Invoiced") out.Element("Invoiced", "0");
            else if (slot == "#IsManuallyClosed") out.Element("IsManuallyClosed", "false");
        }
        out.Close(form.LineRet());
    }
    out.Close(form.RetName());
}

}  // namespace tarn
