#include "qbsim/LedgerStore.h"

#include <algorithm>

#include "qbsim/InventoryMoves.h"
#include "qbsim/QbText.h"
#include "qbsim/RequestFields.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kColumns =
    "t.id, t.txn_id, t.txn_number, t.txn_type, t.entity, t.account, t.txn_date, t.ref_number, t.memo, t.amount,"
    " t.time_created, t.time_modified, t.edit_sequence, t.kept";

constexpr const char* kWhere =
    "WHERE t.id > ?1 AND t.txn_type = ?7 AND (?2 = '' OR t.txn_date >= ?2) AND (?3 = '' OR t.txn_date <= ?3)"
    " AND (?4 = '' OR t.entity = ?4 OR EXISTS (SELECT 1 FROM ledger_lines l WHERE l.ledger_id = t.id AND l.entity = ?4))"
    " AND (?5 = '' OR t.account = ?5 OR EXISTS (SELECT 1 FROM ledger_lines l WHERE l.ledger_id = t.id AND l.ref = ?5))"
    " AND (?8 < 0 OR t.time_modified >= ?8) AND (?9 < 0 OR t.time_modified <= ?9)"
    " AND (?10 = '' OR t.ref_number >= ?10) AND (?11 = '' OR t.ref_number <= ?11)"
    " AND (?13 = '' OR t.ref_number LIKE ?13 ESCAPE '!') ";


// QuickBooks' lengths of the kept text fields (On-Screen Reference; a
// purchase order's Other1 takes 25 characters, its lines' 29).
void CheckKeptLengths(const XmlElement& element, bool line) {
    static const std::pair<const char*, size_t> limits[] = {
        {"FOB", 13}, {"VendorMsg", 99}, {"Other2", 29}, {"ManufacturerPartNumber", 31}, {"UnitOfMeasure", 31},
        {"CheckNumber", 11}};
    for (const auto& [path, length] : limits) RequestFields::Limited(element, path, length);
    RequestFields::Limited(element, "Other1", line ? 29 : 25);
    for (const char* address : {"VendorAddress", "ShipAddress", "Address"}) {
        if (!element.Child(address)) continue;
        for (const auto& [part, length] :
             std::initializer_list<std::pair<const char*, size_t>>{{"Addr1", 41}, {"Addr2", 41}, {"Addr3", 41},
                                                                   {"Addr4", 41}, {"Addr5", 41}, {"City", 31},
                                                                   {"State", 21}, {"PostalCode", 13}, {"Country", 31},
                                                                   {"Note", 41}})
            RequestFields::Limited(element, std::string(address) + "/" + part, length);
    }
}

// The address `from` of a list element (its "VendorAddress", "BillAddress")
// as the kept fields of the address `to`.
std::vector<std::pair<std::string, std::string>> AddressOf(const ListRecord& record, const std::string& from,
                                                           const std::string& to) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const char* part : {"Addr1", "Addr2", "Addr3", "Addr4", "Addr5", "City", "State", "PostalCode", "Country"})
        fields.emplace_back(to + "/" + part, record.Value(from + "/" + part));
    return fields;
}

bool Remaining(const LedgerLine& line, double& quantity) {
    quantity = QbText::ParseDecimal(line.Quantity) - QbText::ParseDecimal(line.Received);
    return !line.Quantity.empty() && quantity > 0;
}

}  // namespace

LedgerStore::LedgerStore(CompanyFile& file, CompanyLists& lists) : file_(file), lists_(lists) {
    refLists_ = [this](const std::string& refName) -> ListStore* {
        if (refName == "TermsRef") return &lists_.Of(ListKind::StandardTerms());
        if (refName == "ClassRef") return &lists_.Of(ListKind::Class());
        if (refName == "CustomerRef") return &lists_.Customers();
        if (refName.ends_with("AccountRef")) return &lists_.Accounts();
        // Sales reps, ship methods, templates, payment methods; none for
        // the lists the stand-in does not keep (inventory sites, ...).
        return otherLists_ ? otherLists_(refName) : nullptr;
    };
}

