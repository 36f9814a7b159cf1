#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Generated inputs for the randomized tests: texts glued from pieces that matter to the
// rule under test. One fixed seed per test, printed with each failing case, so a failure
// can be replayed.
constexpr uint32_t kRandomSeed = 20261222;
constexpr int kRandomCases = 3000;

class RandomText {
public:
    explicit RandomText(uint32_t seed) : engine_(seed) {}

    // Up to maxPieces pieces, each picked from pieces.
    std::wstring Text(const std::vector<std::wstring>& pieces, int maxPieces)
    {
        std::wstring text;
        int count = Below(maxPieces + 1);
        for (int i = 0; i < count; ++i)
            text += pieces[Below(static_cast<int>(pieces.size()))];
        return text;
    }
    int Below(int bound) { return static_cast<int>(engine_() % static_cast<uint32_t>(bound)); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    std::mt19937 engine_;
};

inline std::string CaseLabel(int index, const std::wstring& text)
{
    std::string shown;
    for (wchar_t c : text)
        shown += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    return "seed " + std::to_string(kRandomSeed) + ", case " + std::to_string(index) + ": \"" + shown + "\"";
}
