#include "rights/Scrambler.h"

#include <stdexcept>

namespace orvanel::rights {

namespace {

char Xor(char a, char b) {
    return static_cast<char>(static_cast<unsigned char>(a) ^ static_cast<unsigned char>(b));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasScrambleKeyForm(std::string_view key) {
    return key.size() == 5 && IsDigit(key[0]) && IsDigit(key[1]) && key[2] == '/' &&
           IsDigit(key[3]) && IsDigit(key[4]);
}

// What the global passes together XOR every character with.
char CombinedGlobalKey(std::string_view scrambleKey) {
    char combined = '\0';
    for (char g : scrambleKey) combined = Xor(combined, g);
    return combined;
}

}  // namespace

std::size_t TextLength(std::string_view text) { return text.size(); }

std::string ScrambleText(std::string_view text, std::string_view key,
                         std::string_view scrambleKey) {
    std::string s(text);
    const std::size_t n = TextLength(s);
    if (n == 0) return s;
    const std::size_t m = TextLength(key);
    if (m == 0) throw std::invalid_argument("ScrambleText foi chamada com uma chave vazia.");

    // Pass by pass, as the suite's programs do; a character equal to g becomes NUL here.
    for (char g : scrambleKey) {
        for (char& c : s) c = Xor(c, g);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char x = Xor(s[i], key[i % m]);
        if (x != '\0') s[i] = x;
    }
    return s;
}

std::string ScrambleText(std::string_view text, const Keys& keys) {
    return ScrambleText(text, keys.flagKey, keys.scrambleKey);
}

std::optional<std::size_t> FirstUnreadableCharacter(std::string_view text, const Keys& keys) {
    const std::string back = ScrambleText(ScrambleText(text, keys), keys);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (back[i] != text[i]) return i;
    }
    return std::nullopt;
}

std::optional<std::string> KeysProblem(const Keys& keys) {
    if (!HasScrambleKeyForm(keys.scrambleKey))
        return "CHAVE_GLOBAL deve ter cinco caracteres: dígito, dígito, \"/\", dígito, dígito.";
    if (TextLength(keys.flagKey) != 1) return "CHAVE_FLAG deve ser exatamente um caractere.";
    if (keys.flagKey[0] == '\0') return "CHAVE_FLAG não pode ser o caractere NUL.";
    // The one character besides NUL that does not come back unchanged must not be a flag letter,
    // or stored permissions would read back wrong.
    const char exception = Xor(CombinedGlobalKey(keys.scrambleKey), keys.flagKey[0]);
    if (exception == 'S' || exception == 'N')
        return "CHAVE_FLAG não combina com CHAVE_GLOBAL: com essas duas chaves uma permissão "
               "não seria lida como foi gravada. Escolha outra CHAVE_FLAG.";
    return std::nullopt;
}

}  // namespace orvanel::rights
