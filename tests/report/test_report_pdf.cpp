// The report on paper: the PDF's text as pdftotext reads it, page numbers on every page, and the
// same pages through the printer.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "desktop/CodePage.h"
#include "report/AccountSheets.h"
#include "report/HistoryDocument.h"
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
    void everyPageNamesWhatItContinues();
    void namesAreNeverCut_data();
    void namesAreNeverCut();
    void issuedWhenWritten();
    void cancelLeavesNoFile();
    void accountSheets();
    void historyAsNarrowed();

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

// The first line under the heading of each page but the first: a module, or the module (and
// permission) it goes on with.
void TestReportPdf::everyPageNamesWhatItContinues() {
    const auto company = Company();
    const QStringList pages =
        PageTexts(Save(ReportModel(company, kReportKeys), QStringLiteral("c.pdf")));
    QVERIFY(pages.size() >= 3);
    QStringList modules;
    for (const auto& module : orvanel::rights::Catalogue()) {
        modules << orvanel::desktop::FromUtf8(orvanel::report::ModuleCaption(module));
    }
    const QRegularExpression again(QStringLiteral("^(.+?)(: .+)? \\(continuação\\)$"));
    int continued = 0;
    for (int i = 1; i < pages.size(); ++i) {
        QStringList lines = pages[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Company, title, "Emitido em", then the body.
        QVERIFY(lines.size() > 4);
        const QString first = lines[3].trimmed();
        const QRegularExpressionMatch match = again.match(first);
        QVERIFY2(
            modules.contains(first) || (match.hasMatch() && modules.contains(match.captured(1))),
            qPrintable(QStringLiteral("page %1 starts with \"%2\"").arg(i + 1).arg(first)));
        continued += match.hasMatch() ? 1 : 0;
    }
    QVERIFY(continued >= 2);
    // The cashiers' module goes on over a page with and without a permission to go on with.
    const QString text = pages.join(QLatin1Char('\n'));
    QVERIFY(HasLine(text, {QStringLiteral("Caixa:"), QStringLiteral("Acesso"),
                           QStringLiteral("(continuação)")}) ||
            HasLine(text, {QStringLiteral("Caixa"), QStringLiteral("(continuação)")}));
}

void TestReportPdf::namesAreNeverCut_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<QString>("sector");
    QTest::addColumn<bool>("landscape");
    const QString wide = QStringLiteral("WWWWWWWWWWWWWWW");  // the widest logins and sectors
    const QString sector = QStringLiteral("MMMMMMMMMMMMMMM");
    QTest::newRow("fits upright") << QStringLiteral("CAIXA 01") << 30 << QStringLiteral("LOJA")
                                  << false;
    QTest::newRow("sideways") << wide << 30 << sector << true;
    QTest::newRow("sideways, long name") << wide << 60 << sector << true;
    QTest::newRow("wraps even sideways") << wide << 120 << sector << true;
}

void TestReportPdf::namesAreNeverCut() {
    QFETCH(QString, login);
    QFETCH(int, nameLength);
    QFETCH(QString, sector);
    QFETCH(bool, landscape);
    // Words of five letters, so that a wrapped name breaks between them.
    std::string name;
    for (int word = 0; name.size() + 6 <= static_cast<std::size_t>(nameLength); ++word) {
        name += std::string(5, static_cast<char>('A' + word % 26)) + ' ';
    }
    name.pop_back();
    auto company = orvanel::test::SmallCompany();
    company.push_back(
        orvanel::test::Source(login.toStdString(), name, sector.toStdString(), {{"CLI", "S"}}));
    const QString pdf = Save(ReportModel(company, kReportKeys), QStringLiteral("n.pdf"));
    const QRegularExpression wide(QStringLiteral("Page size:\\s+842(\\.\\d+)? x 595"));
    QCOMPARE(wide.match(Run(QStringLiteral("pdfinfo"), {pdf})).hasMatch(), landscape);
    const QString text = PageTexts(pdf).join(QLatin1Char('\n'));
    QVERIFY(!text.contains(QChar(0x2026)));  // no "…"
    QVERIFY(text.contains(login));
    QVERIFY(text.contains(sector));
    QVERIFY(text.contains(QStringLiteral("JOSÉ APARECIDO DA SILVA")));
    // Every word of the name, in its order, on one line or wrapped over several.
    const QString wanted = QString::fromStdString(name);
    if (nameLength < 100) {
        QVERIFY2(text.contains(wanted), qPrintable(text));
    } else {
        QVERIFY2(!text.contains(wanted), "expected to wrap");
        // pdftotext lays the wrapped lines under each other; the words are all there.
        for (const QString& word : wanted.split(QLatin1Char(' '))) QVERIFY(text.contains(word));
    }
}

