// The little-endian reader and writer of the file formats: values round trip, and a read or
// move that does not fit fails without moving.
#include <gtest/gtest.h>

#include <string>

#include "base/LeBytes.h"

namespace orva {
namespace {

TEST(LeBytes, ValuesRoundTrip) {
    std::string s;
    LeWriter w(s);
    w.u8(0xAB);
    w.u16(0x1234);
    w.i16(-2);
    w.u32(0xDEADBEEF);
    w.i32(-70000);
    w.f32(1.5f);
    w.f64(-0.25);
    w.zeros(-3);  // nothing
    w.fill(2, 'x');
    ASSERT_EQ(s.size(), 1u + 2 + 2 + 4 + 4 + 4 + 8 + 2);
    EXPECT_EQ(static_cast<uint8_t>(s[1]), 0x34);  // low byte first

    LeReader r(s);
    uint8_t a = 0;
    uint16_t b = 0;
    int16_t c = 0;
    uint32_t d = 0;
    int32_t e = 0;
    float f = 0;
    double g = 0;
    std::string t;
    ASSERT_TRUE(r.u8(a) && r.u16(b) && r.i16(c) && r.u32(d) && r.i32(e) && r.f32(f) && r.f64(g) &&
                r.text(2, t));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(e, -70000);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(g, -0.25);
    EXPECT_EQ(t, "xx");
    EXPECT_EQ(r.left(), 0);
}

TEST(LeBytes, WhatDoesNotFitFailsWithoutMoving) {
    const std::string s("\x01\x02\x03", 3);
    LeReader r(s);
    uint32_t v = 7;
    EXPECT_FALSE(r.u32(v));
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(r.pos(), 0);
    EXPECT_FALSE(r.skip(-1));
    EXPECT_FALSE(r.skip(4));
    EXPECT_TRUE(r.skip(1));
    uint16_t w = 0;
    EXPECT_TRUE(r.u16(w));
    EXPECT_EQ(w, 0x0302);
    uint8_t last = 0;
    EXPECT_FALSE(r.u8(last));
    EXPECT_TRUE(r.seek(3));  // the end itself
    EXPECT_FALSE(r.seek(4));
    EXPECT_FALSE(r.seek(-1));
    EXPECT_EQ(r.pos(), 3);
    char buf[2];
    EXPECT_FALSE(r.bytes(buf, 1));
}

}  // namespace
}  // namespace orva
