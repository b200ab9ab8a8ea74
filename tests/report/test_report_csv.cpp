// The spreadsheet file: bytes a Brazilian spreadsheet opens as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "report/CsvWriter.h"
#include "tests/report/ReportFixture.h"

using orvanel::report::AppendCsvField;
using orvanel::report::ReportModel;
using orvanel::report::SaveCsv;
using orvanel::report::WriteCsv;
using orvanel::test::kReportKeys;
using orvanel::test::SmallCompany;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kExpected =
    std::filesystem::path(ORVANEL_REPORT_TEST_DIR) / "small-company.csv";

class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/orvanel-csv-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

TEST(Csv, SmallCompanyByteForByte) {
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    std::ostringstream out;
    WriteCsv(model, out);
    const std::string expected = ReadFile(kExpected);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(out.str(), expected);
}

TEST(Csv, OnlyTheAccountsFound) {
    const auto company = SmallCompany();
    ReportModel model(company, kReportKeys);
    model.SetFind("ana");
    std::ostringstream out;
    WriteCsv(model, out);
    const std::string expected = ReadFile(kExpected);
    // The header and Ana's row: the first two lines of the whole file.
    const std::size_t second = expected.find("\r\n") + 2;
    EXPECT_EQ(out.str(), expected.substr(0, expected.find("\r\n", second) + 2));
}

TEST(Csv, Fields) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"PLAIN TEXT", "PLAIN TEXT"},
        {"", ""},
        {"A;B", "\"A;B\""},
        {"SAY \"HI\"", "\"SAY \"\"HI\"\"\""},
        {"TWO\r\nLINES", "\"TWO\r\nLINES\""},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+55 11", "'+55 11"},
        {"-1", "'-1"},
        {"@HOME", "'@HOME"},
        {"=A;B", "\"'=A;B\""},
        {"1-2", "1-2"},
        // Blanks before the formula's sign, as spreadsheets that trim on import see it.
        {" =1+2", "' =1+2"},
        {"  @x", "'  @x"},
        {" +55", "' +55"},
        {"   -1", "'   -1"},
        {"\xC2\xA0=1", "'\xC2\xA0=1"},
        {"\r\n=1", "\"'\r\n=1\""},
        {" A=1", " A=1"},
        {"   ", "   "},
        // No control character reaches a cell but the quoted line ends.
        {"\t=1", "'\xEF\xBF\xBD=1"},
        {"A\x01\x1F\x7F"
         "B",
         "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "B"},
        {"\xC2\x81\xC2\x9F\xC2\xA0\xC3\x89", "\xEF\xBF\xBD\xEF\xBF\xBD\xC2\xA0\xC3\x89"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        AppendCsvField(c.in, out);
        EXPECT_EQ(out, std::string("x") + c.out) << c.in;
    }
}

TEST(Csv, NulBytesOfStoredValuesNeverReachACell) {
    using namespace std::string_literals;
    struct Case {
        std::string windows1252;
        std::string written;
    } cases[] = {
        {"\0"s, "\xEF\xBF\xBD"},          {"ANA\0\0"s, "ANA\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\0=1+2"s, "\xEF\xBF\xBD=1+2"},  {" \0@x"s, " \xEF\xBF\xBD@x"},
        {"  =1\0"s, "'  =1\xEF\xBF\xBD"}, {"JO\xC3O\x81"s, "JO\xC3\x83O\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string utf8;
        std::string out;
        orvanel::report::AppendCodePageField(c.windows1252, utf8, out);
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(out.find('\0'), std::string::npos);
    }
}

TEST(Csv, SaveReplacesTheFileWhole) {
    TempDir dir;
    const auto path = dir.path /
                      "permiss\xC3\xB5"
                      "es.csv";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(1 << 20, 'x');  // longer than the report
    }
    const auto company = SmallCompany();
    SaveCsv(ReportModel(company, kReportKeys), path);
    EXPECT_EQ(ReadFile(path), ReadFile(kExpected));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(Csv, FailedSaveLeavesNothingBehind) {
    TempDir dir;
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    EXPECT_THROW(SaveCsv(model, dir.path / "missing" / "p.csv"), std::runtime_error);
    // A directory in the file's place: the rename fails after a complete write.
    std::filesystem::create_directory(dir.path / "taken.csv");
    std::filesystem::create_directory(dir.path / "taken.csv" / "inside");
    EXPECT_THROW(SaveCsv(model, dir.path / "taken.csv"), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "taken.csv" / "inside"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "taken.csv.parcial"));
}

// The grid's file is today's file: the same bytes for the same rows, in the grid's order.
TEST(Csv, GridRowsInTheGridsOrder) {
    const auto company = SmallCompany();
    ReportModel model(company, kReportKeys);
    std::ostringstream unsorted;
    ASSERT_TRUE(WriteCsv(model, model.Rows(), unsorted, {}));
    EXPECT_EQ(unsorted.str(), ReadFile(kExpected));

    model.SortBy(orvanel::report::kGridLogin, true);  // JOSÉ, BETO, ANA PAULA
    std::ostringstream sorted;
    ASSERT_TRUE(WriteCsv(model, model.Rows(), sorted, {}));
    const std::string expected = ReadFile(kExpected);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < expected.size();) {
        const std::size_t end = expected.find("\r\n", at) + 2;
        lines.push_back(expected.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(sorted.str(), lines[0] + lines[2] + lines[3] + lines[1]);
}

TEST(Csv, CancelledSaveLeavesTheOldFileAndNoOther) {
    TempDir dir;
    const auto path = dir.path / "p.csv";
    {
        std::ofstream old(path, std::ios::binary);
        old << "old";
    }
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    std::size_t asked = 0;
    EXPECT_FALSE(SaveCsv(model, model.Shown(), path, [&](std::size_t, std::size_t total) {
        EXPECT_EQ(total, 3U);
        return ++asked < 1;
    }));
    EXPECT_EQ(asked, 1U);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
}

// A failed save says that nothing was written, names the file and the system's reason.
TEST(Csv, FailedSaveNamesTheFileAndTheReason) {
    TempDir dir;
    const auto company = SmallCompany();
    const ReportModel model(company, kReportKeys);
    std::filesystem::create_directory(dir.path / "taken.csv");
    std::filesystem::create_directory(dir.path / "taken.csv" / "inside");
    struct Case {
        std::filesystem::path path;
        std::string reason;  // in the code page
    } cases[] = {
        {dir.path / "missing" / "p.csv", "(a pasta n\xE3o existe)."},
        {dir.path / "taken.csv", ""},  // a folder in the way: its reason as the system gives it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            SaveCsv(model, c.path);
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("Nada foi gravado: n\xE3o foi poss\xEDvel gravar o arquivo " +
                                     c.path.string() + " (",
                                 0),
                      0U)
                << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_EQ(text.find("erro 0"), std::string::npos) << text;
        }
    }
}

TEST(Csv, ReasonsInPortuguese) {
    using orvanel::report::ReasonText;
    EXPECT_EQ(ReasonText(std::make_error_code(std::errc::no_space_on_device)),
              "o disco est\xC3\xA1 cheio");
    EXPECT_EQ(ReasonText(std::make_error_code(std::errc::permission_denied)),
              "sem permiss\xC3\xA3o para gravar ali");
    EXPECT_EQ(ReasonText(std::make_error_code(std::errc::read_only_file_system)),
              "o disco s\xC3\xB3 permite leitura");
    EXPECT_EQ(ReasonText(std::error_code(9999, std::generic_category())), "erro 9999 do sistema");
}
