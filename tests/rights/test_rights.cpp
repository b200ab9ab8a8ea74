// The scrambler and the permission catalogue: stored bytes must be exactly the suite's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "rights/Catalogue.h"
#include "rights/Scrambler.h"

using namespace std::literals;
using orvanel::rights::Catalogue;
using orvanel::rights::DecodeColumn;
using orvanel::rights::EncodeModule;
using orvanel::rights::FindModule;
using orvanel::rights::FlagFromCheckBox;
using orvanel::rights::FlagIsSet;
using orvanel::rights::Keys;
using orvanel::rights::KeysProblem;
using orvanel::rights::Module;
using orvanel::rights::ScrambleText;
using orvanel::rights::TextLength;

namespace {

// The fixed pair of the hand-worked values below. '1'=0x31 '2'=0x32 '/'=0x2F '3'=0x33 '5'=0x35,
// so G = 0x31^0x32^0x2F^0x33^0x35 = 0x2A ('*'); FlagKey '#' = 0x23; exception G^k = 0x09 (TAB).
const Keys kFixed{"12/35", "#"};

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

unsigned char CombinedKey(std::string_view scrambleKey) {
    unsigned char g = 0;
    for (char c : scrambleKey) g = static_cast<unsigned char>(g ^ static_cast<unsigned char>(c));
    return g;
}

// What scrambling c twice with key character k gives back.
unsigned char ExpectedRoundTrip(unsigned char c, unsigned char k, unsigned char g) {
    if (k == 0) return c;
    if (c == 0) return k;
    if (g != 0 && c == (g ^ k)) return g;
    return c;
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& testInfo) {
    return testInfo.param.name;
}

template <typename Case>
std::string CaseNumber(const ::testing::TestParamInfo<Case>& testInfo) {
    return "case" + std::to_string(testInfo.index);
}

std::string AllBytes() {
    std::string text;
    for (int b = 0; b < 256; ++b) text += Byte(b);
    return text;
}

// ---------------------------------------------------------------- properties over every byte

struct KeyPair {
    const char* name;
    std::string scrambleKey;
    std::string flagKey;
};

void PrintTo(const KeyPair& p, std::ostream* os) { *os << p.name; }

class ScramblerProperties : public ::testing::TestWithParam<KeyPair> {};

TEST_P(ScramblerProperties, TwiceGivesBackEveryByteExceptTheTwoExceptions) {
    const KeyPair& p = GetParam();
    const auto k = static_cast<unsigned char>(p.flagKey[0]);
    const unsigned char g = CombinedKey(p.scrambleKey);
    for (int b = 0; b < 256; ++b) {
        const std::string once = ScrambleText(Byte(b), p.flagKey, p.scrambleKey);
        const std::string twice = ScrambleText(once, p.flagKey, p.scrambleKey);
        ASSERT_EQ(twice.size(), 1u);
        EXPECT_EQ(static_cast<unsigned char>(twice[0]),
                  ExpectedRoundTrip(static_cast<unsigned char>(b), k, g))
            << "byte " << b;
    }
}

TEST_P(ScramblerProperties, OneCallEqualsCharacterByCharacter) {
    const KeyPair& p = GetParam();
    const std::string text = AllBytes();
    std::string oneByOne;
    for (char c : text) oneByOne += ScrambleText(std::string(1, c), p.flagKey, p.scrambleKey);
    EXPECT_EQ(ScrambleText(text, p.flagKey, p.scrambleKey), oneByOne);
}

TEST_P(ScramblerProperties, GlobalPassesAmountToOneXorWithG) {
    const KeyPair& p = GetParam();
    const unsigned char g = CombinedKey(p.scrambleKey);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(ScrambleText(Byte(b), p.flagKey, p.scrambleKey),
                  ScrambleText(Byte(b ^ g), p.flagKey, ""))
            << "byte " << b;
    }
}

