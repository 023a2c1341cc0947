// Data-type letters and colours, the conversion rule, and the compound index.
#include "core/CVNRawDataType.h"
#include "core/CompoundIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

TEST(RawDataType, ConstantsHoldTheirCodesAndOutOfRangeReadsAsUndef) {
    EXPECT_EQ(CVNRawDataType().Type(), 0);
    EXPECT_EQ(CVNRawDataType::EqualTime.Type(), 15);
    EXPECT_EQ(CVNRawDataType(0x105).Type(), 5);  // the low byte of the int is kept
    EXPECT_EQ(CVNRawDataType::NumTypes(), 16);

    EXPECT_EQ(CVNRawDataType::Real.Symbol(), 'R');
    EXPECT_EQ(CVNRawDataType::Real.LineColor(), 0x0000DAu);
    EXPECT_EQ(CVNRawDataType::Bool.FillColor(), 0xFFB1B1u);
    EXPECT_EQ(CVNRawDataType::EqualSeed.Symbol(), 'E');
    EXPECT_EQ(CVNRawDataType::EqualSeed.FillColor(), 0x71DD8Bu);

    // Valid codes run from 0 to 15, so 16 is the first one beyond the table. It survives the cut
    // to a byte, which means the lookups themselves have to check the range. The value 200 below
    // tests the same on the target side of a conversion.
    const CVNRawDataType outOfRange(16);
    EXPECT_EQ(outOfRange.Symbol(), 'U');
    EXPECT_EQ(outOfRange.LineColor(), CVNRawDataType::Undef.LineColor());
    EXPECT_EQ(outOfRange.FillColor(), CVNRawDataType::Undef.FillColor());
    EXPECT_FALSE(CanConvertDataType(outOfRange, CVNRawDataType::Real));
    EXPECT_FALSE(CanConvertDataType(CVNRawDataType::Real, CVNRawDataType(200)));
}

TEST(RawDataType, ConversionMatrixIsExactlyTheListedPairs) {
    using T = CVNRawDataType;
    // The pairs are {from, to} type codes. The loops below go through all 256 combinations, so a
    // pair missing here is expected to be refused. That includes a type paired with itself, such
    // as {3, 3}.
    const std::set<std::pair<int, int>> convertible = {
        {1, 2}, {1, 3},                          // Bool
        {2, 1}, {2, 3}, {2, 4},                  // Int
        {3, 1}, {3, 2}, {3, 4}, {3, 5}, {3, 6},  // Real
        {4, 1}, {4, 2}, {4, 3},                  // Time
        {5, 3}, {5, 6}, {5, 7}, {5, 8}, {5, 9},  // Vector
        {6, 3}, {6, 5}, {6, 7},                  // Quat
        {7, 5}, {7, 6},                          // Matrix
        {8, 2}, {8, 5}, {8, 9},                  // Pair
        {9, 2}, {9, 4}, {9, 5}, {9, 8},          // Complex
    };
    for (int from = 0; from < 16; ++from) {
        for (int to = 0; to < 16; ++to) {
            EXPECT_EQ(CanConvertDataType(T(from), T(to)), convertible.count({from, to}) == 1)
                << "from " << from << " to " << to;
        }
    }
    // The asymmetric cases that matter to the Data View.
    EXPECT_TRUE(CanConvertDataType(T::Time, T::Bool));
    EXPECT_FALSE(CanConvertDataType(T::Bool, T::Time));
    EXPECT_FALSE(CanConvertDataType(T::Object, T::Real));
}

TEST(CompoundIndex, EncodesAndDecodes) {
    // The top 4 bits hold the object's bit length L, the next L bits the object, and the remaining
    // 28 - L bits the face. For face 7 on object 200, L is 8 and 200 is 0xC8, giving 0x8, then
    // 0xC8, then 7 in 20 bits: 0x8C800007. Object 0 has length 0 and leaves the face all 28 bits.
    struct Case {
        int face;
        int object;
        unsigned encoded;
        int decodedFace;
        int decodedObject;
    };
    const Case cases[] = {
        {5, 0, 5u, 5, 0},
        {5, 1, 0x18000005u, 5, 1},
        {7, 200, 0x8C800007u, 7, 200},
        {0x12345, 20000, 0, 0x345, 20000},        // face cut to its low 13 bits
        {3, 32768, 0x10000003u, 3, 0},            // object taken modulo 32768, length 1
        {0x1FFF, 32767, 0xFFFFFFFFu, -1, -1},     // collides with "no face on no object"
        {-1, 3, 0xFFFFFFFFu, -1, -1},
        {4, -1, 0xFFFFFFFFu, -1, -1},
        {0x7FFFFFFF, 0, 0x0FFFFFFFu, 0x0FFFFFFF, 0},
    };
    for (const Case& c : cases) {
        const int encoded = CompoundIndexFromFaceObjectIndex(c.face, c.object);
        // A zero in `encoded` marks a row whose packed value is not compared; such a row is
        // checked through decoding alone.
        if (c.encoded != 0) {
            EXPECT_EQ(static_cast<unsigned>(encoded), c.encoded) << c.face << "/" << c.object;
        }
        int face = 0;
        int object = 0;
        FaceObjectIndexFromCompoundIndex(encoded, face, object);
        EXPECT_EQ(face, c.decodedFace) << c.face << "/" << c.object;
        EXPECT_EQ(object, c.decodedObject) << c.face << "/" << c.object;
        // The single-value decoders must agree with the combined one, including the -1 answers for
        // the all-ones value.
        EXPECT_EQ(FaceIndexFromCompoundIndex(encoded), c.decodedFace);
        EXPECT_EQ(ObjectIndexFromCompoundIndex(encoded), c.decodedObject);
    }
}

TEST(CompoundIndex, FaceRoomShrinksWithObjectLength) {
    // Every object length leaves 28 - L face bits: the largest face that fits
    // round-trips, one bit more is lost.
    for (int length = 1; length <= 15; ++length) {
        // This is the smallest object that needs exactly `length` bits. For length 15 it is 16384,
        // and the face keeps 13 bits, so maxFace is 0x1FFF.
        const int object = 1 << (length - 1);
        const int maxFace = static_cast<int>(0x0FFFFFFFu >> length);
        EXPECT_EQ(FaceIndexFromCompoundIndex(CompoundIndexFromFaceObjectIndex(maxFace, object)), maxFace);
        EXPECT_EQ(ObjectIndexFromCompoundIndex(CompoundIndexFromFaceObjectIndex(maxFace, object)), object);
        // maxFace + 1 has a single bit set, just above the room for the face. Cutting it off
        // leaves 0, for example 0x2000 at length 15.
        EXPECT_EQ(FaceIndexFromCompoundIndex(CompoundIndexFromFaceObjectIndex(maxFace + 1, object)), 0);
    }
}