std::vector<TableSchema> LedgerStore::Schemas() {
    TableSchema txns{"ledger_txns",
                     {{"id", "INTEGER PRIMARY KEY", ""},
                      {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                      {"txn_number", "INTEGER NOT NULL", ""},
                      {"txn_type", "TEXT NOT NULL", ""},
                      {"entity", "TEXT NOT NULL", ""},
                      {"account", "TEXT NOT NULL", ""},
                      {"txn_date", "TEXT NOT NULL", ""},
                      {"ref_number", "TEXT NOT NULL", ""},
                      {"memo", "TEXT NOT NULL", ""},
                      {"amount", "INTEGER NOT NULL", ""},
                      {"time_created", "INTEGER NOT NULL", ""},
                      {"time_modified", "INTEGER NOT NULL", ""},
                      {"edit_sequence", "INTEGER NOT NULL", ""},
                      {"kept", "TEXT NOT NULL DEFAULT ''", ""}},
                     {"CREATE INDEX IF NOT EXISTS ledger_txns_type ON ledger_txns(txn_type, id);",
                      "CREATE INDEX IF NOT EXISTS ledger_txns_ref_number ON ledger_txns(ref_number);",
                      "CREATE INDEX IF NOT EXISTS ledger_txns_entity ON ledger_txns(entity);",
                      "CREATE INDEX IF NOT EXISTS ledger_txns_account ON ledger_txns(account);"},
                     ""};
    TableSchema lines{"ledger_lines",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"ledger_id", "INTEGER NOT NULL REFERENCES ledger_txns(id)", ""},
                       {"txn_line_id", "TEXT NOT NULL", ""},
                       {"kind", "TEXT NOT NULL", ""},
                       {"ref", "TEXT NOT NULL", ""},
                       {"entity", "TEXT NOT NULL", ""},
                       {"description", "TEXT NOT NULL", ""},
                       {"quantity", "TEXT NOT NULL", ""},
                       {"rate", "TEXT NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""},
                       {"received", "TEXT NOT NULL DEFAULT ''", ""},
                       {"kept", "TEXT NOT NULL DEFAULT ''", ""}},
                      {"CREATE INDEX IF NOT EXISTS ledger_lines_ledger ON ledger_lines(ledger_id);",
                       "CREATE INDEX IF NOT EXISTS ledger_lines_ref ON ledger_lines(ref);",
                       "CREATE INDEX IF NOT EXISTS ledger_lines_entity ON ledger_lines(entity);"},
                      ""};
    // What an item receipt received on the lines of purchase orders.
    TableSchema receipts{"ledger_receipts",
                         {{"id", "INTEGER PRIMARY KEY", ""},
                          {"receipt_id", "INTEGER NOT NULL REFERENCES ledger_txns(id)", ""},
                          {"order_line_id", "INTEGER NOT NULL REFERENCES ledger_lines(id)", ""},
                          {"quantity", "TEXT NOT NULL", ""}},
                         {"CREATE INDEX IF NOT EXISTS ledger_receipts_receipt ON ledger_receipts(receipt_id);",
                          "CREATE INDEX IF NOT EXISTS ledger_receipts_line ON ledger_receipts(order_line_id);"},
                         ""};
    return {txns, lines, receipts};
}

std::optional<ListRecord> LedgerStore::ResolveEntity(const XmlElement& ref, std::string& named) {
    for (ListStore* store : lists_.Entities())
        if (auto found = store->Resolve(ref, named)) return found;
    return std::nullopt;
}

std::optional<ListRecord> LedgerStore::FindEntity(const std::string& listId) {
    if (listId.empty()) return std::nullopt;
    for (ListStore* store : lists_.Entities())
        if (auto found = store->FindByListId(listId)) return found;
    return std::nullopt;
}

void LedgerStore::TakeHeader(const LedgerForm& form, const XmlElement& element, LedgerRecord& record, bool adding,
                             int64_t now) {
    std::optional<ListRecord> entity;
    if (auto ref = form.EntityRef.empty() ? std::nullopt : element.Child(form.EntityRef.c_str())) {
        std::string named;
        entity = form.EntityIsVendor ? lists_.Vendors().Resolve(*ref, named) : ResolveEntity(*ref, named);
        if (!entity)
            throw StatusError(
                QbxmlStatus::InvalidReference(form.EntityIsVendor ? "Vendor" : "Entity", named, form.Type));
        record.EntityListID = entity->ListID;
    }
    if (auto ref = form.AccountRef.empty() ? std::nullopt : element.Child(form.AccountRef.c_str())) {
        std::string named;
        auto account = lists_.Accounts().Resolve(*ref, named);
        if (!account) throw StatusError(QbxmlStatus::InvalidReference("Account", named, form.Type));
        record.AccountListID = account->ListID;
    } else if (adding && !form.DefaultAccountType.empty()) {
        ListFilter all;
        all.Active = -1;
        lists_.Accounts().VisitPage(all, "", ListStore::NoLimit, [&](const ListRecord& account) {
            if (record.AccountListID.empty() && account.Value("AccountType") == form.DefaultAccountType)
                record.AccountListID = account.ListID;
        });
    }
    if (auto date = RequestFields::Date(element, "TxnDate")) record.TxnDate = *date;
    if (adding && record.TxnDate.empty()) record.TxnDate = QbText::Date(now);
    if (form.RefNumberLength > 0)
        if (auto number = RequestFields::Limited(element, "RefNumber", form.RefNumberLength)) record.RefNumber = *number;
    if (adding && record.RefNumber.empty() && (&form == &LedgerForm::PurchaseOrder() || &form == &LedgerForm::JournalEntry()))
        // QuickBooks numbers purchase orders and (as the preferences say)
        // journal entries that name no number.
        record.RefNumber = std::to_string(file_.TakeCounter(("Next" + form.Type + "Number").c_str()));
    if (auto memo = RequestFields::Limited(element, "Memo", 4095)) record.Memo = *memo;
    CheckKeptLengths(element, false);
    for (const std::string& name : form.Kept) record.Kept.Take(element, {name.c_str()}, refLists_, form.Type);
    if (!adding) return;
    // What QuickBooks fills in for a form that does not say.
    if (&form == &LedgerForm::PurchaseOrder()) {
        if (ListStore* templates = refLists_("TemplateRef"))
            record.Kept.DefaultRef("TemplateRef", templates->FindByName("Custom Purchase Order"));
        record.Kept.Default("TemplateRef/FullName", "Custom Purchase Order");
        record.Kept.DefaultGroup(AddressOf(*entity, "VendorAddress", "VendorAddress"));
        record.Kept.DefaultRef("TermsRef", lists_.Vendors().FollowRef(*entity, "TermsRef"));
        record.Kept.Default("IsToBePrinted", "true");
        record.Kept.Default("IsToBeEmailed", "false");
    } else if (&form == &LedgerForm::Check()) {
        if (entity) {
            const bool vendor = lists_.Vendors().FindByListId(entity->ListID).has_value();
            record.Kept.DefaultGroup(AddressOf(*entity, vendor ? "VendorAddress" : "BillAddress", "Address"));
        }
        record.Kept.Default("IsToBePrinted", "false");
    }
}