TEST_P(ScramblerProperties, NoNulInOutputForNonNulKey) {
    const KeyPair& p = GetParam();
    const std::string out = ScrambleText(AllBytes(), p.flagKey, p.scrambleKey);
    ASSERT_EQ(out.size(), 256u);
    if (p.flagKey[0] != '\0') {
        EXPECT_EQ(out.find('\0'), std::string::npos);
    } else {
        // A NUL key character changes nothing, so only the byte equal to G turns into NUL.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\0'), 1);
    }
}

TEST_P(ScramblerProperties, EmptyTextGivesEmptyText) {
    const KeyPair& p = GetParam();
    EXPECT_EQ(ScrambleText("", p.flagKey, p.scrambleKey), "");
    EXPECT_EQ(ScrambleText("", "", p.scrambleKey), "");
}

INSTANTIATE_TEST_SUITE_P(
    KeyPairs, ScramblerProperties,
    ::testing::Values(KeyPair{"Fixed", "12/35", "#"}, KeyPair{"FlagKeyRefusedForS", "12/34", "x"},
                      KeyPair{"HighByteKey", "98/76", "\xE9"},
                      KeyPair{"KeyEqualsG", "12/35", "*"},  // exception character is NUL
                      KeyPair{"NulKey", "12/35", "\0"s}, KeyPair{"EmptyGlobalKey", "", "#"},
                      KeyPair{"GlobalKeyWithGZero", "11", "S"}),
    CaseName<KeyPair>);

// ---------------------------------------------------------------- multi-character keys

TEST(ScrambleText, KeyIsAppliedCyclicallyFromItsFirstCharacter) {
    const std::string text = AllBytes();
    for (std::string_view key : {"ab9"sv, "\x01\xFF"sv, "1234567"sv}) {
        const std::string out = ScrambleText(text, key, "12/35");
        ASSERT_EQ(out.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(out.substr(i, 1),
                      ScrambleText(text.substr(i, 1), key.substr(i % key.size(), 1), "12/35"))
                << "position " << i << " key length " << key.size();
        }
    }
}

TEST(ScrambleText, KeyLongerThanTextUsesOnlyItsFirstCharacters) {
    EXPECT_EQ(ScrambleText("SN", "abcdef", "12/35"), ScrambleText("SN", "ab", "12/35"));
}

TEST(ScrambleText, EmptyKeyWithNonEmptyTextIsRefused) {
    EXPECT_THROW(ScrambleText("S", "", "12/35"), std::invalid_argument);
    EXPECT_THROW(ScrambleText("S", Keys{"12/35", ""}), std::invalid_argument);
    EXPECT_EQ(ScrambleText("", Keys{"", ""}), "");
}

TEST(ScrambleText, TextLengthCountsEveryByte) {
    EXPECT_EQ(TextLength(""), 0u);
    EXPECT_EQ(TextLength("a\0b"sv), 3u);
    EXPECT_EQ(TextLength("\xE7\xE3o"), 3u);
}

// ---------------------------------------------------------------- values worked out by hand

struct Literal {
    const char* why;
    std::string text;
    std::string key;
    std::string scrambleKey;
    std::string expected;
};

void PrintTo(const Literal& l, std::ostream* os) { *os << l.why; }

class ScrambleLiterals : public ::testing::TestWithParam<Literal> {};

TEST_P(ScrambleLiterals, GivesTheStoredBytes) {
    const Literal& l = GetParam();
    EXPECT_EQ(ScrambleText(l.text, l.key, l.scrambleKey), l.expected) << l.why;
}

