#pragma once

namespace tarn {

class CompanyFile;

// Every table of a company file. Ensure() makes them on a new file and
// brings a file of an earlier format up to this one, keeping its data.
class CompanySchema {
public:
    // Within the caller's transaction. `upgrading`: the file has data of an
    // earlier format, whose derived figures (row counts) are made anew.
    static void Ensure(CompanyFile& file, bool upgrading);

private:
    // QuickBooks' own templates, on a file that has none.
    static void AddTemplates(CompanyFile& file);
};

}  // namespace tarn
