// The "por perfil" view on paper: A4 pages headed with the company, the date and time and the
// operator, numbered "Página N de M"; each profile, its accounts and their differences.
#pragma once

#include <QString>
#include <vector>

#include "report/ProfileDrift.h"
#include "report/ReportDocument.h"

namespace orvanel::report {

// Writes the PDF file in the pages' shared frame; the file appears complete or not at all.
// Throws std::runtime_error (text in the code page, naming the file and the reason) when it
// cannot be written. Gives the number of pages.
int SaveDriftPdf(const ReportModel& model, const std::vector<DriftGroup>& groups,
                 const ReportHeading& heading, const QString& path);

}  // namespace orvanel::report
