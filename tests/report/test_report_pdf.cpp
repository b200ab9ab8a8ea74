// The report on paper: the PDF's text as pdftotext reads it, page numbers on every page, and the
// same pages through the printer.
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "desktop/CodePage.h"
#include "report/ReportDocument.h"
#include "tests/report/ReportFixture.h"

using orvanel::report::ReportDocument;
using orvanel::report::ReportHeading;
using orvanel::report::ReportModel;
using orvanel::report::SavePdf;
using orvanel::test::kReportKeys;

namespace {

// The small company and enough cashiers holding cheques access to need several pages.
std::vector<orvanel::report::AccountSource> Company() {
    auto company = orvanel::test::SmallCompany();
    for (int i = 1; i <= 150; ++i) {
        const std::string n = std::to_string(1000 + i).substr(1);
        company.push_back(orvanel::test::Source("CAIXA " + n, "OPERADOR " + n, "LOJA",
                                                {{"CHQ", "S"}, {"CAI", "SSSSS"}}));
    }
    return company;
}

ReportHeading Heading() {
    return {QStringLiteral("Ótica Exemplo"), QStringLiteral("GERENTE"),
            QDateTime(QDate(2026, 12, 18), QTime(20, 45))};
}

QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << program << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PageCount(const QString& pdf) {
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    return pages.match(Run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// The text of each page, as pdftotext lays it out.
QStringList PageTexts(const QString& pdf) {
    QStringList pages =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// One line of a page whose words are these, in this order, blanks between them free.
bool HasLine(const QString& page, const QStringList& words) {
    QStringList escaped;
    for (const QString& word : words) escaped << QRegularExpression::escape(word);
    const QRegularExpression line(
        QStringLiteral("^\\s*") + escaped.join(QStringLiteral("\\s+")) + QStringLiteral("\\s*$"),
        QRegularExpression::MultilineOption);
    return line.match(page).hasMatch();
}

}  // namespace

class TestReportPdf : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init() {
        QVERIFY(dir_.isValid());
        dir_.setAutoRemove(qEnvironmentVariableIsEmpty("ORVANEL_KEEP_REPORT_PAGE"));
    }
    void everyPageNumberedAndHeaded();
    void linesOfTheView();
    void narrowedByTheFind();
    void printerGivesTheSamePages();
    void firstPageRenders();

  private:
    QString Save(const ReportModel& model, const QString& name) {
        const QString path = dir_.filePath(name);
        SavePdf(model, Heading(), path);
        return path;
    }
    QTemporaryDir dir_;
};

void TestReportPdf::everyPageNumberedAndHeaded() {
    const auto company = Company();
    const QString pdf = Save(ReportModel(company, kReportKeys), QStringLiteral("all.pdf"));
    const int pages = PageCount(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    const QStringList texts = PageTexts(pdf);
    QCOMPARE(texts.size(), pages);
    for (int i = 0; i < pages; ++i) {
        const QString& page = texts[i];
        QVERIFY2(HasLine(page, {QStringLiteral("Página"), QString::number(i + 1),
                                QStringLiteral("de"), QString::number(pages)}),
                 qPrintable(page));
        QVERIFY(HasLine(page, {QStringLiteral("Ótica"), QStringLiteral("Exemplo")}));
        QVERIFY(HasLine(
            page, {QStringLiteral("Emitido"), QStringLiteral("em"), QStringLiteral("18/12/2026"),
                   QStringLiteral("às"), QStringLiteral("20:45"), QStringLiteral("por"),
                   QStringLiteral("GERENTE")}));
    }
}

void TestReportPdf::linesOfTheView() {
    const auto company = Company();
    const QString text = PageTexts(Save(ReportModel(company, kReportKeys), QStringLiteral("v.pdf")))
                             .join(QLatin1Char('\n'));
    QVERIFY(HasLine(
        text, {QStringLiteral("Permissões"), QStringLiteral("por"), QStringLiteral("permissão")}));
    QVERIFY(HasLine(text, {QStringLiteral("Cheques")}));
    QVERIFY(HasLine(text, {QStringLiteral("Fornecedores")}));
    QVERIFY(HasLine(text, {QStringLiteral("Acesso"), QStringLiteral("151"), QStringLiteral("de"),
                           QStringLiteral("153"), QStringLiteral("contas")}));
    QVERIFY(HasLine(text, {QStringLiteral("Inclusão"), QStringLiteral("2"), QStringLiteral("de"),
                           QStringLiteral("153"), QStringLiteral("contas")}));
    // A holder: login, employee, sector; José holds cheque rights without cheques access.
    QVERIFY(
        HasLine(text, {QStringLiteral("ANA"), QStringLiteral("PAULA"), QStringLiteral("ANA"),
                       QStringLiteral("PAULA"), QStringLiteral("SOUZA"), QStringLiteral("CAIXA")}));
    QVERIFY(
        HasLine(text, {QStringLiteral("JOSÉ"), QStringLiteral("JOSÉ"), QStringLiteral("APARECIDO"),
                       QStringLiteral("DA"), QStringLiteral("SILVA"), QStringLiteral("GERÊNCIA;"),
                       QStringLiteral("LOJA"), QStringLiteral("2"), QStringLiteral("sem"),
                       QStringLiteral("acesso"), QStringLiteral("ao"), QStringLiteral("módulo")}));
    QVERIFY(
        HasLine(text, {QStringLiteral("CAIXA"), QStringLiteral("150"), QStringLiteral("OPERADOR"),
                       QStringLiteral("150"), QStringLiteral("LOJA")}));
    // A page that goes on with the cashiers holding cheques access says so.
    QVERIFY(HasLine(text, {QStringLiteral("Cheques:"), QStringLiteral("Acesso"),
                           QStringLiteral("(continuação)")}));
    // Refused flags list nobody: Beto holds nothing.
    QVERIFY(!text.contains(QStringLiteral("BETO")));
}

void TestReportPdf::narrowedByTheFind() {
    const auto company = Company();
    ReportModel model(company, kReportKeys);
    model.SetFind("jos\xE9");
    const QString pdf = Save(model, QStringLiteral("find.pdf"));
    const QStringList pages = PageTexts(pdf);
    QCOMPARE(pages.size(), PageCount(pdf));
    QVERIFY(pages.last().contains(QStringLiteral("Página %1 de %1").arg(pages.size())));
    const QString text = pages.join(QLatin1Char('\n'));
    QVERIFY2(
        text.contains(QStringLiteral("contas com \u201Cjosé\u201D no login ou no funcionário")),
        qPrintable(text));
    QVERIFY(HasLine(text, {QStringLiteral("Inclusão"), QStringLiteral("1"), QStringLiteral("de"),
                           QStringLiteral("1"), QStringLiteral("conta")}));
    QVERIFY(!text.contains(QStringLiteral("ANA PAULA")));
}

void TestReportPdf::printerGivesTheSamePages() {
    const auto company = Company();
    const ReportModel model(company, kReportKeys);
    const int saved = PageCount(Save(model, QStringLiteral("saved.pdf")));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(printed);
    QCOMPARE(ReportDocument(model, Heading()).Print(printer), saved);
    QCOMPARE(PageCount(printed), saved);
    QVERIFY(PageTexts(printed).last().contains(QStringLiteral("Página %1 de %1").arg(saved)));
    const QRegularExpression a4(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842"));
    QVERIFY(a4.match(Run(QStringLiteral("pdfinfo"), {printed})).hasMatch());
}

void TestReportPdf::firstPageRenders() {
    const auto company = Company();
    const QString pdf = Save(ReportModel(company, kReportKeys), QStringLiteral("r.pdf"));
    const QString prefix = dir_.filePath(QStringLiteral("page"));
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
         QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // A4 at 50 dpi (rounded either way), and ink on it.
    QVERIFY2(qAbs(page.width() - 413) <= 1 && qAbs(page.height() - 585) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(page.width()).arg(page.height())));
    int dark = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    }
    QVERIFY(dark > 1000);
    if (const QByteArray keep = qgetenv("ORVANEL_KEEP_REPORT_PAGE"); !keep.isEmpty()) {
        page.save(QString::fromLocal8Bit(keep));
    }
}

QTEST_MAIN(TestReportPdf)
#include "test_report_pdf.moc"
