/*
 * Checks the edge cases of the engine's string class and its free helpers: ranges that do not fit,
 * empty strings, widening of bytes above 0x7F, file names and numbers.
 */
#include <gtest/gtest.h>

#include "core/Core_String.h"

using Core::String;

TEST(String, EndsWith)
{
    String abc("abc");
    EXPECT_TRUE(abc.EndsWith("bc"));
    EXPECT_TRUE(abc.EndsWith(""));
    EXPECT_TRUE(String().EndsWith(""));
    // A suffix longer than the string cannot match, and the comparison is case-sensitive.
    EXPECT_FALSE(abc.EndsWith("xabc"));
    EXPECT_FALSE(abc.EndsWith("BC"));
}

TEST(String, EraseOnlyWholeRanges)
{
    // A range that does not fit is ignored and not shortened: start 2 with count 5 would end at 7,
    // past the length of 6, so nothing is erased.
    struct Case {
        int start, count;
        const char* expected;
    } cases[] = {
        {2, 3, "abf"}, {2, 5, "abcdef"}, {0, 6, ""}, {0, 0, "abcdef"}, {-1, 2, "abcdef"}, {6, 1, "abcdef"},
    };
    for (const Case& c : cases) {
        String s("abcdef");
        s.Erase(c.start, c.count);
        EXPECT_EQ(s, c.expected) << c.start << "," << c.count;
    }
}

TEST(String, SubstringFrom)
{
    EXPECT_EQ(String("abcdef").SubstringFrom(4), "ef");
    EXPECT_EQ(String("abcdef").SubstringFrom(6), "");
    EXPECT_EQ(String("").SubstringFrom(0), "");
    // A negative start gives an empty string, as does a start at the length.
    EXPECT_EQ(String("abc").SubstringFrom(-1), "");
}

TEST(String, WideningSignExtends)
{
    String s("a\x80\xff");
    std::u16string w = s.ToWide();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], u'a');
    // The byte 0x80 is -128 as a signed char, which becomes 0xFF80 in 16 bits.
    EXPECT_EQ(w[1], 0xFF80);
    EXPECT_EQ(w[2], 0xFFFF);
}

TEST(String, UpperFileNameNumbersAndConcatenation)
{
    String s("Save_gameSaved");
    s.ToUpper();
    EXPECT_EQ(s, "SAVE_GAMESAVED");
    EXPECT_EQ(Core::GetFileName("\\Resources\\Sounds\\win.wav"), "win.wav");
    EXPECT_EQ(Core::GetFileName("win.wav"), "win.wav");
    // Nothing follows the last backslash, so the name is empty.
    EXPECT_EQ(Core::GetFileName("folder\\"), "");
    EXPECT_EQ(Core::ToString(-12), "-12");
    EXPECT_EQ(Core::ToString(0), "0");
    String joined = String("\\Saves\\") + "slot" + String("_gameSaved");
    EXPECT_EQ(joined, "\\Saves\\slot_gameSaved");
}