void TestReportPdf::issuedWhenWritten() {
    const auto company = orvanel::test::SmallCompany();
    const ReportModel model(company, kReportKeys);
    ReportHeading heading = Heading();
    heading.printedAt = QDateTime();  // the moment the file is written
    const QDateTime before = QDateTime::currentDateTime();
    const QString path = dir_.filePath(QStringLiteral("now.pdf"));
    QVERIFY(SavePdf(model, heading, path));
    const QDateTime after = QDateTime::currentDateTime();
    const QString text = PageTexts(path).join(QLatin1Char('\n'));
    const QString format = QStringLiteral("dd/MM/yyyy 'às' HH:mm");
    QVERIFY2(text.contains(QStringLiteral("Emitido em ") + before.toString(format)) ||
                 text.contains(QStringLiteral("Emitido em ") + after.toString(format)),
             qPrintable(text));
}

void TestReportPdf::cancelLeavesNoFile() {
    const auto company = Company();
    const ReportModel model(company, kReportKeys);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancelled.pdf"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    std::size_t asked = 0;
    std::size_t pages = 0;
    QVERIFY(!SavePdf(model, Heading(), path, [&](std::size_t done, std::size_t total) {
        ++asked;
        pages = total;
        return done < 2;  // "Cancelar" while the third page is made
    }));
    QCOMPARE(asked, std::size_t{3});
    QVERIFY(pages >= 3);
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("cancelled.pdf")});
    // The same for a file that was not there.
    const QString fresh = dir.filePath(QStringLiteral("fresh.pdf"));
    QVERIFY(!SavePdf(model, Heading(), fresh, [](std::size_t, std::size_t) { return false; }));
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

void TestReportPdf::accountSheets() {
    const auto company = orvanel::test::SmallCompany();
    const ReportModel model(company, kReportKeys);
    const std::vector<std::uint32_t> accounts{1, 0};  // José, then Ana
    const QString path = dir_.filePath(QStringLiteral("fichas.pdf"));
    QVERIFY(orvanel::report::SaveAccountSheets(model, accounts, Heading(), path));
    const QStringList pages = PageTexts(path);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(PageCount(path), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(HasLine(pages[i],
                        {QStringLiteral("Ficha"), QStringLiteral("da"), QStringLiteral("conta")}));
        QVERIFY(pages[i].contains(QStringLiteral("Página %1 de 2").arg(i + 1)));
        QVERIFY(pages[i].contains(QStringLiteral("Assinatura")));
        QVERIFY(pages[i].contains(QStringLiteral("Data: ____/____/________")));
    }
    QVERIFY(HasLine(pages[0], {QStringLiteral("Login:"), QStringLiteral("JOSÉ")}));
    QVERIFY(HasLine(pages[0], {QStringLiteral("Setor:"), QStringLiteral("GERÊNCIA;"),
                               QStringLiteral("LOJA"), QStringLiteral("2")}));
    QVERIFY(HasLine(pages[0],
                    {QStringLiteral("Cheques"), QStringLiteral("Inclusão,"),
                     QStringLiteral("Exclusão"), QStringLiteral("(sem"), QStringLiteral("acesso"),
                     QStringLiteral("ao"), QStringLiteral("módulo)")}));
    QVERIFY(HasLine(pages[0], {QStringLiteral("Clientes"), QStringLiteral("nenhuma")}));
    QVERIFY(!pages[0].contains(QStringLiteral("ANA PAULA")));
    QVERIFY(HasLine(pages[1], {QStringLiteral("Funcionário:"), QStringLiteral("ANA"),
                               QStringLiteral("PAULA"), QStringLiteral("SOUZA")}));
    QVERIFY(HasLine(pages[1], {QStringLiteral("Permissões:"), QStringLiteral("8"),
                               QStringLiteral("de"), QStringLiteral("103")}));
}