LedgerLine LedgerStore::MakeLine(const LedgerForm& form, const LedgerLineKind& kind, const XmlElement& element,
                                 int64_t now) {
    LedgerLine line;
    line.Kind = kind.Kind;
    const std::string in = form.Type + " line";
    std::optional<ListRecord> item;
    if (auto ref = element.Child("ItemRef")) {
        std::string named;
        item = lists_.Items().Resolve(*ref, named);
        if (!item) throw StatusError(QbxmlStatus::InvalidReference("Item", named, in));
        line.RefListID = item->ListID;
    }
    if (auto ref = element.Child("AccountRef")) {
        std::string named;
        auto account = lists_.Accounts().Resolve(*ref, named);
        if (!account) throw StatusError(QbxmlStatus::InvalidReference("Account", named, in));
        line.RefListID = account->ListID;
    }
    if (auto ref = element.Child("EntityRef")) {
        std::string named;
        auto entity = ResolveEntity(*ref, named);
        if (!entity) throw StatusError(QbxmlStatus::InvalidReference("Entity", named, in));
        line.EntityListID = entity->ListID;
    }
    if (auto paymentId = element.TextAt("PaymentTxnID")) {
        // A payment received into Undeposited Funds: its customer, account,
        // memo and amount, unless the line overrides them.
        auto payment = payments_ ? payments_(*paymentId) : std::nullopt;
        if (!payment) throw StatusError(QbxmlStatus::NotFound(*paymentId));
        // Only a payment held in Undeposited Funds (where a payment that
        // names no account goes) waits to be deposited.
        auto undeposited = lists_.Accounts().FindByName("Undeposited Funds");
        auto held = payment->AccountListID.empty() ? undeposited : lists_.Accounts().FindByListId(payment->AccountListID);
        if (!held || !undeposited || held->ListID != undeposited->ListID)
            throw StatusError(QbxmlStatus::TxnRefused("The ReceivePayment \"" + *paymentId +
                                                      "\" is not in Undeposited Funds: it was deposited when received."));
        line.EntityListID = payment->CustomerListID;
        line.RefListID = held->ListID;
        line.Desc = RequestFields::Limited(element, "OverrideMemo", 4095).value_or(payment->Memo);
        line.AmountCents = payment->AmountCents;
        line.Kept.DefaultGroup({{"PaymentTxnID", *paymentId}});
        if (auto number = RequestFields::Limited(element, "OverrideCheckNumber", 11))
            line.Kept.DefaultGroup({{"CheckNumber", *number}});
        if (auto classRef = element.Child("OverrideClassRef")) {
            std::string named;
            auto found = lists_.Of(ListKind::Class()).Resolve(*classRef, named);
            if (!found) throw StatusError(QbxmlStatus::InvalidReference("Class", named, in));
            line.Kept.DefaultRef("ClassRef", found);
        }
    } else if (kind.Kind == "Item" || kind.Kind == "Order") {
        const InventoryMoves::Priced priced = InventoryMoves::Price(item, element, kind.Kind == "Item" ? "Cost" : "Rate");
        line.Desc = priced.Desc;
        line.Quantity = priced.Quantity;
        line.Rate = priced.Cost;
        line.AmountCents = priced.AmountCents;
        RequestFields::Limited(element, "Desc", 4095);
    } else {
        line.Desc = RequestFields::Limited(element, "Memo", 4095).value_or("");
        line.AmountCents = QbText::ParseAmount(element.TextAt("Amount").value_or("0"));
    }
    CheckKeptLengths(element, true);
    for (const std::string& name : kind.Kept) line.Kept.Take(element, {name.c_str()}, refLists_, in);
    line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    return line;
}

bool LedgerStore::ModifiesKind(const LedgerLineKind& kind, const XmlElement& lineMod, const LedgerRecord& record) {
    if (kind.Kind != "Debit" && kind.Kind != "Credit") return true;
    // A JournalLineMod is a debit or credit by its JournalLineType, else as
    // the line it keeps was, else a debit.
    std::string type = lineMod.TextAt("JournalLineType").value_or("");
    const std::string id = lineMod.TextAt("TxnLineID").value_or("-1");
    for (const LedgerLine& old : record.Lines)
        if (type.empty() && old.TxnLineID == id) type = old.Kind;
    return (type.empty() ? "Debit" : type) == kind.Kind;
}

