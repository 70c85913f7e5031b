#include "text/cp932.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "tests/process.hpp"

namespace cp932 = text::cp932;
using testsupport::utf8;

namespace {

std::string hex(const std::optional<std::string>& bytes) {
    if (!bytes) return "none";
    std::string out;
    for (const char c : *bytes) {
        static const char digits[] = "0123456789ABCDEF";
        const auto b = static_cast<unsigned char>(c);
        out += {digits[b >> 4], digits[b & 15], ' '};
    }
    return out;
}

}  // namespace

TEST(Cp932, EncodesAsWindowsDoes) {
    struct Case {
        char32_t code_point;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\0', std::string(1, '\0')},
        {U'\\', "\\"},  // the byte 0x5C is the backslash, not the yen sign
        {U'~', "~"},
        {0x00A5, std::nullopt},  // ¥
        {0x203E, std::nullopt},  // ‾
        {0x3000, "\x81\x40"},    // ideographic space
        {0x30B9, "\x83\x58"},    // ス
        {0x68EE, "\x90\x58"},    // 森
        {0xFF71, "\xB1"},        // ｱ
        {0xFF61, "\xA1"},        // ｡
        {0xFF9F, "\xDF"},        // ﾟ
        {0xFF10, "\x82\x4F"},    // ０
        {0xFF19, "\x82\x58"},    // ９
        {0x2460, "\x87\x40"},    // ①, NEC row 13 only
        {0x2235, "\x81\xE6"},    // ∵: JIS row 2, not 87 9A nor FA 5B
        {0x222A, "\x81\xBE"},    // ∪: not 87 9C
        {0x2160, "\x87\x54"},    // Ⅰ: NEC row 13, not FA 4A
        {0x2169, "\x87\x5D"},    // Ⅹ: not FA 53
        {0x3231, "\x87\x8A"},    // ㈱: not FA 58
        {0x2116, "\x87\x82"},    // №: not FA 59
        {0x2121, "\x87\x84"},    // ℡: not FA 5A
        {0x2170, "\xFA\x40"},    // ⅰ: IBM rows, not EE EF
        {0x7E8A, "\xFA\x5C"},    // 纊: not ED 40
        {0x9AD9, "\xFB\xFC"},    // 髙: not EE E0
        {0x9ED1, "\xFC\x4B"},    // 黑, the last IBM character
        {0xFFE2, "\x81\xCA"},    // ￢: not EE F9 nor FA 54
        {0x00AC, "\x81\xCA"},    // ¬
        {0xFF5E, "\x81\x60"},    // ～
        {0x301C, "\x81\x60"},    // 〜
        {0xFF0D, "\x81\x7C"},    // －
        {0x2212, "\x81\x7C"},    // −
        {0x2225, "\x81\x61"},    // ∥
        {0x2016, "\x81\x61"},    // ‖
        {0x2015, "\x81\x5C"},    // ―
        {0x2014, "\x81\x5C"},    // —
        {0xFFE0, "\x81\x91"},    // ￠
        {0x00A2, "\x81\x91"},    // ¢
        {0xFFE1, "\x81\x92"},    // ￡
        {0x00A3, "\x81\x92"},    // £
        {0xE000, "\xF0\x40"},    // the first user-defined character
        {0xE757, "\xF9\xFC"},    // the last
        {0xE758, std::nullopt},
        {0x00E9, std::nullopt},   // é
        {0x9DD7, std::nullopt},   // 鷗
        {0x1F600, std::nullopt},  // 😀
        {0xD800, std::nullopt},
        {0x110000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.code_point));
        EXPECT_EQ(hex(cp932::encode(c.code_point)), hex(c.bytes));
    }
}

