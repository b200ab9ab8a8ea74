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
        StringCase{"DoubleQuotesRemoved", "[LOCAL]\nBANCO=\"loja\"\n", "loja"},
        StringCase{"SingleQuotesRemoved", "[LOCAL]\nBANCO= 'loja' \n", "loja"},
        StringCase{"BlanksInsideQuotesKept", "[LOCAL]\nBANCO=\" loja \"\n", " loja "},
        StringCase{"OnlyOnePairRemoved", "[LOCAL]\nBANCO=\"\"loja\"\"\n", "\"loja\""},
        StringCase{"EmptyQuotes", "[LOCAL]\nBANCO=\"\"\n", ""},
        StringCase{"MismatchedQuotesKept", "[LOCAL]\nBANCO=\"loja'\n", "\"loja'"},
        StringCase{"OneQuoteAloneKept", "[LOCAL]\nBANCO=\"\n", "\""},
        StringCase{"QuotesInsideKept", "[LOCAL]\nBANCO=a\"b\"c\n", "a\"b\"c"},
        StringCase{"CommaAndSemicolonAreKept", "[LOCAL]\nBANCO=a,b;c\n", "a,b;c"},
        StringCase{"EqualsInValue", "[LOCAL]\nBANCO=a=b\n", "a=b"},
        StringCase{"CodePageBytesKept", "[LOCAL]\nBANCO=lo\xA0j\xE3o\x80\n", "lo\xA0j\xE3o\x80"},
        StringCase{"CutAt2047", "[LOCAL]\nBANCO=" + std::string(5000, 'x') + "\n",
                   std::string(2047, 'x')},
        StringCase{"LongLineBeforeTheKey",
                   "[LOCAL]\nOUTRA=" + std::string(100000, 'y') + "\nBANCO=loja\n", "loja"},
        StringCase{"NulEndsTheValue", "[LOCAL]\nBANCO=lo\0ja\n"s, "lo"},
        StringCase{"BlankBeforeNulTrimmed", "[LOCAL]\nBANCO=loja \t\0x\n"s, "loja"},
        StringCase{"QuotesBeforeNulRemoved", "[LOCAL]\nBANCO=\"loja\" \0x\n"s, "loja"},
        StringCase{"BlankBeforeNulInKey", "[LOCAL]\nBANCO \0x=loja\n"s, "loja"},
        StringCase{"Utf8ByteOrderMark",
                   "\xEF\xBB\xBF[LOCAL]\nBANCO=S\xC3\xA3o Jo\xC3\xA3o \xE2\x82\xAC\n",
                   "S\xE3o Jo\xE3o \x80"},
        StringCase{"Utf8MarkOverCodePageBytes", "\xEF\xBB\xBF[LOCAL]\nBANCO=Jo\xE3o\n", "Jo\xE3o"},
        StringCase{"Utf8CharacterOutsideTheCodePage",
                   "\xEF\xBB\xBF[LOCAL]\nBANCO=a\xE2\x86\x92"
                   "b\n",
                   "a?b"},
        StringCase{"GarbageThenSection", Garbage() + "\n[LOCAL]\nBANCO=loja\n", "loja"},
        StringCase{"OnlyGarbage", Garbage(), "default"},
        StringCase{"OldMacLineEnds", "[LOCAL]\rBANCO=loja\r", "loja"},
        StringCase{"SectionWithoutClosingBracket", "[LOCAL\nBANCO=loja\n", "default"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The same file as Windows' Notepad saves it in "Unicode" and "Unicode big endian".
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST(IniFile, ReadsUtf16FilesWithAByteOrderMark) {
    const std::u16string text =
        u"[LOCAL]\r\nPORTA=\"3307\"\r\nSERVIDOR=caixa-01\r\nBANCO=S\u00e3o Jo\u00e3o \u20ac "
        u"\u2192 \U0001F600\r\n";
    for (const bool bigEndian : {false, true}) {
        TempDirectory dir;
        const IniFile ini(dir.Write("Admin.ini", Utf16(text, bigEndian)));
        EXPECT_EQ(ini.ReadInteger("LOCAL", "PORTA", 0), 3307) << bigEndian;
        EXPECT_EQ(ini.ReadString("LOCAL", "SERVIDOR", ""), "caixa-01") << bigEndian;
        // What the code page cannot hold becomes "?", a surrogate pair once.
        EXPECT_EQ(ini.ReadString("LOCAL", "BANCO", ""), "S\xE3o Jo\xE3o \x80 ? ?") << bigEndian;
    }
}

TEST(IniFile, RefusesAFileLargerThanOneMebibyte) {
    TempDirectory dir;
    const std::string head = "[LOCAL]\nBANCO=loja\n";
    std::string content = head + std::string(IniFile::kMaxFileSize - head.size(), ';');
    const IniFile fits(dir.Write("Admin.ini", content));
    EXPECT_FALSE(fits.TooLarge());
    EXPECT_EQ(fits.ReadString("LOCAL", "BANCO", "x"), "loja");

    content += ';';
    const IniFile large(dir.Write("Admin.ini", content));
    EXPECT_TRUE(large.TooLarge());
    EXPECT_EQ(large.ReadString("LOCAL", "BANCO", "x"), "x");
    EXPECT_NE(IniTooLargeMessage(large.Path()).find(large.Path() + ": o arquivo tem mais de 1 MiB"),
              std::string::npos);
}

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
