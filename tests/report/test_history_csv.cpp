// The history as the report holds it: the find over login and operator, and the spreadsheet
// file of the lines shown, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "report/HistoryModel.h"

namespace orvanel::report {
namespace {

using accounts::HistoryItem;
using accounts::HistoryLine;

// Two changes as ReadHistory gives them, newest first (code-page texts).
std::vector<HistoryLine> Lines() {
    return {
        {7, "2025-03-02 10:00:05", "Jo\xE3o Gerente", "CAIXA-02", "6", "DORA", "Altera\xE7\xE3o",
         HistoryItem{"UTI", 2, "Utilit\xE1rios", "Cancelamento de Vendas", "N", "S"}},
        {7, "2025-03-02 10:00:05", "Jo\xE3o Gerente", "CAIXA-02", "6", "DORA", "Altera\xE7\xE3o",
         HistoryItem{"SENHA", 0, "Conta", "Senha", std::nullopt, "senha alterada"}},
        {3, "2025-03-01 09:00:00", "ANA", "CAIXA;01", std::nullopt, "=BETO", "Exclus\xE3o",
         std::nullopt},
    };
}

TEST(HistoryModel, FindNarrowsByLoginOrOperatorIgnoringCaseAndAccents) {
    HistoryModel model;
    model.SetFind("joao");
    model.SetLines(Lines());  // the find is kept for new lines
    EXPECT_EQ(model.Shown(), (std::vector<std::uint32_t>{0, 1}));
    model.SetFind("beto");
    EXPECT_EQ(model.Shown(), (std::vector<std::uint32_t>{2}));
    model.SetFind("caixa");  // the machine is not searched
    EXPECT_TRUE(model.Shown().empty());
    model.SetFind("");
    EXPECT_EQ(model.Shown().size(), 3u);
}

TEST(HistoryCsv, TheLinesShownAsABrazilianSpreadsheetReadsThem) {
    HistoryModel model;
    model.SetLines(Lines());
    std::ostringstream out;
    WriteHistoryCsv(model, out);
    EXPECT_EQ(out.str(),
              "\xEF\xBB\xBFQuando;Operador;M\xC3\xA1quina;Conta;Login;A\xC3\xA7\xC3\xA3o;"
              "M\xC3\xB3"
              "dulo;Permiss\xC3\xA3o;Antes;Depois\r\n"
              "02/03/2025 10:00:05;Jo\xC3\xA3o Gerente;CAIXA-02;6;DORA;Altera\xC3\xA7\xC3\xA3o;"
              "Utilit\xC3\xA1rios;Cancelamento de Vendas;N;S\r\n"
              "02/03/2025 10:00:05;Jo\xC3\xA3o Gerente;CAIXA-02;6;DORA;Altera\xC3\xA7\xC3\xA3o;"
              "Conta;Senha;;senha alterada\r\n"
              "01/03/2025 09:00:00;ANA;\"CAIXA;01\";;'=BETO;Exclus\xC3\xA3o;;;;\r\n");
    model.SetFind("dora");
    std::ostringstream narrowed;
    WriteHistoryCsv(model, narrowed);
    const std::string text = narrowed.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);  // the header and DORA's two
}

}  // namespace
}  // namespace orvanel::report
