/*
 * Compares PortFromText with a hand-written equivalent on random strings of digits, signs, white
 * space and stray characters. Model works on plain integers, so its steps can be checked by eye.
 */
#include <gtest/gtest.h>

#include "RandomText.h"
#include "transfer/PortText.h"

namespace {

// wcstol in base 10, written plainly: white space, a sign, digits; saturated at the ends
// of the signed 32-bit range; then the low 16 bits.
uint16_t Model(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    // Only one sign is taken; in "+-1" the minus then stops the digits and the result is 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Clamping after each digit keeps a long run of digits from overflowing. The limit is
        // 2147483648 because that is valid after a minus; the positive end is lowered by one
        // further down.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    // "65536" gives 0 and "-1" gives 65535. A saturated positive number also gives 65535, a
    // saturated negative one 0.
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

TEST(PortTextRandom, AgreesWithThePlainRule)
{
    RandomText random(kRandomSeed);
    const std::vector<std::wstring> pieces = {L"0", L"1", L"9", L"4299", L"65535", L"65536", L"2147483647",
                                              L"99999", L" ", L"\t", L"\n", L"+", L"-", L"x", L".", L"\x00B2"};
    for (int i = 0; i < kRandomCases; ++i) {
        std::wstring text = random.Text(pieces, 8);
        SCOPED_TRACE(CaseLabel(i, text));
        ASSERT_EQ(PortFromText(text.c_str()), Model(text));
    }
}

} // namespace