void LedgerStore::TakeLines(const LedgerForm& form, const XmlElement& element, bool mod, LedgerRecord& record,
                            int64_t now) {
    if (!mod) {
        record.Lines.clear();
        for (const XmlElement& child : element.Children())
            for (const LedgerLineKind& kind : form.Lines)
                if (child.Name() == kind.Add) record.Lines.push_back(MakeLine(form, kind, child, now));
    } else {
        // The lines of a kind are replaced when the modification gives
        // lines of that kind or clears them (ClearExpenseLines,
        // ClearItemLines); a line that is kept keeps its TxnLineID.
        std::vector<LedgerLine> lines;
        for (const LedgerLineKind& kind : form.Lines) {
            std::vector<XmlElement> mods;
            for (const XmlElement& child : element.Children(kind.Mod.c_str()))
                if (ModifiesKind(kind, child, record)) mods.push_back(child);
            const bool clear = QbText::IsTrue(element.TextAt("Clear" + kind.Kind + "Lines").value_or("false"));
            const bool journal =
                !element.Children(kind.Mod.c_str()).empty() && (kind.Kind == "Debit" || kind.Kind == "Credit");
            if (mods.empty() && !clear && !journal) {
                for (const LedgerLine& line : record.Lines)
                    if (line.Kind == kind.Kind) lines.push_back(line);
                continue;
            }
            for (const XmlElement& child : mods) {
                lines.push_back(MakeLine(form, kind, child, now));
                const std::string keptId = child.TextAt("TxnLineID").value_or("-1");
                if (keptId != "-1") lines.back().TxnLineID = keptId;
            }
        }
        record.Lines = std::move(lines);
    }
    // A payment once deposited is no longer in Undeposited Funds.
    for (const LedgerLine& line : record.Lines) {
        const std::string payment = line.Kept.Value("PaymentTxnID");
        if (!payment.empty() && Deposits(payment, record.Id))
            throw StatusError(QbxmlStatus::TxnRefused("The ReceivePayment \"" + payment + "\" is already deposited."));
    }
    record.AmountCents = 0;
    int64_t credits = 0;
    for (const LedgerLine& line : record.Lines) (line.Kind == "Credit" ? credits : record.AmountCents) += line.AmountCents;
    // A journal entry's total is its debits, which its credits must equal.
    if (&form == &LedgerForm::JournalEntry() && credits != record.AmountCents)
        throw StatusError(QbxmlStatus::InvalidValue(
            3180, "There was an error when saving a JournalEntry. QuickBooks error message: Transaction not in balance. "
                  "The debits (" + QbText::Amount(record.AmountCents) + ") and credits (" + QbText::Amount(credits) +
                  ") must be equal."));
}