// With "12/35": global passes XOR with 0x31, 0x32, 0x2F, 0x33, 0x35 in turn (together 0x2A).
INSTANTIATE_TEST_SUITE_P(
    Fixed, ScrambleLiterals,
    ::testing::Values(
        // 'S' 0x53 -> 0x62 -> 0x50 -> 0x7F -> 0x4C -> 0x79; 0x79^0x23 = 0x5A 'Z'.
        Literal{"S", "S", "#", "12/35", "Z"},
        // 'N' 0x4E ^0x2A = 0x64; 0x64^0x23 = 0x47 'G'.
        Literal{"N", "N", "#", "12/35", "G"}, Literal{"SN", "SN", "#", "12/35", "ZG"},
        // 'Z' 0x5A ^0x2A = 0x70; 0x70^0x23 = 0x53 'S'.
        Literal{"Z reads back", "Z", "#", "12/35", "S"},
        // TAB 0x09 ^0x2A = 0x23 = key: left unchanged, so '#'.
        Literal{"equals key after passes", "\t", "#", "12/35", "#"},
        // '#' 0x23 ^0x2A = 0x09; 0x09^0x23 = 0x2A '*' (key first would give TAB).
        Literal{"key character", "#", "#", "12/35", "*"},
        // '*' 0x2A ^0x2A = 0x00; 0x00^0x23 = 0x23 '#': TAB and '*' both give '#'.
        Literal{"G", "*", "#", "12/35", "#"},
        // NUL ^0x2A = 0x2A; 0x2A^0x23 = 0x09.
        Literal{"NUL", "\0"s, "#", "12/35", "\t"},
        // Two-character key: 0x79^0x61 'a' = 0x18, 0x64^0x62 'b' = 0x06, then 'a' again.
        Literal{"cyclic key", "SNS", "ab", "12/35", "\x18\x06\x18"},
        // No global pass: 0x53^0x23 = 0x70 'p'; '#'^'#' = 0 so '#' stays.
        Literal{"no global key", "S", "#", "", "p"},
        Literal{"no global key, key char", "#", "#", "", "#"}),
    CaseNumber<Literal>);

// ---------------------------------------------------------------- key validation

struct KeysCase {
    const char* name;
    Keys keys;
    const char* refusedSetting;  // nullptr when the keys are accepted
};

