#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "qbsim/CompanyFile.h"
#include "qbsim/SqliteStatement.h"
#include "qbsim/StorageError.h"
#include "support/ScratchFolder.h"

namespace tarn::test {
namespace {

TEST(CompanyFileTest, CreateNeverReplacesAFileAndLeavesNothingWhenItFails) {
    ScratchFolder folder;
    folder.Write("Taken.QBW", "keep me");
    EXPECT_THROW(CompanyFile::Create(folder / "Taken.QBW", "X"), StorageError);
    EXPECT_EQ(folder.Read("Taken.QBW"), "keep me");

    EXPECT_THROW(CompanyFile::Create(folder / "Broken.QBW", "X",
                                     [](CompanyFile&) { throw StorageError("disk full"); }),
                 StorageError);
    EXPECT_FALSE(folder.Exists("Broken.QBW"));
    EXPECT_FALSE(folder.Exists("Broken.QBW-wal"));
    EXPECT_FALSE(folder.Exists("Broken.QBW-shm"));
}

TEST(CompanyFileTest, KnowsItselfByAnyPathAndLeavesNoCompanionFilesWhenClosed) {
    ScratchFolder folder;
    const std::string path = folder / "Acme.QBW";
    {
        auto file = CompanyFile::Create(path, "Acme Ltd");
        std::filesystem::create_symlink(path, folder / "Link.QBW");
        EXPECT_TRUE(file->IsSameFile(folder / "Link.QBW"));
        EXPECT_TRUE(file->IsSameFile(folder.Path().string() + "/./Acme.QBW"));
        EXPECT_FALSE(file->IsSameFile(folder / "Other.QBW"));
    }
    auto reopened = CompanyFile::Open(folder / "Link.QBW");
    EXPECT_EQ(reopened->Meta("CompanyName"), "Acme Ltd");
    reopened.reset();
    EXPECT_FALSE(folder.Exists("Acme.QBW-wal"));
    EXPECT_FALSE(folder.Exists("Acme.QBW-shm"));
}

// A company file as the first format made it: customers and service items
// without row counts or name indexes beyond the unique name key.
constexpr const char* kFormat1File = R"(
PRAGMA application_id=1414680145; PRAGMA user_version=1;
CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
INSERT INTO meta VALUES('CompanyName', 'Old Company'), ('NextListID', 2147483652), ('NextTxnID', 256),
  ('NextTxnNumber', 1), ('NextRefNumber', 1);
CREATE TABLE customers(id INTEGER PRIMARY KEY, list_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE, is_active INTEGER NOT NULL, time_created INTEGER NOT NULL,
  time_modified INTEGER NOT NULL, edit_sequence INTEGER NOT NULL, balance INTEGER NOT NULL DEFAULT 0,
  CompanyName TEXT NOT NULL DEFAULT '', Phone TEXT NOT NULL DEFAULT '');
INSERT INTO customers(list_id, name, name_key, is_active, time_created, time_modified, edit_sequence, balance, Phone)
  VALUES('80000001-1197303312', 'Acme Ltd', 'acme ltd', 1, 1197303312, 1197303312, 1197303312, 12500, '555-0100'),
        ('80000002-1197303312', 'Acme Ventures', 'acme ventures', 0, 1197303312, 1197303312, 1197303312, 0, ''),
        ('80000003-1197303312', 'Bolt Works', 'bolt works', 1, 1197303312, 1197303312, 1197303312, 0, '');
CREATE TABLE items(id INTEGER PRIMARY KEY, list_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE, is_active INTEGER NOT NULL, time_created INTEGER NOT NULL,
  time_modified INTEGER NOT NULL, edit_sequence INTEGER NOT NULL, balance INTEGER NOT NULL DEFAULT 0,
  SalesOrPurchase_Desc TEXT NOT NULL DEFAULT '', SalesOrPurchase_Price TEXT NOT NULL DEFAULT '');
CREATE TABLE invoices(id INTEGER PRIMARY KEY, txn_id TEXT NOT NULL UNIQUE, txn_number INTEGER NOT NULL,
  customer_id INTEGER NOT NULL REFERENCES customers(id), txn_date TEXT NOT NULL, ref_number TEXT NOT NULL,
  is_pending INTEGER NOT NULL, po_number TEXT NOT NULL, due_date TEXT NOT NULL, memo TEXT NOT NULL,
  subtotal INTEGER NOT NULL, applied INTEGER NOT NULL DEFAULT 0, time_created INTEGER NOT NULL,
  time_modified INTEGER NOT NULL, edit_sequence INTEGER NOT NULL, bill_addr1 TEXT NOT NULL, bill_addr2 TEXT NOT NULL,
  bill_addr3 TEXT NOT NULL, bill_city TEXT NOT NULL, bill_state TEXT NOT NULL, bill_postal_code TEXT NOT NULL,
  bill_country TEXT NOT NULL);
INSERT INTO invoices VALUES(1, '100-1197303312', 1, 1, '2007-12-10', '1001', 0, '', '2007-12-10', '', 12500, 0,
  1197303312, 1197303312, 1197303312, '', '', '', '', '', '', '');
)";

TEST(CompanyFileTest, AFileOfTheFirstFormatIsBroughtUpToDateWithItsData) {
    ScratchFolder folder;
    const std::string path = folder / "Old.QBW";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFormat1File, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto file = CompanyFile::Open(path);
    SqliteStatement& version = file->Statement("PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Int(0), CompanyFile::FormatVersion);
    version.Reset();
    struct Case {
        const char* query;
        int64_t expected;
    };
    const Case cases[] = {
        {"SELECT count(*) FROM customers WHERE name_key = 'acme ltd' AND balance = 12500 AND Phone = '555-0100'", 1},
        {"SELECT n FROM row_counts WHERE tbl = 'customers' AND active = 1", 2},
        {"SELECT n FROM row_counts WHERE tbl = 'customers' AND active = 0", 1},
        {"SELECT count(*) FROM customers_names WHERE customers_names MATCH '\"cme\"'", 2},
        {"SELECT count(*) FROM invoices WHERE txn_type = 'Invoice' AND subtotal = 12500", 1},
        {"SELECT count(*) FROM customers WHERE full_name = name AND total_balance = balance", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        SqliteStatement& select = file->Statement(c.query);
        ASSERT_TRUE(select.Step());
        EXPECT_EQ(select.Int(0), c.expected);
        select.Reset();
    }
}

TEST(CompanyFileTest, AFileOfTheThirdFormatGainsTheLedgerAndQuantitiesOnOrder) {
    ScratchFolder folder;
    const std::string path = folder / "Third.QBW";
    CompanyFile::Create(path, "Third Company", [](CompanyFile&) {});
    {
        // The third format: no ledger tables, no quantities on order, no
        // numbers of purchase orders and journal entries.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const char* thirdFormat =
            "DROP TABLE ledger_receipts; DROP TABLE ledger_lines; DROP TABLE ledger_txns;"
            " ALTER TABLE items DROP COLUMN QuantityOnOrder;"
            " DELETE FROM meta WHERE key IN ('NextPurchaseOrderNumber', 'NextJournalEntryNumber');"
            " PRAGMA user_version=3;";
        ASSERT_EQ(sqlite3_exec(db, thirdFormat, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto file = CompanyFile::Open(path);
    EXPECT_EQ(file->Statement("PRAGMA user_version").FirstInt(), CompanyFile::FormatVersion);
    for (const char* query :
         {"SELECT count(*) FROM pragma_table_info('items') WHERE name = 'QuantityOnOrder'",
          "SELECT count(*) FROM sqlite_master WHERE name = 'ledger_txns'",
          "SELECT count(*) FROM sqlite_master WHERE name = 'ledger_lines'",
          "SELECT count(*) FROM sqlite_master WHERE name = 'ledger_receipts'",
          "SELECT count(*) FROM meta WHERE key = 'NextPurchaseOrderNumber' AND CAST(value AS INTEGER) = 1",
          "SELECT count(*) FROM meta WHERE key = 'NextJournalEntryNumber' AND CAST(value AS INTEGER) = 1"})
        EXPECT_EQ(file->Statement(query).FirstInt(), 1) << query;
}

TEST(CompanyFileTest, AFileOfTheSecondFormatGainsTheKeptFields) {
    ScratchFolder folder;
    const std::string path = folder / "Second.QBW";
    CompanyFile::Create(path, "Second Company", [](CompanyFile&) {});
    {
        // The second format: no kept fields, no job fields of customers.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const char* secondFormat =
            "ALTER TABLE invoices DROP COLUMN kept; ALTER TABLE invoice_lines DROP COLUMN kept;"
            " ALTER TABLE payments DROP COLUMN kept; ALTER TABLE customers DROP COLUMN JobStatus;"
            " ALTER TABLE customers DROP COLUMN JobDesc; PRAGMA user_version=2;";
        ASSERT_EQ(sqlite3_exec(db, secondFormat, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto file = CompanyFile::Open(path);
    EXPECT_EQ(file->Statement("PRAGMA user_version").FirstInt(), CompanyFile::FormatVersion);
    for (const auto& [table, column] : {std::pair{"invoices", "kept"}, {"invoice_lines", "kept"}, {"payments", "kept"},
                                        {"customers", "JobStatus"}, {"customers", "JobDesc"}}) {
        SqliteStatement& info = file->Statement("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
        info.Bind(1, table).Bind(2, column);
        EXPECT_EQ(info.FirstInt(), 1) << table << "." << column;
    }
}

TEST(CompanyFileTest, AFileOfTheThirdFormatGainsTheNewListsAndKeepsItsData) {
    ScratchFolder folder;
    const std::string path = folder / "Third.QBW";
    CompanyFile::Create(path, "Third Company", [](CompanyFile& file) {
        file.Execute("INSERT INTO customers(list_id, name, full_name, name_key, is_active, time_created, time_modified,"
                     " edit_sequence) VALUES('80000001-1', 'Acme Ltd', 'Acme Ltd', 'acme ltd', 1, 1, 1, 1);");
    });
    {
        // The third format: none of the lists of people and short lists, no
        // templates, no columns of the new items, of customers' and vendors'
        // new references or of the sales tax of forms.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string thirdFormat;
        for (const char* table : {"employees", "other_names", "sales_reps", "payment_methods", "ship_methods",
                                  "customer_types", "vendor_types", "templates"})
            thirdFormat += std::string("DROP TABLE ") + table + "; DROP TABLE " + table + "_names; DELETE FROM row_counts WHERE tbl = '" +
                           table + "';";
        thirdFormat +=
            " ALTER TABLE customers DROP COLUMN CustomerTypeRef_ListID; ALTER TABLE customers DROP COLUMN SalesRepRef_ListID;"
            " ALTER TABLE vendors DROP COLUMN VendorTypeRef_ListID; ALTER TABLE items DROP COLUMN TaxRate;"
            " ALTER TABLE items DROP COLUMN ItemSalesTaxRef; ALTER TABLE invoices DROP COLUMN sales_tax;"
            " ALTER TABLE invoices DROP COLUMN sales_tax_rate; PRAGMA user_version=3;";
        ASSERT_EQ(sqlite3_exec(db, thirdFormat.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    auto file = CompanyFile::Open(path);
    EXPECT_EQ(file->Statement("PRAGMA user_version").FirstInt(), CompanyFile::FormatVersion);
    for (const auto& [table, column] : {std::pair{"employees", "FirstName"}, {"sales_reps", "SalesRepEntityRef_ListID"},
                                        {"payment_methods", "PaymentMethodType"}, {"customer_types", "name_key"},
                                        {"customers", "CustomerTypeRef_ListID"}, {"customers", "SalesRepRef_ListID"},
                                        {"vendors", "VendorTypeRef_ListID"}, {"items", "TaxRate"},
                                        {"items", "ItemSalesTaxRef"}, {"invoices", "sales_tax"},
                                        {"invoices", "sales_tax_rate"}, {"templates", "TemplateType"}}) {
        SqliteStatement& info = file->Statement("SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
        info.Bind(1, table).Bind(2, column);
        EXPECT_EQ(info.FirstInt(), 1) << table << "." << column;
    }
    EXPECT_EQ(file->Statement("SELECT count(*) FROM customers WHERE name_key = 'acme ltd'").FirstInt(), 1);
    EXPECT_EQ(file->Statement("SELECT coalesce(sum(n), 0) FROM row_counts WHERE tbl = 'employees'").FirstInt(), 0);
    // QuickBooks' templates come with the upgrade.
    EXPECT_EQ(file->Statement("SELECT count(*) FROM templates WHERE name_key = 'intuit product invoice'").FirstInt(), 1);
}

}  // namespace
}  // namespace tarn::test