void LedgerStore::InsertLines(const LedgerRecord& record) {
    for (const LedgerLine& line : record.Lines)
        file_.Statement("INSERT INTO ledger_lines(ledger_id, txn_line_id, kind, ref, entity, description, quantity, rate,"
                        " amount, received, kept) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
            .Bind(1, record.Id).Bind(2, line.TxnLineID).Bind(3, line.Kind).Bind(4, line.RefListID)
            .Bind(5, line.EntityListID).Bind(6, line.Desc).Bind(7, line.Quantity).Bind(8, line.Rate)
            .Bind(9, line.AmountCents).Bind(10, line.Received).Bind(11, line.Kept.Text())
            .Run();
}

void LedgerStore::Insert(LedgerRecord& record) {
    file_.Statement("INSERT INTO ledger_txns(txn_id, txn_number, txn_type, entity, account, txn_date, ref_number, memo,"
                    " amount, time_created, time_modified, edit_sequence, kept)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
        .Bind(1, record.TxnID).Bind(2, record.TxnNumber).Bind(3, record.TxnType).Bind(4, record.EntityListID)
        .Bind(5, record.AccountListID).Bind(6, record.TxnDate).Bind(7, record.RefNumber).Bind(8, record.Memo)
        .Bind(9, record.AmountCents).Bind(10, record.TimeCreated).Bind(11, record.TimeModified)
        .Bind(12, record.EditSequence).Bind(13, record.Kept.Text())
        .Run();
    record.Id = file_.LastInsertId();
    InsertLines(record);
}

void LedgerStore::Apply(const LedgerRecord& record, int sign) {
    const LedgerForm& form = *LedgerForm::Named(record.TxnType);
    ListStore& items = lists_.Items();
    const bool closed = record.Kept.Value("IsManuallyClosed") == "true";
    for (const LedgerLine& line : record.Lines) {
        double open = 0;
        if (line.Kind == "Order" && !closed && Remaining(line, open))
            InventoryMoves::Hold(items, line.RefListID, "QuantityOnOrder", QbText::Decimal(open), sign);
        if (line.Kind == "Item" && form.StockSign != 0)
            InventoryMoves::Receive(items, line.RefListID, line.Quantity, line.AmountCents, sign * form.StockSign);
        if (line.Kind != "Debit" && line.Kind != "Credit") continue;
        auto account = lists_.Accounts().FindByListId(line.RefListID);
        const std::string type = account ? account->Value("AccountType") : "";
        const int debit = line.Kind == "Debit" ? 1 : -1;
        if (type == "AccountsReceivable")
            if (auto customer = lists_.Customers().FindByListId(line.EntityListID))
                lists_.Customers().AddToBalance(customer->Id, sign * debit * line.AmountCents);
        if (type == "AccountsPayable")
            if (auto vendor = lists_.Vendors().FindByListId(line.EntityListID))
                lists_.Vendors().AddToBalance(vendor->Id, -sign * debit * line.AmountCents);
    }
    if (form.VendorBalanceSign != 0)
        if (auto vendor = lists_.Vendors().FindByListId(record.EntityListID))
            lists_.Vendors().AddToBalance(vendor->Id, sign * form.VendorBalanceSign * record.AmountCents);
}

LedgerRecord LedgerStore::Add(const LedgerForm& form, const XmlElement& add, int64_t now) {
    LedgerRecord record;
    record.TxnType = form.Type;
    TakeHeader(form, add, record, true, now);
    TakeLines(form, add, false, record, now);
    record.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    record.TxnNumber = file_.TakeCounter("NextTxnNumber");
    record.TimeCreated = record.TimeModified = record.EditSequence = now;
    Insert(record);
    Apply(record, 1);
    std::vector<std::string> orders;
    for (const XmlElement& link : add.Children("LinkToTxnID")) orders.push_back(link.Text());
    if (!orders.empty()) Receive(record, orders);
    return record;
}

void LedgerStore::Receive(const LedgerRecord& receipt, const std::vector<std::string>& orderTxnIds) {
    std::vector<LedgerRecord> orders;
    for (const std::string& txnId : orderTxnIds) {
        auto order = FindByTxnId(txnId, true);
        if (!order || order->TxnType != "PurchaseOrder") throw StatusError(QbxmlStatus::NotFound(txnId));
        if (order->EntityListID != receipt.EntityListID)
            throw StatusError(QbxmlStatus::TxnRefused("The PurchaseOrder \"" + order->RefNumber +
                                                      "\" is of another vendor than the ItemReceipt."));
        orders.push_back(std::move(*order));
    }
    // Each item line received is taken off the open quantities of the
    // orders' lines of the same item, in order.
    SqliteStatement& line = file_.Statement("SELECT id FROM ledger_lines WHERE txn_line_id=?1");
    for (const LedgerLine& received : receipt.Lines) {
        if (received.Kind != "Item" || received.Quantity.empty()) continue;
        double left = QbText::ParseDecimal(received.Quantity);
        for (LedgerRecord& order : orders)
            for (LedgerLine& ordered : order.Lines) {
                double open = 0;
                if (left <= 0 || ordered.RefListID != received.RefListID || !Remaining(ordered, open)) continue;
                const double taken = std::min(open, left);
                left -= taken;
                ordered.Received = QbText::Decimal(QbText::ParseDecimal(ordered.Received) + taken);
                line.Bind(1, ordered.TxnLineID);
                line.Step();
                const int64_t lineId = line.Int(0);
                line.Reset();
                file_.Statement("UPDATE ledger_lines SET received=?2 WHERE id=?1")
                    .Bind(1, lineId).Bind(2, ordered.Received)
                    .Run();
                file_.Statement("INSERT INTO ledger_receipts(receipt_id, order_line_id, quantity) VALUES(?1, ?2, ?3)")
                    .Bind(1, receipt.Id).Bind(2, lineId).Bind(3, QbText::Decimal(taken))
                    .Run();
                if (order.Kept.Value("IsManuallyClosed") != "true")
                    InventoryMoves::Hold(lists_.Items(), ordered.RefListID, "QuantityOnOrder", QbText::Decimal(taken), -1);
            }
    }
}

void LedgerStore::Unreceive(const LedgerRecord& receipt) {
    SqliteStatement& select = file_.Statement(
        "SELECT r.order_line_id, r.quantity, l.ref, l.received, t.kept FROM ledger_receipts r"
        " JOIN ledger_lines l ON l.id = r.order_line_id JOIN ledger_txns t ON t.id = l.ledger_id WHERE r.receipt_id=?1");
    select.Bind(1, receipt.Id);
    struct Taken {
        int64_t lineId;
        std::string quantity, item, received;
        bool closed;
    };
    std::vector<Taken> taken;
    while (select.Step())
        taken.push_back({select.Int(0), select.Text(1), select.Text(2), select.Text(3),
                         KeptFields(select.Text(4)).Value("IsManuallyClosed") == "true"});
    select.Reset();
    for (const Taken& t : taken) {
        const std::string left = QbText::Decimal(QbText::ParseDecimal(t.received) - QbText::ParseDecimal(t.quantity));
        file_.Statement("UPDATE ledger_lines SET received=?2 WHERE id=?1").Bind(1, t.lineId).Bind(2, left).Run();
        if (!t.closed) InventoryMoves::Hold(lists_.Items(), t.item, "QuantityOnOrder", t.quantity, 1);
    }
    file_.Statement("DELETE FROM ledger_receipts WHERE receipt_id=?1").Bind(1, receipt.Id).Run();
}

LedgerRecord LedgerStore::Mod(const LedgerForm& form, const XmlElement& mod, int64_t now) {
    const std::string txnId = mod.TextAt("TxnID").value_or("");
    auto found = FindByTxnId(txnId, true);
    if (!found || found->TxnType != form.Type) throw StatusError(QbxmlStatus::NotFound(txnId));
    const std::string editSequence = mod.TextAt("EditSequence").value_or("");
    if (editSequence != std::to_string(found->EditSequence)) throw StatusError(QbxmlStatus::OutOfDate(editSequence));
    LedgerRecord record = *found;
    TakeHeader(form, mod, record, false, now);
    bool linesGiven = false;
    for (const LedgerLineKind& kind : form.Lines)
        linesGiven = linesGiven || !mod.Children(kind.Mod.c_str()).empty() ||
                     mod.Child(("Clear" + kind.Kind + "Lines").c_str());
    if (linesGiven) {
        const bool received = file_.Statement("SELECT 1 FROM ledger_receipts r JOIN ledger_lines l ON l.id ="
                                              " r.order_line_id WHERE l.ledger_id=?1 OR r.receipt_id=?1 LIMIT 1")
                                  .Bind(1, found->Id)
                                  .HasRow();
        if (received)
            throw StatusError(QbxmlStatus::TxnRefused("The " + form.Type + " \"" + found->RefNumber +
                                                      "\" has items received on a purchase order;"
                                                      " its lines cannot be changed."));
        // A line that is kept names one of the transaction's lines.
        for (const LedgerLineKind& kind : form.Lines)
            for (const XmlElement& line : mod.Children(kind.Mod.c_str())) {
                const std::string id = line.TextAt("TxnLineID").value_or("-1");
                if (id != "-1" && std::none_of(found->Lines.begin(), found->Lines.end(),
                                               [&](const LedgerLine& old) { return old.TxnLineID == id; }))
                    throw StatusError(QbxmlStatus::NotFound(id));
            }
        TakeLines(form, mod, true, record, now);
    }
    Apply(*found, -1);
    record.TimeModified = now;
    record.EditSequence = std::max(now, found->EditSequence + 1);
    file_.Statement("UPDATE ledger_txns SET entity=?2, account=?3, txn_date=?4, ref_number=?5, memo=?6, amount=?7,"
                    " time_modified=?8, edit_sequence=?9, kept=?10 WHERE id=?1")
        .Bind(1, record.Id).Bind(2, record.EntityListID).Bind(3, record.AccountListID).Bind(4, record.TxnDate)
        .Bind(5, record.RefNumber).Bind(6, record.Memo).Bind(7, record.AmountCents).Bind(8, record.TimeModified)
        .Bind(9, record.EditSequence).Bind(10, record.Kept.Text())
        .Run();
    if (linesGiven) {
        file_.Statement("DELETE FROM ledger_lines WHERE ledger_id=?1").Bind(1, record.Id).Run();
        InsertLines(record);
    }
    Apply(record, 1);
    return record;
}

void LedgerStore::Undo(const LedgerRecord& record, const char* what) {
    LedgerRecord withLines = record;
    if (withLines.Lines.empty()) ReadLines(withLines);
    const bool received = file_.Statement("SELECT 1 FROM ledger_receipts r JOIN ledger_lines l ON l.id = r.order_line_id"
                                          " WHERE l.ledger_id=?1 LIMIT 1").Bind(1, record.Id).HasRow();
    if (received)
        throw StatusError(QbxmlStatus::TxnRefused("The " + record.TxnType + " \"" + record.RefNumber + "\" cannot be " +
                                                  what + ": items are received on it."));
    Unreceive(withLines);
    Apply(withLines, -1);
}

void LedgerStore::Void(const LedgerRecord& record, int64_t now) {
    Undo(record, "voided");
    file_.Statement("UPDATE ledger_lines SET quantity = CASE quantity WHEN '' THEN '' ELSE '0' END, amount = 0"
                    " WHERE ledger_id=?1")
        .Bind(1, record.Id)
        .Run();
    const std::string memo = record.Memo.rfind("VOID:", 0) == 0 ? record.Memo : "VOID: " + record.Memo;
    file_.Statement("UPDATE ledger_txns SET amount = 0, memo = ?2, time_modified = ?3,"
                    " edit_sequence = max(?3, edit_sequence + 1) WHERE id=?1")
        .Bind(1, record.Id).Bind(2, memo).Bind(3, now)
        .Run();
}

void LedgerStore::Delete(const LedgerRecord& record) {
    Undo(record, "deleted");
    file_.Statement("DELETE FROM ledger_lines WHERE ledger_id=?1").Bind(1, record.Id).Run();
    file_.Statement("DELETE FROM ledger_txns WHERE id=?1").Bind(1, record.Id).Run();
}

std::vector<LedgerRecord> LedgerStore::Select(const std::string& where,
                                              const std::function<void(SqliteStatement&)>& bind, bool withLines) {
    SqliteStatement& select = file_.Statement(std::string("SELECT ") + kColumns + " FROM ledger_txns t " + where);
    bind(select);
    std::vector<LedgerRecord> records;
    while (select.Step()) {
        LedgerRecord r;
        r.Id = select.Int(0);
        r.TxnID = select.Text(1);
        r.TxnNumber = select.Int(2);
        r.TxnType = select.Text(3);
        r.EntityListID = select.Text(4);
        r.AccountListID = select.Text(5);
        r.TxnDate = select.Text(6);
        r.RefNumber = select.Text(7);
        r.Memo = select.Text(8);
        r.AmountCents = select.Int(9);
        r.TimeCreated = select.Int(10);
        r.TimeModified = select.Int(11);
        r.EditSequence = select.Int(12);
        r.Kept = KeptFields(select.Text(13));
        records.push_back(std::move(r));
    }
    select.Reset();
    if (withLines)
        for (LedgerRecord& record : records) ReadLines(record);
    return records;
}

void LedgerStore::ReadLines(LedgerRecord& record) {
    SqliteStatement& select = file_.Statement(
        "SELECT txn_line_id, kind, ref, entity, description, quantity, rate, amount, received, kept FROM ledger_lines"
        " WHERE ledger_id=?1 ORDER BY id");
    select.Bind(1, record.Id);
    while (select.Step())
        record.Lines.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4),
                                select.Text(5), select.Text(6), select.Int(7), select.Text(8), KeptFields(select.Text(9))});
    select.Reset();
}