TEST(Cp932, DecodesAndFindsWhatIsNotACharacter) {
    struct Case {
        std::string bytes;
        std::u32string characters;
        std::optional<std::size_t> first_invalid;
    };
    const Case cases[] = {
        {"", U"", std::nullopt},
        {"\x83\x58\x83\x65\x81\x5B\x83\x57", U"ステージ", std::nullopt},
        {"\\~\xB1", U"\\~ｱ", std::nullopt},
        {"\x81\x60\x81\x5C\x81\x7C\x81\x61", U"\uFF5E\u2015\uFF0D\u2225", std::nullopt},
        {"\x87\x9A\xFA\x5B\x81\xE6", U"∵∵∵", std::nullopt},
        {"\xED\x40\xFA\x5C\xEE\xEF", U"纊纊ⅰ", std::nullopt},
        {"\xF0\x40", U"\uE000", std::nullopt},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3), std::nullopt},
        {"\x80", U"\uFFFD", 0},
        {"a\xA0", U"a\uFFFD", 1},
        {"\xFD\xFE\xFF", U"\uFFFD\uFFFD\uFFFD", 0},
        {"\x85\x40z", U"\uFFFDz", 0},  // a lead byte and a second byte, but no character
        {"\xFC\x4C", U"\uFFFD", 0},    // just past the last IBM character
        {"ab\x83", U"ab\uFFFD", 2},    // a lead byte at the end
        {"\x83\x20", U"\uFFFD ", 0},   // a lead byte before a byte that cannot follow it
        {"\x83\x7F", U"\uFFFD\x7F", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        EXPECT_EQ(cp932::decode(c.bytes), c.characters);
        EXPECT_EQ(cp932::first_invalid(c.bytes), c.first_invalid);
    }
}

// The code after `code` in a two-byte row: second bytes run from 0x40 to 0xFC, without 0x7F.
std::uint16_t next_code(std::uint16_t code) {
    if ((code & 0xFF) == 0xFC) return static_cast<std::uint16_t>((code & 0xFF00) + 0x140);
    return static_cast<std::uint16_t>(code + ((code & 0xFF) == 0x7E ? 2 : 1));
}

// Every code of the code page decodes to a character that encodes back to the same code, but for
// the characters the code page holds twice or three times: those come back as Windows writes
// them.
TEST(Cp932, RoundTripsOverTheWholeTable) {
    std::map<std::uint16_t, std::uint16_t> written_as = {
        {0x8790, 0x81E0}, {0x8791, 0x81DF}, {0x8792, 0x81E7}, {0x8795, 0x81E3}, {0x8796, 0x81DB},
        {0x8797, 0x81DA}, {0x879A, 0x81E6}, {0x879B, 0x81BF}, {0x879C, 0x81BE}, {0xFA54, 0x81CA},
        {0xFA58, 0x878A}, {0xFA59, 0x8782}, {0xFA5A, 0x8784}, {0xFA5B, 0x81E6}, {0xEEF9, 0x81CA},
    };
    for (std::uint16_t i = 0; i < 10; ++i) {
        written_as[static_cast<std::uint16_t>(0xFA4A + i)] = static_cast<std::uint16_t>(0x8754 + i);
        written_as[static_cast<std::uint16_t>(0xEEEF + i)] = static_cast<std::uint16_t>(0xFA40 + i);
    }
    for (std::uint16_t i = 0; i < 3; ++i) {
        written_as[static_cast<std::uint16_t>(0xEEFA + i)] = static_cast<std::uint16_t>(0xFA55 + i);
    }
    // The NEC-selected rows' 360 kanji are the IBM rows' kanji in the same order.
    std::uint16_t ibm = 0xFA5C;
    for (std::uint16_t nec = 0xED40; nec <= 0xEEEC; nec = next_code(nec), ibm = next_code(ibm)) {
        written_as[nec] = ibm;
    }
    ASSERT_EQ(ibm, 0xFC4C);

    std::size_t single = 0;
    std::size_t jis_nec_ibm = 0;
    std::size_t user_defined = 0;
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
        const std::string bytes = code < 0x100 ? std::string(1, static_cast<char>(code))
                                               : std::string{static_cast<char>(code >> 8),
                                                             static_cast<char>(code & 0xFF)};
        if (cp932::first_invalid(bytes)) continue;
        const std::u32string decoded = cp932::decode(bytes);
        if (decoded.size() != 1) continue;  // two single-byte characters
        SCOPED_TRACE(hex(bytes));
        const std::optional<std::string> encoded = cp932::encode(decoded[0]);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(cp932::decode(*encoded), decoded);
        const auto it = written_as.find(static_cast<std::uint16_t>(code));
        const std::uint32_t expected = it == written_as.end() ? code : it->second;
        const std::string expected_bytes =
            expected < 0x100
                ? bytes
                : std::string{static_cast<char>(expected >> 8), static_cast<char>(expected & 0xFF)};
        EXPECT_EQ(hex(encoded), hex(expected_bytes));
        const unsigned lead = code >> 8;
        if (code < 0x100) {
            ++single;
        } else if (lead >= 0xF0 && lead <= 0xF9) {
            ++user_defined;
        } else {
            ++jis_nec_ibm;
        }
    }
    EXPECT_EQ(single, 128u + 63u);  // ASCII and the half-width katakana
    // JIS X 0208 (6879), NEC row 13 (83), the NEC-selected IBM rows (374), the IBM rows (388).
    EXPECT_EQ(jis_nec_ibm, 6879u + 83u + 374u + 388u);
    EXPECT_EQ(user_defined, 10u * 188u);
}

