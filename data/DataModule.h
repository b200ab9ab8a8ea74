// The data module: the program's one connection and the tables it owns.
#pragma once

#include <string>

#include "data/DataSet.h"
#include "data/Settings.h"

namespace orvanel::data {

// Created first at start-up. OpenDatabase reads where the database is from Admin.ini,
// connects and opens configuracao, whose Nome gives the company name. The field of each column
// carries the column's name.
class DataModule {
  public:
    // adminDirectory: the directory of Admin.ini (with or without the final '/').
    DataModule(const InstallationSettings& settings, std::string adminDirectory);
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // Throws at the failing step; whatever was done before it stays done.
    void OpenDatabase();

    Field& CompanyName();
    const std::string& AdminIniPath() const { return adminIniPath_; }

    Connection connection;
    Table companyTable;

  private:
    void ConnectWhereAdminIniSays();

    std::string adminIniPath_;
};

}  // namespace orvanel::data