std::optional<LedgerRecord> LedgerStore::FindByTxnId(const std::string& txnId, bool withLines) {
    auto found = Select("WHERE t.txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); }, withLines);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<LedgerRecord> LedgerStore::FindByRefNumber(const std::string& type, const std::string& refNumber,
                                                       bool withLines) {
    return Select("WHERE t.ref_number=?1 AND t.txn_type=?2 ORDER BY t.id",
                  [&](SqliteStatement& s) { s.Bind(1, refNumber).Bind(2, type); }, withLines);
}

void LedgerStore::BindFilter(SqliteStatement& s, const LedgerFilter& filter, int64_t afterId) const {
    const InvoiceFilter& f = filter.Txn;
    s.Bind(1, afterId).Bind(2, f.FromDate).Bind(3, f.ToDate).Bind(4, filter.EntityListID).Bind(5, filter.AccountListID);
    s.Bind(7, f.TxnType).Bind(8, f.FromModified).Bind(9, f.ToModified).Bind(10, f.FromRefNumber).Bind(11, f.ToRefNumber);
    s.Bind(13, f.RefNumberLike);
}

std::vector<LedgerRecord> LedgerStore::Page(const LedgerFilter& filter, int64_t afterId, int64_t limit, bool withLines) {
    return Select(std::string(kWhere) + (limit == InvoiceStore::NoLimit ? "ORDER BY t.id" : "ORDER BY t.id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindFilter(s, filter, afterId);
                      if (limit != InvoiceStore::NoLimit) s.Bind(6, limit);
                  },
                  withLines);
}

int64_t LedgerStore::Count(const LedgerFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM ledger_txns t ") + kWhere);
    BindFilter(count, filter, 0);
    return count.FirstInt();
}

bool LedgerStore::Deposits(const std::string& paymentTxnId, int64_t exceptId) {
    KeptFields kept;
    kept.DefaultGroup({{"PaymentTxnID", paymentTxnId}});
    return file_.Statement("SELECT 1 FROM ledger_lines WHERE kind = 'Deposit' AND instr(kept, ?1) > 0"
                           " AND ledger_id <> ?2 LIMIT 1")
        .Bind(1, kept.Text())
        .Bind(2, exceptId)
        .HasRow();
}

bool LedgerStore::UsesList(const std::string& listId) {
    // Kept references (classes, terms, a line's customer) are found in the
    // kept text, where a ListID stands whole.
    return file_.Statement("SELECT 1 FROM ledger_txns WHERE entity=?1 OR account=?1 OR instr(kept, ?1) > 0 UNION ALL"
                           " SELECT 1 FROM ledger_lines WHERE ref=?1 OR entity=?1 OR instr(kept, ?1) > 0 LIMIT 1")
        .Bind(1, listId)
        .HasRow();
}

void LedgerStore::ReadLinked(LedgerRecord& record) {
    record.Linked.clear();
    // A purchase order's receipts, an item receipt's purchase orders.
    SqliteStatement& select = file_.Statement(
        "SELECT DISTINCT o.txn_id, o.txn_type, o.txn_date, o.ref_number, o.amount FROM ledger_receipts r"
        " JOIN ledger_lines l ON l.id = r.order_line_id"
        " JOIN ledger_txns o ON o.id = CASE WHEN r.receipt_id = ?1 THEN l.ledger_id ELSE r.receipt_id END"
        " WHERE r.receipt_id = ?1 OR l.ledger_id = ?1 ORDER BY o.id");
    select.Bind(1, record.Id);
    while (select.Step())
        record.Linked.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Int(4)});
    select.Reset();
}

