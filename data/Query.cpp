#include <algorithm>

#include "data/CodePage.h"
#include "data/DataSet.h"
#include "data/Statement.h"
#include "data/Text.h"

namespace orvanel::data {

// Holds the declared fields of each row the server streams, found in the result by name.
class Query::Loader : public detail::RowSink {
  public:
    explicit Loader(Query& query) : query_(query) {}

    void OnColumns(const std::vector<detail::ResultColumn>& columns) override {
        for (std::size_t i = 0; i < query_.DataFieldCount(); ++i) {
            const std::string& name = query_.fields_[i]->Name();
            const auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                return SameAsciiName(c.name, name);
            });
            if (found == columns.end()) {
                throw DatabaseError(CodePageMessage("Campo '" + name +
                                                    "' não encontrado no resultado da consulta"));
            }
            sources_.push_back(static_cast<std::size_t>(found - columns.begin()));
        }
    }

    void OnRow(const detail::ResultRow& row) override {
        query_.rows_.push_back(
            Row::Make(sources_.size(), [&](std::size_t i) { return row.Get(sources_[i]); }, {}));
    }

  private:
    Query& query_;
    std::vector<std::size_t> sources_;
};

Query::Query(Connection& connection, std::vector<FieldDef> fields, std::string sql)
    : DataSet(connection, std::move(fields)), sql_(std::move(sql)) {}

void Query::SetSql(std::string sql) {
    Close();
    sql_ = std::move(sql);
}

void Query::SetParameters(std::vector<std::string> values) {
    Close();
    parameters_ = std::move(values);
}

void Query::Fetch() {
    if (sql_.empty()) throw DatabaseError(CodePageMessage("A consulta não tem texto SQL"));
    columnCount_ = DataFieldCount();
    Loader loader(*this);
    if (parameters_.empty()) {
        detail::StreamQuery(connection_, sql_, loader);
        return;
    }
    std::vector<detail::Parameter> parameters(parameters_.begin(), parameters_.end());
    detail::StreamStatement(connection_, sql_, parameters, loader);
}

bool Query::Locate(std::string_view field, std::string_view value) {
    CheckBrowse();
    const int recNo = FindRecNo(field, value);
    if (recNo == 0) return false;
    bof_ = eof_ = false;
    MoveTo(recNo - 1);
    return true;
}

}  // namespace orvanel::data
