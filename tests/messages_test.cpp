#include "program/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

using namespace program;

namespace {

// The placeholder numbers a text uses.
std::set<int> placeholders(std::string_view text) {
    std::set<int> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') continue;
        std::size_t j = i + 1;
        int n = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
        if (j > i + 1 && j < text.size() && text[j] == '}') found.insert(n);
    }
    return found;
}

bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

}  // namespace

TEST(Catalogue, EveryEntryHasBothLanguagesAndTheSamePlaceholders) {
    const auto entries = catalogue();
    ASSERT_FALSE(entries.empty());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CatalogueEntry& e = entries[i];
        SCOPED_TRACE(std::string(e.english));
        EXPECT_EQ(static_cast<std::size_t>(e.id), i);
        EXPECT_FALSE(e.japanese.empty());
        EXPECT_FALSE(e.english.empty());
        EXPECT_TRUE(is_utf8(e.japanese));
        EXPECT_TRUE(is_utf8(e.english));
        const std::set<int> ja = placeholders(e.japanese), en = placeholders(e.english);
        EXPECT_EQ(ja, en);
        // Numbered from 1 without a gap, so that every value given is shown.
        int expected = 1;
        for (int n : ja) EXPECT_EQ(n, expected++);
    }
}

TEST(Catalogue, JapaneseEntriesAreJapaneseAndEnglishOnesAreNot) {
    // A Japanese text that differs from its English one and stands for words is not ASCII.
    for (const CatalogueEntry& e : catalogue()) {
        SCOPED_TRACE(std::string(e.english));
        const bool ja_has_non_ascii =
            std::any_of(e.japanese.begin(), e.japanese.end(), [](char c) { return c & 0x80; });
        const bool en_is_ascii =
            std::none_of(e.english.begin(), e.english.end(), [](char c) { return c & 0x80; });
        EXPECT_TRUE(en_is_ascii || e.id == MessageId::list_separator);
        const bool en_has_words = std::any_of(e.english.begin(), e.english.end(),
                                              [](char c) { return std::isalpha(c & 0x7F); });
        if (e.japanese != e.english && en_has_words) {
            EXPECT_TRUE(ja_has_non_ascii);
        }
    }
}

TEST(Render, FillsPlaceholdersWithTextNumbersMessagesAndLists) {
    const Message column{MessageId::column_value, {3}};
    const Message cell{MessageId::table_cell,
                       {"t.csv", 5, "F", column,
                        Message{MessageId::table_not_a_number, {"\xE3\x81\xAA\xE3\x81\x97"}}}};
    EXPECT_EQ(render(cell, Language::english),
              "t.csv, row 5, column F (value 3): \"\xE3\x81\xAA\xE3\x81\x97\" is not a whole "
              "number; enter digits.");
    EXPECT_EQ(render(cell, Language::japanese),
              "t.csv 5行目・F列（値3）：『なし』は整数ではありません。数字で入力してください。");

    const std::vector<Message> worlds = {{MessageId::palette_world_slots, {1, 5, 8}},
                                         {MessageId::palette_world_slots, {2, 9, 16}}};
    const Message list{MessageId::problem_line, {worlds}};
    EXPECT_EQ(render(list, Language::english),
              "palette-gen: world 1 (5 rows): 8, world 2 (9 rows): 16");
    EXPECT_EQ(render(list, Language::japanese),
              "palette-gen: ワールド1（5行）：8、ワールド2（9行）：16");
    // A negative number keeps its sign; a value missing for a placeholder leaves it as it is.
    EXPECT_EQ(render({MessageId::problem_line, {-12}}, Language::english), "palette-gen: -12");
    EXPECT_EQ(render({MessageId::problem_line, {}}, Language::english), "palette-gen: {1}");
}

TEST(Render, SystemErrorsInTheUsersLanguage) {
#ifdef _WIN32
    constexpr std::uint32_t missing = 2;  // ERROR_FILE_NOT_FOUND
#else
    constexpr std::uint32_t missing = ENOENT;
#endif
    const Message m{MessageId::input_cannot_open, {"a.cha", SystemError{missing}}};
    const std::string en = render(m, Language::english);
    const std::string ja = render(m, Language::japanese);
    EXPECT_EQ(en.rfind("a.cha cannot be opened: ", 0), 0u) << en;
    EXPECT_GT(en.size(), std::string("a.cha cannot be opened: ").size());
    EXPECT_EQ(ja.rfind("a.cha を開けません：", 0), 0u) << ja;
#ifndef _WIN32
    EXPECT_EQ(en, "a.cha cannot be opened: no such file or folder");
    EXPECT_EQ(ja, "a.cha を開けません：ファイルまたはフォルダーがありません。");
    // A code the catalogue does not know keeps the system's text and its number.
    const std::string other =
        render({MessageId::problem_line, {SystemError{ENOTSOCK}}}, Language::japanese);
    EXPECT_NE(other.find("（エラー番号" + std::to_string(ENOTSOCK) + "）"), std::string::npos);
#endif
}

#ifndef _WIN32
TEST(UserLanguage, FirstOfLcAllLcMessagesAndLangThatIsSet) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", Language::japanese},
        {nullptr, nullptr, "C.UTF-8", Language::english},
        {"", "", "ja_JP.SJIS", Language::japanese},
        {"C", nullptr, "ja_JP.UTF-8", Language::english},
        {nullptr, "ja", "en_US.UTF-8", Language::japanese},
        {nullptr, nullptr, nullptr, Language::english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " +
                     (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
        const std::pair<const char*, const char*> vars[] = {
            {"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}};
        for (const auto& [name, value] : vars) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        EXPECT_EQ(user_language(), c.expected);
    }
}
#endif
