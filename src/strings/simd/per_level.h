// The vocabulary's templates over a vector traits type V, compiled once per
// level: simd/levels.h includes this file inside each level's namespace and
// target region, so that an instantiation with V256 or V512 gets the
// instructions of its level. No include guard, for that reason.

// Lanes equal to one of N members (N from 1 to 9), each broadcast.
template <class V, int N>
struct AnyOf {
    typename V::T member[N];
    explicit AnyOf(const uint8_t* set) {
        for (int j = 0; j < N; ++j) member[j] = V::set1(set[j]);
    }
    ZEL_ALWAYS_INLINE typename V::Cmp operator()(typename V::T x) const {
        typename V::Cmp r = V::cmpeq(x, member[0]);
        for (int j = 1; j < N; ++j) r = V::or_(r, V::cmpeq(x, member[j]));
        return r;
    }
};

// Lanes whose byte is in the nibble tables (simd::NibbleTables). A shuffle
// gives zero for an index with its top bit set, so indexing the low table
// with x and the high one with x ^ 0x80 answers from exactly one table per
// lane; the shuffles work within 16-byte groups, so the tables are repeated
// in every group.
template <class V>
struct NibbleMatch {
    typename V::T low, high, bits, flip;
    explicit NibbleMatch(const NibbleTables& t)
        : low(V::row(t.low)), high(V::row(t.high)),
          bits(V::row(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128))),
          flip(V::set1(0x80)) {}
    ZEL_ALWAYS_INLINE typename V::Cmp operator()(typename V::T x) const {
        const typename V::T entry = V::orv(V::shuffle(low, x), V::shuffle(high, V::xor_(x, flip)));
        const typename V::T bit = V::shuffle(bits, V::highNibble(x));
        return V::cmpeq(V::andv(entry, bit), bit);
    }
};

// Four consecutive vectors at p (aligned ones unless Aligned is false)
// compared with v: the unit of the block loops, where a block without a
// hit costs one test.
template <class V, bool Aligned = true>
struct HitBlock {
    typename V::Cmp c[4];
    ZEL_ALWAYS_INLINE HitBlock(const uint8_t* p, typename V::T v) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            c[k] = V::cmpeq(Aligned ? V::loadAligned(p + k * V::W) : V::load(p + k * V::W), v);
    }
    ZEL_ALWAYS_INLINE bool none() const { return V::none(V::or_(V::or_(c[0], c[1]), V::or_(c[2], c[3]))); }
    // The offset of the first / last hit of a block that has one.
    ZEL_ALWAYS_INLINE int32_t first() const {
#pragma GCC unroll 4
        for (int k = 0; k < 3; ++k)
            if (const auto m = V::bits(c[k])) return k * V::W + lowBit(m);
        return 3 * V::W + lowBit(V::bits(c[3]));
    }
    ZEL_ALWAYS_INLINE int32_t last() const {
#pragma GCC unroll 4
        for (int k = 3; k > 0; --k)
            if (const auto m = V::bits(c[k])) return k * V::W + highBit(m);
        return highBit(V::bits(c[0]));
    }
};