void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class KeysValidation : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KeysValidation, AcceptsOrNamesTheSettingWithoutItsValue) {
    const KeysCase& c = GetParam();
    const auto problem = KeysProblem(c.keys);
    if (c.refusedSetting == nullptr) {
        EXPECT_FALSE(problem.has_value()) << *problem;
        return;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.refusedSetting), std::string::npos) << *problem;
    if (!c.keys.scrambleKey.empty()) {
        EXPECT_EQ(problem->find(c.keys.scrambleKey), std::string::npos) << *problem;
    }
    if (c.keys.flagKey.size() > 1) {
        EXPECT_EQ(problem->find(c.keys.flagKey), std::string::npos) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysValidation,
    ::testing::Values(KeysCase{"Valid", {"12/35", "#"}, nullptr},
                      // '0'^'0'^'/'^'0'^'0' = 0x2F; exception 0x2F^0x23 = 0x0C.
                      KeysCase{"ValidZeros", {"00/00", "#"}, nullptr},
                      // G = 0x2F, exception 0x2F^0xE9 = 0xC6.
                      KeysCase{"ValidHighByte", {"98/76", "\xE9"}, nullptr},
                      KeysCase{"GlobalTooShort", {"12/3", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalTooLong", {"12/356", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalEmpty", {"", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalLetters", {"ab/cd", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalOneLetter", {"12/3a", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalNoSlash", {"12-35", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalDigitsOnly", {"12345", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"GlobalSlashMoved", {"1/235", "#"}, "CHAVE_GLOBAL"},
                      KeysCase{"FlagEmpty", {"12/35", ""}, "CHAVE_FLAG"},
                      KeysCase{"FlagTwoCharacters", {"12/35", "#!"}, "CHAVE_FLAG"},
                      KeysCase{"FlagNul", {"12/35", "\0"s}, "CHAVE_FLAG"},
                      // "12/34": G = 0x2B; 0x2B^'x'(0x78) = 0x53 'S'.
                      KeysCase{"ExceptionIsS", {"12/34", "x"}, "CHAVE_FLAG"},
                      // 0x2B^'e'(0x65) = 0x4E 'N'.
                      KeysCase{"ExceptionIsN", {"12/34", "e"}, "CHAVE_FLAG"},
                      // "12/35": G = 0x2A; 0x2A^'y' = 'S', 0x2A^'d' = 'N'.
                      KeysCase{"ExceptionIsSOtherGlobal", {"12/35", "y"}, "CHAVE_FLAG"},
                      KeysCase{"ExceptionIsNOtherGlobal", {"12/35", "d"}, "CHAVE_FLAG"}),
    CaseName<KeysCase>);

// "12/34": G = '+'; with "K" the character "`" comes back as "+", with "\xE2" it is "\xC9".
// "98/76": G = '/'; with "Q" the character "~" comes back as "/".
TEST(FirstUnreadableCharacter, FindsTheCharacterThatComesBackAsAnother) {
    using orvanel::rights::FirstUnreadableCharacter;
    struct Case {
        Keys keys;
        std::string text;
        std::optional<std::size_t> position;
    } cases[] = {
        {{"12/34", "K"}, "A`B", 1},
        {{"12/34", "K"}, "`", 0},
        {{"12/34", "K"}, "ABCDEFGHIJKLMN`", 14},
        {{"12/34", "K"}, "A+B_@aK", std::nullopt},
        {{"12/34", "K"}, "", std::nullopt},
        {{"12/34", "K"}, "A\0"s, 1},
        {{"98/76", "Q"}, "A`B", std::nullopt},
        {{"98/76", "Q"}, "X~", 1},
        {{"12/34", "\xE2"}, "JOS\xC9", 3},
        {{"12/34", "\xE2"}, "JOSE`~", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstUnreadableCharacter(c.text, c.keys), c.position) << c.text;
        // What it says is what a read gives back.
        const std::string back = ScrambleText(ScrambleText(c.text, c.keys), c.keys);
        EXPECT_EQ(back == c.text, !c.position.has_value()) << c.text;
    }
}

TEST(KeysProblem, MessageDoesNotDependOnTheKeyValues) {
    EXPECT_EQ(KeysProblem({"ab/cd", "#"}), KeysProblem({"99-99", "q"}));
    EXPECT_EQ(KeysProblem({"12/34", "x"}), KeysProblem({"12/35", "d"}));
    EXPECT_EQ(KeysProblem({"12/35", "ab"}), KeysProblem({"98/76", "\xE9\xE8"}));
}

// Accepted flag keys are exactly those under which both flag letters read back.
TEST(KeysProblem, AcceptsExactlyTheFlagKeysThatKeepSAndN) {
    for (const char* scrambleKey : {"12/35", "12/34", "00/00", "98/76"}) {
        for (int b = 0; b < 256; ++b) {
            const Keys keys{scrambleKey, Byte(b)};
            const bool keepsLetters = b != 0 &&
                                      ScrambleText(ScrambleText("S", keys), keys) == "S" &&
                                      ScrambleText(ScrambleText("N", keys), keys) == "N";
            EXPECT_EQ(!KeysProblem(keys).has_value(), keepsLetters)
                << scrambleKey << " flag byte " << b;
        }
    }
}

// ---------------------------------------------------------------- reading rule

struct ReadCase {
    std::string plain;
    int position;
    bool granted;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '"' << c.plain << "\" position " << c.position;
}

class ReadingRule : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRule, OnlyAnExactSAtAnExistingPositionGrants) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(FlagIsSet(c.plain, c.position), c.granted)
        << "\"" << c.plain << "\" position " << c.position;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingRule,
                         ::testing::Values(ReadCase{"SNS", 1, true}, ReadCase{"SNS", 2, false},
                                           ReadCase{"SNS", 3, true},
                                           ReadCase{"SN", 3, false},  // short string
                                           ReadCase{"", 1, false},    // empty column
                                           ReadCase{"sS", 1, false},  // lower case
                                           ReadCase{"sS", 2, true}, ReadCase{"X", 1, false},
                                           ReadCase{" S", 1, false},
                                           ReadCase{"NNNNNNNS", 8, true},  // beyond any n
                                           ReadCase{"S", 0, false}, ReadCase{"S", -1, false}));

// ---------------------------------------------------------------- encoding and decoding

const Module& ModuleOf(std::string_view column) {
    const Module* m = FindModule(column);
    if (m == nullptr) throw std::logic_error("no module " + std::string(column));
    return *m;
}

TEST(Permissions, FlagFromCheckBoxStoresScrambledLetters) {
    EXPECT_EQ(FlagFromCheckBox(true, kFixed), "Z");   // "S" worked out above
    EXPECT_EQ(FlagFromCheckBox(false, kFixed), "G");  // "N"
}

TEST(Permissions, EveryModuleRoundTripsEveryCombination) {
    for (const Keys& keys : {kFixed, Keys{"98/76", "\xE9"}, Keys{"00/00", "\x01"}}) {
        ASSERT_FALSE(KeysProblem(keys).has_value());
        for (const Module& m : Catalogue()) {
            for (unsigned mask = 0; mask < (1u << m.n); ++mask) {
                bool checked[6] = {};
                std::string plain;
                for (int p = 0; p < m.n; ++p) {
                    checked[p] = ((mask >> p) & 1u) != 0;
                    plain += checked[p] ? 'S' : 'N';
                }
                const std::string stored = EncodeModule(m, checked, keys);
                ASSERT_EQ(stored, ScrambleText(plain, keys)) << m.column << " mask " << mask;
                const std::string read = DecodeColumn(stored, keys);
                for (int p = 1; p <= m.n; ++p)
                    EXPECT_EQ(FlagIsSet(read, p), checked[p - 1]) << m.column << " " << p;
            }
        }
    }
}

TEST(Permissions, ClientesExclusaoIsStoredAtPositionFive) {
    const Module& cli = ModuleOf("CLI");
    EXPECT_EQ(cli.flags[4].box, "cbxCliexc");
    EXPECT_EQ(cli.flags[4].caption, "Exclusão");
    const bool onlyExclusao[] = {false, false, false, false, true};
    const std::string stored = EncodeModule(cli, onlyExclusao, kFixed);
    EXPECT_EQ(stored, "GGGGZ");
    EXPECT_EQ(DecodeColumn(stored, kFixed), "NNNNS");
    EXPECT_TRUE(FlagIsSet(DecodeColumn(stored, kFixed), 5));
    EXPECT_FALSE(FlagIsSet(DecodeColumn(stored, kFixed), 3));
}

TEST(Permissions, UtilitiesPositionSixIsTrocaDeProdutos) {
    const Module& uti = ModuleOf("UTI");
    EXPECT_EQ(uti.flags[5].box, "cbxCorrigir");
    EXPECT_EQ(uti.flags[5].caption, "Troca de Produtos");
    const std::string plain = DecodeColumn("GGGGGZ", kFixed);
    EXPECT_EQ(plain, "NNNNNS");
    EXPECT_TRUE(FlagIsSet(plain, 6));
}

TEST(Permissions, ShortStoredStringReadsMissingPositionsAsRefusedAndSaveWritesN) {
    const Module& cli = ModuleOf("CLI");
    const std::string plain = DecodeColumn("ZZ", kFixed);  // written by another program
    bool checked[6] = {};
    for (int p = 1; p <= cli.n; ++p) checked[p - 1] = FlagIsSet(plain, p);
    EXPECT_EQ(EncodeModule(cli, checked, kFixed), "ZZGGG");
    EXPECT_FALSE(FlagIsSet(DecodeColumn("", kFixed), 1));
}

TEST(Permissions, LongStoredStringLosesTheTailAtTheNextSave) {
    const Module& fil = ModuleOf("FIL");  // n = 3
    const std::string plain = DecodeColumn("ZZZZZZZZ", kFixed);
    bool checked[6] = {};
    for (int p = 1; p <= fil.n; ++p) checked[p - 1] = FlagIsSet(plain, p);
    EXPECT_EQ(EncodeModule(fil, checked, kFixed), "ZZZ");
}

TEST(Permissions, EncodeModuleRefusesTooFewStates) {
    const bool four[] = {true, true, true, true};
    EXPECT_THROW(EncodeModule(ModuleOf("CLI"), four, kFixed), std::invalid_argument);
    EXPECT_EQ(EncodeModule(ModuleOf("FOR_"), four, kFixed), "ZZZZ");
}

// ---------------------------------------------------------------- the catalogue

struct ModuleRow {
    const char* column;
    const char* caption;
    const char* groupBox;
    const char* panel;
    int page;
    int n;
};

// Transcribed from the system's catalogue and window layout.
const ModuleRow kExpectedModules[] = {
    {"CLI", "Clientes", "clientsGroup", "modulesPanel1", 1, 5},
    {"FOR_", "F&ornecedores", "suppliersGroup", "modulesPanel1", 1, 4},
    {"FUN", "Funcionários", "employeesGroup", "modulesPanel1", 1, 5},
    {"DEP", "Dependente", "dependantsGroup", "modulesPanel1", 1, 4},
    {"FIL", "Filiais", "branchesGroup", "modulesPanel1", 1, 3},
    {"REC", "Receita", "revenueGroup", "modulesPanel1", 1, 5},
    {"SUB", "Sub-Grupo", "subgroupsGroup", "modulesPanel2", 2, 4},
    {"GRU", "Grupo", "groupsGroup", "modulesPanel2", 2, 3},
    {"GRI", "Grife", "brandsGroup", "modulesPanel2", 2, 3},
    {"ORC", "Orçamento", "quotesGroup", "modulesPanel2", 2, 5},
    {"ENT", "Entrada de Produto", "productEntryGroup", "modulesPanel2", 2, 4},
    {"PRO", "Produto", "productsGroup", "modulesPanel2", 2, 5},
    {"TRF", "Transferência", "transfersGroup", "modulesPanel3", 3, 4},
    {"CMO", "Cadastro e Manutenção", "registrationGroup", "modulesPanel3", 3, 5},
    {"BAI", "Baixa", "writeOffsGroup", "modulesPanel3", 3, 5},
    {"CMOC", "Cadastro de Cartão", "cardRegistrationGroup", "modulesPanel3", 3, 3},
    {"TCO", "Tipo de Cartão", "cardTypesGroup", "modulesPanel3", 3, 3},
    {"CAI", "Caixa", "cashDeskGroup", "modulesPanel3", 3, 5},
    {"CPG", "Condições de Pagamento", "paymentTermsGroup", "modulesPanel4", 4, 4},
    {"CHQ", "Cheques", "chequesGroup", "modulesPanel4", 4, 5},
    {"TSF", "Serviços de Filmes", "filmServicesGroup", "modulesPanel4", 4, 4},
    {"TFS", "Tamanho de Filmes", "filmSizesGroup", "modulesPanel4", 4, 4},
    {"RFS", "Revelação de Filmes", "filmDevelopingGroup", "modulesPanel4", 4, 5},
    {"UTI", "Utilitários", "utilitiesGroup", "releasePanel", 0, 6},
};

TEST(Catalogue, ModulesInColumnOrderWithTheirGroupsAndCounts) {
    const auto modules = Catalogue();
    ASSERT_EQ(modules.size(), std::size(kExpectedModules));
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const ModuleRow& e = kExpectedModules[i];
        const Module& m = modules[i];
        EXPECT_EQ(m.column, e.column) << i;
        EXPECT_EQ(m.caption, e.caption) << e.column;
        EXPECT_EQ(m.groupBox, e.groupBox) << e.column;
        EXPECT_EQ(m.panel, e.panel) << e.column;
        EXPECT_EQ(m.page, e.page) << e.column;
        EXPECT_EQ(m.n, e.n) << e.column;
        EXPECT_EQ(FindModule(e.column), &m);
    }
    EXPECT_EQ(FindModule("XYZ"), nullptr);
}

TEST(Catalogue, HoldsOneHundredAndThreeUniquelyNamedBoxes) {
    std::set<std::string_view> names;
    std::size_t boxes = 0;
    for (const Module& m : Catalogue()) {
        for (std::size_t p = 0; p < m.flags.size(); ++p) {
            const bool used = p < static_cast<std::size_t>(m.n);
            EXPECT_EQ(!m.flags[p].box.empty(), used) << m.column << " " << p + 1;
            EXPECT_EQ(!m.flags[p].caption.empty(), used) << m.column << " " << p + 1;
            if (!used) continue;
            ++boxes;
            EXPECT_TRUE(m.flags[p].box.starts_with("cbx")) << m.flags[p].box;
            names.insert(m.flags[p].box);
        }
    }
    EXPECT_EQ(boxes, 103u);
    EXPECT_EQ(names.size(), 103u);
}

TEST(Catalogue, BusinessModulesStartWithAccessAndInclusion) {
    int withAccess = 0;
    for (const Module& m : Catalogue()) {
        if (m.column == "UTI") {
            EXPECT_FALSE(m.hasAccessBox);
            continue;
        }
        ++withAccess;
        EXPECT_TRUE(m.hasAccessBox) << m.column;
        EXPECT_TRUE(m.flags[0].box.ends_with("Acesso")) << m.column;
        EXPECT_EQ(m.flags[0].caption, "Acesso") << m.column;
        EXPECT_EQ(m.flags[1].caption, "Inclusão") << m.column;
    }
    EXPECT_EQ(withAccess, 23);
}

struct BoxCase {
    const char* column;
    int position;
    const char* box;
    const char* caption;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.column << " " << c.position; }

class CatalogueBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(CatalogueBoxes, PositionHasTheSystemsBoxAndCaption) {
    const BoxCase& c = GetParam();
    const auto& flag = ModuleOf(c.column).flags[static_cast<std::size_t>(c.position - 1)];
    EXPECT_EQ(flag.box, c.box);
    EXPECT_EQ(flag.caption, c.caption);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, CatalogueBoxes,
    ::testing::Values(
        BoxCase{"CLI", 3, "cbxCliAtu", "Atualização"}, BoxCase{"CLI", 5, "cbxCliexc", "Exclusão"},
        BoxCase{"FUN", 1, "cbxFuncAcesso", "Acesso"},
        BoxCase{"FUN", 5, "cbxFuncRelGer", "Relatórios Gerenciais"},
        BoxCase{"DEP", 3, "cbxDepAlt", "Alteração"}, BoxCase{"ORC", 3, "cbxOrcExc", "Exclusão"},
        BoxCase{"ORC", 5, "cbxOrcRelGer", "Relatório Gerencial"},
        BoxCase{"PRO", 3, "cbxProExc", "Exclusãoo"}, BoxCase{"PRO", 4, "cbxProAtu", "Atualização"},
        BoxCase{"TRF", 1, "cbxTranAcesso", "Acesso"}, BoxCase{"CMOC", 3, "cbxCmocExc", "Exclusão"},
        BoxCase{"CPG", 1, "cbxCpoAcesso", "Acesso"}, BoxCase{"RFS", 5, "cbxRfsRel", "Relatório"},
        BoxCase{"UTI", 1, "cbxPermissoes", "Permissões"},
        BoxCase{"UTI", 2, "cbxCancelamento", "Cancelamento de Vendas"},
        BoxCase{"UTI", 3, "cbxCopia", "Cópia de Segurança"},
        BoxCase{"UTI", 4, "cbxTransf", "Transferências"},
        BoxCase{"UTI", 5, "cbxAlteracao", "Alteração de Estoque"},
        BoxCase{"UTI", 6, "cbxCorrigir", "Troca de Produtos"}));

}  // namespace
