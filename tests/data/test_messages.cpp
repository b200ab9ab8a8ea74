// The layer's own messages: Portuguese source text carried as bytes of the code page.

#include <gtest/gtest.h>

#include <string>

#include "data/CodePage.h"

namespace orvanel::data::test {
namespace {

struct MessageCase {
    const char* utf8;
    std::string bytes;
};

TEST(CodePageMessage, PortugueseTextBecomesWindows1252) {
    const MessageCase cases[] = {
        {"Não é possível", "N\xE3o \xE9 poss\xEDvel"},
        {"Atenção: Código, Ação, Último",
         "Aten\xE7\xE3o: C\xF3"
         "digo, A\xE7\xE3o, \xDAltimo"},
        {"€ 10 – “ok”", "\x80 10 \x96 \x93ok\x94"},  // the code page's own high characters
        {"plain ASCII 0-9 'x'", "plain ASCII 0-9 'x'"},
        {"", ""},
        {"日本 ā", "?? ?"},  // one "?" per character it cannot hold
        {"a\xC3", "a?"},     // a cut sequence
        {"a\xFF"
         "b",
         "a?b"},  // a byte that starts no character
    };
    for (const MessageCase& c : cases) EXPECT_EQ(CodePageMessage(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace orvanel::data::test
