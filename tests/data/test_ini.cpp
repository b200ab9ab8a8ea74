// Admin.ini and Orvanel.ini are read as the suite's Windows programs read INI files.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "data/Ini.h"
#include "tests/data/TempFiles.h"

namespace orvanel::data::test {
namespace {

using namespace std::string_literals;

struct IntegerCase {
    const char* name;
    std::string content;
    long expected;  // PORTA of [LOCAL], default 0
};

class IniIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegerTest, ReadsPortaAsTheSuiteDoes) {
    TempDirectory dir;
    const IniFile ini(dir.Write("Admin.ini", GetParam().content));
    EXPECT_EQ(ini.ReadInteger("LOCAL", "PORTA", 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniIntegerTest,
    ::testing::Values(IntegerCase{"Decimal", "[LOCAL]\nPORTA=3307\nSERVIDOR=db\n", 3307},
                      IntegerCase{"HexLowerX", "[LOCAL]\nPORTA=0xCEB\n", 3307},
                      IntegerCase{"HexUpperX", "[LOCAL]\nPORTA=0X0ceb\n", 3307},
                      IntegerCase{"HexDollar", "[LOCAL]\nPORTA=$ceb\n", 3307},
                      IntegerCase{"ZeroXAloneIsNoNumber", "[LOCAL]\nPORTA=0x\n", 0},
                      IntegerCase{"DollarAloneIsNoNumber", "[LOCAL]\nPORTA=$\n", 0},
                      IntegerCase{"HexDigitsWithoutPrefix", "[LOCAL]\nPORTA=CEB\n", 0},
                      IntegerCase{"NotANumber", "[LOCAL]\nPORTA=abc\n", 0},
                      IntegerCase{"TrailingLetter", "[LOCAL]\nPORTA=3307a\n", 0},
                      IntegerCase{"InnerBlank", "[LOCAL]\nPORTA=33 07\n", 0},
                      IntegerCase{"Empty", "[LOCAL]\nPORTA=\n", 0},
                      IntegerCase{"Negative", "[LOCAL]\nPORTA=-12\n", -12},
                      IntegerCase{"PlusSign", "[LOCAL]\nPORTA=+3307\n", 3307},
                      IntegerCase{"TwoSigns", "[LOCAL]\nPORTA=+-3307\n", 0},
                      IntegerCase{"BeyondThirtyTwoBits", "[LOCAL]\nPORTA=4294970603\n", 0},
                      IntegerCase{"BlanksAroundKeyAndValue",
                                  "  [LOCAL]  \n \t PORTA \t=  3307 \t\n", 3307},
                      IntegerCase{"CaseOfNames", "[local]\nporta=3307\n", 3307},
                      IntegerCase{"CommentLine", "[LOCAL]\n;PORTA=3307\n", 0},
                      IntegerCase{"IndentedCommentLine", "[LOCAL]\n   ; PORTA=3307\n", 0},
                      IntegerCase{"NoInlineComment", "[LOCAL]\nPORTA=3307 ; the server\n", 0},
                      IntegerCase{"MissingSection", "[REMOTO]\nPORTA=3307\n", 0},
                      IntegerCase{"MissingKey", "[LOCAL]\nSERVIDOR=db\n", 0},
                      IntegerCase{"KeyBeforeAnySection", "PORTA=3307\n[LOCAL]\n", 0},
                      IntegerCase{"FirstKeyWins", "[LOCAL]\nPORTA=3307\nPORTA=3308\n", 3307},
                      IntegerCase{"FirstSectionWins", "[LOCAL]\nBANCO=x\n[LOCAL]\nPORTA=3307\n", 0},
                      IntegerCase{"CrLfLines", "[LOCAL]\r\nPORTA=3307\r\n", 3307},
                      IntegerCase{"NoLineEndAtAll", "[LOCAL]\nPORTA=3307", 3307},
                      IntegerCase{"BlankLinesBetween", "\n\n[LOCAL]\n\n\nPORTA=3307\n\n", 3307}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct StringCase {
    const char* name;
    std::string content;
    std::string expected;  // BANCO of [LOCAL], default "default"
};

class IniStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(IniStringTest, ReadsBancoAsTheSuiteDoes) {
    TempDirectory dir;
    const IniFile ini(dir.Write("Admin.ini", GetParam().content));
    EXPECT_EQ(ini.ReadString("LOCAL", "BANCO", "default"), GetParam().expected);
}

std::string Garbage() {
    std::string bytes;
    unsigned seed = 12345;
    for (int i = 0; i < 70000; ++i) {
        seed = seed * 1103515245U + 12345U;
        bytes += static_cast<char>((seed >> 16) & 0xFF);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniStringTest,
    ::testing::Values(
        StringCase{"Plain", "[LOCAL]\nBANCO=loja\n", "loja"},
        StringCase{"BlanksRemovedAround", "[LOCAL]\nBANCO=   loja central \t\n", "loja central"},
        StringCase{"EmptyValueIsNotTheDefault", "[LOCAL]\nBANCO=\n", ""},
        StringCase{"LineWithoutEqualsIsNoKey", "[LOCAL]\nBANCO\n", "default"},
        StringCase{"QuotesAreKept", "[LOCAL]\nBANCO=\"loja\"\n", "\"loja\""},
        StringCase{"CommaAndSemicolonAreKept", "[LOCAL]\nBANCO=a,b;c\n", "a,b;c"},
        StringCase{"EqualsInValue", "[LOCAL]\nBANCO=a=b\n", "a=b"},
        StringCase{"CodePageBytesKept", "[LOCAL]\nBANCO=lo\xA0j\xE3o\x80\n", "lo\xA0j\xE3o\x80"},
        StringCase{"CutAt2047", "[LOCAL]\nBANCO=" + std::string(5000, 'x') + "\n",
                   std::string(2047, 'x')},
        StringCase{"LongLineBeforeTheKey",
                   "[LOCAL]\nOUTRA=" + std::string(100000, 'y') + "\nBANCO=loja\n", "loja"},
        StringCase{"NulEndsTheValue", "[LOCAL]\nBANCO=lo\0ja\n"s, "lo"},
        StringCase{"GarbageThenSection", Garbage() + "\n[LOCAL]\nBANCO=loja\n", "loja"},
        StringCase{"OnlyGarbage", Garbage(), "default"},
        StringCase{"OldMacLineEnds", "[LOCAL]\rBANCO=loja\r", "loja"},
        StringCase{"SectionWithoutClosingBracket", "[LOCAL\nBANCO=loja\n", "default"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(IniFile, MissingFileGivesEveryDefault) {
    TempDirectory dir;
    const IniFile ini(dir.Path() + "Admin.ini");
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadInteger("LOCAL", "PORTA", 0), 0);
    EXPECT_EQ(ini.ReadString("LOCAL", "SERVIDOR", ""), "");
    EXPECT_EQ(ini.ReadString("LOCAL", "BANCO", "x"), "x");
}

TEST(IniFile, ADirectoryReadsAsAMissingFile) {
    TempDirectory dir;
    const IniFile ini(dir.Path());
    EXPECT_EQ(ini.ReadString("LOCAL", "BANCO", "x"), "x");
}

TEST(IniFile, TellsAMissingKeyFromAnEmptyOne) {
    TempDirectory dir;
    const IniFile ini(dir.Write("Orvanel.ini", "[ORVANEL]\nDB_SENHA=\n"));
    EXPECT_TRUE(ini.HasSection("orvanel"));
    EXPECT_EQ(ini.Find("ORVANEL", "DB_SENHA"), std::optional<std::string>(""));
    EXPECT_EQ(ini.Find("ORVANEL", "TOKEN"), std::nullopt);
    EXPECT_EQ(ini.Find("OUTRA", "DB_SENHA"), std::nullopt);
}

}  // namespace
}  // namespace orvanel::data::test
