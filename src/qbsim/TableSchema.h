#pragma once
#include <string>
#include <vector>

namespace tarn {

class CompanyFile;

// One table of the company file as this program wants it: its columns, and
// the indexes and triggers that go with it. Brought about on a file of an
// earlier format by adding what is missing, so that a file made by an earlier
// version keeps its data and gains the new columns with their defaults.
struct TableSchema {
    struct Column {
        std::string Name;
        std::string Declaration;  // "TEXT NOT NULL DEFAULT ''"; a column added later needs a default
        std::string FillFrom;     // when added to an existing table: an SQL expression it takes, "" none
    };

    std::string Name;
    std::vector<Column> Columns;
    // CREATE INDEX / CREATE TRIGGER statements, each with IF NOT EXISTS.
    std::vector<std::string> Extras;
    // Run once when the table itself is created (on a new or an older file).
    std::string OnCreate;

    // Creates the table, or adds the columns it lacks, then its extras.
    void Ensure(CompanyFile& file) const;
};

}  // namespace tarn
