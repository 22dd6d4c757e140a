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