TEST(Cp932, ConvertsUtf8) {
    struct Case {
        std::string utf8;
        std::string bytes;
        bool ill_formed;
        std::optional<char32_t> unencodable;
    };
    const Case cases[] = {
        {"", "", false, std::nullopt},
        {"a,b", "a,b", false, std::nullopt},
        {utf8(u8"ス〜ｱ①"), "\x83\x58\x81\x60\xB1\x87\x40", false, std::nullopt},
        {utf8(u8"ⅰⅠ∵¬"), "\xFA\x40\x87\x54\x81\xE6\x81\xCA", false, std::nullopt},
        {utf8(u8"aé"), "", false, 0x00E9},
        {utf8(u8"ス😀"), "", false, 0x1F600},
        {"\xC0\x80", "", true, std::nullopt},          // an overlong zero
        {"\xE0\x80\xAF", "", true, std::nullopt},      // an overlong slash
        {"\xED\xA0\x80", "", true, std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", "", true, std::nullopt},  // past U+10FFFF
        {"\xF5\x80\x80\x80", "", true, std::nullopt},
        {"\xE3\x82", "", true, std::nullopt},  // cut short
        {"\x80", "", true, std::nullopt},      // a second byte alone
        {"\x83\x58", "", true, std::nullopt},  // code page 932
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.utf8));
        const cp932::FromUtf8 r = cp932::from_utf8(c.utf8);
        EXPECT_EQ(r.ill_formed, c.ill_formed);
        EXPECT_EQ(r.unencodable, c.unencodable);
        if (!c.ill_formed && !c.unencodable) {
            EXPECT_EQ(hex(r.bytes), hex(c.bytes));
        }
        EXPECT_EQ(cp932::utf8_fault(c.utf8).has_value(), c.ill_formed);
    }
    EXPECT_EQ(cp932::utf8_fault("ab\xE3\x82"), 2u);
    EXPECT_EQ(cp932::utf8_fault(utf8(u8"ス") + "\xFF"), 3u);
    // For names: each byte that begins no character is one U+FFFD, and reading goes on.
    EXPECT_EQ(cp932::utf8_code_points(utf8(u8"スa")), U"\u30B9a");
    EXPECT_EQ(cp932::utf8_code_points("\xE3\x82"
                                      "a\xC0\x80"),
              U"\uFFFD\uFFFDa\uFFFD\uFFFD");
}

TEST(Cp932, ShowsTextAsUtf8) {
    const std::u32string name = cp932::decode("\x83\x58\x87\x40\xB1\x85\x40!");
    EXPECT_EQ(name.size(), 5u);  // characters, for limits and shortening
    EXPECT_EQ(cp932::to_utf8(name), utf8(u8"ス①ｱ\uFFFD!"));
    EXPECT_EQ(cp932::to_utf8(U"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(cp932::to_utf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
}