void LedgerStore::WriteRet(QbxmlWriter& out, const LedgerRecord& record) {
    const LedgerForm& form = *LedgerForm::Named(record.TxnType);
    const KeptFields& kept = record.Kept;
    auto ref = [&](const std::string& name, const std::optional<ListRecord>& found) {
        if (found) out.Fields({{name + "/ListID", found->ListID}, {name + "/FullName", found->FullName}});
    };
    auto find = [](ListStore& store, const std::string& listId) {
        return listId.empty() ? std::nullopt : store.FindByListId(listId);
    };
    out.Open(form.RetName());
    out.Element("TxnID", record.TxnID);
    out.Element("TimeCreated", QbText::DateTime(record.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(record.TimeModified));
    out.Element("EditSequence", std::to_string(record.EditSequence));
    out.Element("TxnNumber", std::to_string(record.TxnNumber));
    bool ordered = false;
    bool fullyReceived = true;
    for (const LedgerLine& line : record.Lines) {
        double open = 0;
        ordered = ordered || line.Kind == "Order";
        if (line.Kind == "Order" && Remaining(line, open)) fullyReceived = false;
    }
    fullyReceived = fullyReceived && ordered;
    auto header = [&](const std::string& slot) {
        if (slot[0] != '#') kept.Write(out, {slot.c_str()});
        else if (slot == "#Entity") ref(form.EntityRef, FindEntity(record.EntityListID));
        else if (slot == "#Account") ref(form.AccountRef, find(lists_.Accounts(), record.AccountListID));
        else if (slot == "#TxnDate") out.Element("TxnDate", record.TxnDate);
        else if (slot == "#RefNumber") out.Fields({{"RefNumber", record.RefNumber}});
        else if (slot == "#Memo") out.Fields({{"Memo", record.Memo}});
        else if (slot == "#Amount" || slot == "#OpenAmount")
            out.Element(slot == "#Amount" ? form.AmountName : "OpenAmount", QbText::Amount(record.AmountCents));
        else if (slot.ends_with("AddressBlock"))
            kept.WriteAddressBlock(out, slot.substr(1, slot.size() - 6), slot.substr(1));  // "#VendorAddressBlock"
        else if (slot == "#IsManuallyClosed")
            out.Element("IsManuallyClosed", QbText::Bool(kept.Value("IsManuallyClosed") == "true"));
        else if (slot == "#IsFullyReceived") out.Element("IsFullyReceived", QbText::Bool(fullyReceived));
        else if (slot == "#LinkedTxn")
            for (const LinkedTxn& linked : record.Linked) linked.Write(out, "QUANTYPE");
    };
    for (const std::string& slot : form.Layout) header(slot);
    for (const LedgerLine& line : record.Lines) {
        const LedgerLineKind& kind = *form.LineKind(line.Kind);
        out.Open(kind.Ret);
        if (kind.Layout.front() != "#PaymentTxn") out.Element("TxnLineID", line.TxnLineID);
        for (const std::string& slot : kind.Layout) {
            if (slot[0] != '#') line.Kept.Write(out, {slot.c_str()});
            else if (slot == "#PaymentTxn") {
                // A deposited payment's line names it before its own TxnLineID.
                if (line.Kept.Has("PaymentTxnID")) {
                    out.Element("TxnType", "ReceivePayment");
                    out.Element("TxnID", line.Kept.Value("PaymentTxnID"));
                }
                out.Element("TxnLineID", line.TxnLineID);
            }
            else if (slot == "#ItemRef") ref("ItemRef", find(lists_.Items(), line.RefListID));
            else if (slot == "#AccountRef") ref("AccountRef", find(lists_.Accounts(), line.RefListID));
            else if (slot == "#EntityRef") ref("EntityRef", FindEntity(line.EntityListID));
            else if (slot == "#Desc") out.Fields({{"Desc", line.Desc}});
            else if (slot == "#Memo") out.Fields({{"Memo", line.Desc}});
            else if (slot == "#Quantity") out.Fields({{"Quantity", line.Quantity}});
            else if (slot == "#Cost") out.Fields({{"Cost", line.Rate}});
            else if (slot == "#Rate") out.Fields({{"Rate", line.Rate}});
            else if (slot == "#Amount") out.Element("Amount", QbText::Amount(line.AmountCents));
            else if (slot == "#ReceivedQuantity" || slot == "#UnbilledQuantity")
                out.Element(slot.substr(1), line.Received.empty() ? "0" : line.Received);
            else if (slot == "#IsBilled") out.Element("IsBilled", "false");
            else if (slot == "#IsManuallyClosed")
                out.Element("IsManuallyClosed", QbText::Bool(line.Kept.Value("IsManuallyClosed") == "true" ||
                                                             kept.Value("IsManuallyClosed") == "true"));
        }
        out.Close(kind.Ret);
    }
    for (const std::string& slot : form.AfterLines) header(slot);
    out.Close(form.RetName());
}

}  // namespace tarn
