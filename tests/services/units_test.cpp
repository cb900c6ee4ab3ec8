#include <gtest/gtest.h>

#include "services/units.h"

#include <cmath>
#include <vector>

using namespace qvn;

TEST(UnitConvert, ByTable) {
    struct Case {
        const char* value;
        int from, to, kind, digits;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"100", 0, 1, 0, 1, "328.1"},
        {"328.1", 1, 0, 0, 1, "100"},
        {"10", 0, 1, 1, 1, "6.2"},
        {"0.2", 0, 1, 0, 1, ".7"},
        {"-0.2", 0, 0, 0, 1, "-.2"},
        {"12", 1, 1, 0, 1, "12"},
        {"2.5", 0, 0, 0, 0, "2"},
        {"3.5", 0, 0, 0, 0, "4"},
        {"-2.5", 0, 0, 0, 0, "-2"},
        {"0.25", 0, 0, 0, 1, ".2"},
        {"0.5", 0, 0, 0, 0, "0"},
        {"0.5", 0, 0, 0, 1, ".5"},
        {"-0.04", 0, 0, 0, 1, "0"},
        {"", 0, 1, 0, 1, ""},
        {"abc", 0, 0, 0, 1, "0"},
        {"1,5", 0, 0, 0, 1, "1"},
        {"  12.5m", 0, 0, 0, 1, "12.5"},
        {" ", 0, 0, 0, 1, "0"},
        {".5", 0, 0, 0, 2, ".5"},
        {"-.5", 0, 0, 0, 2, "-.5"},
        {"5.", 0, 0, 0, 2, "5"},
        {"+3", 0, 0, 0, 0, "3"},
        {"1e3", 0, 0, 0, 0, "1000"},
        {"12e", 0, 0, 0, 0, "12"},
        {"1234567.891", 2, 3, 0, 2, "1234567.89"},
        {"100", 0, 1, 5, 1, "62.1"},
        {"62.1", 1, 0, 1, 1, "99.9"},
        {"55", 1, 0, 1, 0, "89"},
        {"100", 0, 1, 0, 0, "328"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unit_convert(QString::fromUtf8(c.value), c.from, c.to, c.kind, c.digits),
                  QString::fromUtf8(c.expected))
            << "[" << c.value << "] " << c.from << "->" << c.to << " kind " << c.kind;
}

TEST(Acos, EdgesNeverFail) {
    const double pi = 3.14159265358979323846;
    EXPECT_EQ(qvn::acos(1.0), 0.0);
    EXPECT_EQ(qvn::acos(1.0000001), 0.0);
    EXPECT_EQ(qvn::acos(1.0 - 1e-12), 0.0);
    EXPECT_NEAR(qvn::acos(0.0), 1.5707963, 1e-7);
    EXPECT_NEAR(qvn::acos(0.5), pi / 3, 1e-12);
    EXPECT_NEAR(qvn::acos(-1.0), pi, 1e-15);
    EXPECT_NEAR(qvn::acos(-1.0000001), pi, 1e-15);
    EXPECT_NEAR(qvn::acos(-5.0), pi, 1e-15);
}

TEST(Distance, BetweenTwoPoints) {
    EXPECT_NEAR(Compute_Distance_AB("0", "0", "1", "0"), 111.19, 0.005);
    EXPECT_EQ(Compute_Distance_AB("-122.5", "47.1", "-122.5", "47.1"), 0.0);
    // About 20 m apart: below the resolution of the arc cosine, so 0.
    EXPECT_EQ(Compute_Distance_AB("0", "0", "0.00018", "0"), 0.0);
    // Empty or non-numeric coordinates count as 0.
    EXPECT_EQ(Compute_Distance_AB("", "abc", "0", "0"), 0.0);
    // Antipodes: half the circumference, not NaN.
    const double half = Compute_Distance_AB("0", "0", "180", "0");
    EXPECT_FALSE(std::isnan(half));
    EXPECT_NEAR(half, 6371.0 * 3.14159265358979, 0.01);
}

TEST(LeadingNumber, ReadsTheNumberATextBeginsWith) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {" 0.1", 0.1}, {" 2", 2.0},   {"x", 0.0},        {"3 s", 3.0}, {"-.5", -0.5},
        {"1E3", 1000}, {"12e", 12.0}, {"+7.25km", 7.25}, {"", 0.0},    {"1.2.3", 1.2},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leading_number(QString::fromLatin1(c.text)), c.value) << c.text;
}
