// The data module: the program's one connection and the tables it owns.
#pragma once

#include <string>

#include "data/DataSet.h"
#include "data/Settings.h"

namespace orvanel::data {

// Created first at start-up. DataModuleCreate reads where the database is from Admin.ini,
// connects and opens configuracao, whose Nome gives the company name. The field of each column
// carries the column's name; the form's own names for them were tbConfiguracao + column (and
// myqryConfiguracaoControle for Controle), tbsetup_i + column (and myqry_iCodigo for Codigo).
class TDM {
  public:
    // adminDirectory: the directory of Admin.ini (with or without the final '/').
    TDM(const InstallationSettings& settings, std::string adminDirectory);
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Throws at the failing step; whatever was done before it stays done.
    void DataModuleCreate();

    Field& tbConfiguracaoNome();
    const std::string& AdminIniPath() const { return adminIniPath_; }

    Connection MyConnection1;
    Table tbConfiguracao;
    Table tbsetup_i;  // declared on setup_i; the program never opens it

  private:
    std::string adminIniPath_;
};

}  // namespace orvanel::data