void TestReportPdf::historyAsNarrowed() {
    using orvanel::accounts::HistoryItem;
    using orvanel::accounts::HistoryLine;
    std::vector<HistoryLine> lines;
    // An addition: its employee by name; then a change of a right, by another operator.
    lines.push_back(
        {2, "2026-12-19 10:15:00", "GERENTE", "CAIXA-07", std::string("5"), "BETO", "Inclus\xE3o",
         HistoryItem{"CODFUN", 0, "Conta", "Funcion\xE1rio", std::nullopt, std::string("007")}});
    lines.push_back({1, "2026-12-19 09:00:00", "DONO", "ESCRITORIO", std::string("5"), "BETO",
                     "Altera\xE7\xE3o",
                     HistoryItem{"UTI", 2, "Utilit\xE1rios", "Cancelamento de Vendas",
                                 std::string("N"), std::string("S")}});
    orvanel::report::HistoryModel history;
    history.SetEmployeeNames({{"7", "ROBERTO CARLOS DA SILVA"}});
    history.SetLines(lines);
    const QString path = dir_.filePath(QStringLiteral("historico.pdf"));
    const QString filters = QStringLiteral(
        "Conta: BETO · Operador: (todos) · Módulo: (todos) · "
        "Período: 19/12/2026");
    QVERIFY(orvanel::report::SaveHistoryPdf(history, Heading(), filters, path));
    const QRegularExpression wide(QStringLiteral("Page size:\\s+842(\\.\\d+)? x 595"));
    QVERIFY(wide.match(Run(QStringLiteral("pdfinfo"), {path})).hasMatch());
    const QStringList pages = PageTexts(path);
    QCOMPARE(pages.size(), 1);
    const QString& page = pages[0];
    QVERIFY2(page.contains(QStringLiteral("Histórico de alterações das contas")), qPrintable(page));
    QVERIFY(page.contains(filters));
    QVERIFY(HasLine(
        page, {QStringLiteral("Quando"), QStringLiteral("Operador"), QStringLiteral("Máquina"),
               QStringLiteral("Conta"), QStringLiteral("Ação"), QStringLiteral("Módulo"),
               QStringLiteral("Permissão"), QStringLiteral("Antes"), QStringLiteral("Depois")}));
    QVERIFY(HasLine(
        page, {QStringLiteral("19/12/2026"), QStringLiteral("10:15:00"), QStringLiteral("GERENTE"),
               QStringLiteral("CAIXA-07"), QStringLiteral("BETO"), QStringLiteral("Inclusão"),
               QStringLiteral("Conta"), QStringLiteral("Funcionário"), QStringLiteral("ROBERTO"),
               QStringLiteral("CARLOS"), QStringLiteral("DA"), QStringLiteral("SILVA")}));
    QVERIFY(HasLine(
        page, {QStringLiteral("19/12/2026"), QStringLiteral("09:00:00"), QStringLiteral("DONO"),
               QStringLiteral("ESCRITORIO"), QStringLiteral("BETO"), QStringLiteral("Alteração"),
               QStringLiteral("Utilitários"), QStringLiteral("Cancelamento"), QStringLiteral("de"),
               QStringLiteral("Vendas"), QStringLiteral("N"), QStringLiteral("S")}));
    QVERIFY(page.contains(QStringLiteral("Página 1 de 1")));
}

QTEST_MAIN(TestReportPdf)
#include "test_report_pdf.moc"
