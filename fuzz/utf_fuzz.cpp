// Fuzz target for zelsConvertUTF_8u16u and zelsConvertUTF_16u8u, both byte
// orders. The input builds a text of well-formed sequences of every length
// (1 to 6 bytes, surrogates, over-long forms), stray and cut sequences and
// raw bytes, or UTF-16 with lone and paired surrogates, then converts it in
// a series of calls whose rooms it chooses, each call resuming where the
// last one stopped. Every call must match the scalar reference step
// (consumed, written, units) and a model written from the conversion rules
// below; the output past what a call reports written must still hold 0xCD,
// and the pieces together must equal one conversion with ample room.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "strings/utf.h"

using zelfuzz::Choices;
using zelfuzz::Region;

namespace {

const int32_t kMax[6] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
const uint8_t kMask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const uint8_t kMarker[6] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

int klass(uint32_t v) {
    int k = 0;
    while (k < 5 && v > uint32_t(kMax[k])) ++k;
    return k;
}

uint16_t swap16(uint16_t u) { return uint16_t(u << 8 | u >> 8); }

// UTF-8 to UTF-16 by the rules, with the room in units.
zel::UtfProgress model8to16(const uint8_t* s, int32_t n, std::vector<uint16_t>* out, int32_t room, bool sw) {
    int32_t i = 0, w = 0;
    while (i < n && room > 0) {
        const uint8_t b = s[i];
        uint32_t v = b;
        int len = 1;
        if (b >= 0x80) {
            int k = 0;
            while (k < 6 && (b & (0x40 >> k))) ++k;
            bool ok = k >= 1 && k <= 5 && n - i - 1 >= k;
            if (ok) {
                uint32_t x = uint32_t(b & kMask[k]) << (6 * k);
                for (int j = 1; j <= k && ok; ++j) {
                    const uint8_t cb = s[i + j];
                    if ((cb & 0xC0) != 0x80) ok = false;
                    else x |= uint32_t(cb & 0x3F) << (6 * (k - j));
                }
                if (ok && klass(x) != k) ok = false;
                if (ok) v = x, len = k + 1;
            }
        }
        if (v <= 0xFFFF) {
            out->push_back(sw ? swap16(uint16_t(v)) : uint16_t(v));
            room -= 1, w += 1;
        } else {
            if (room < 2) break;
            const uint32_t t = v - 0x10000;
            const uint16_t hi = uint16_t(0xD800 | ((t >> 10) & 0x3FF)), lo = uint16_t(0xDC00 | (v & 0x3FF));
            out->push_back(sw ? swap16(hi) : hi);
            out->push_back(sw ? swap16(lo) : lo);
            room -= 2, w += 2;
        }
        i += len;
    }
    return {i, w};
}

zel::UtfProgress model16to8(const uint16_t* s, int32_t n, std::string* out, int32_t room, bool sw) {
    int32_t i = 0, w = 0;
    while (i < n && room > 0) {
        const uint16_t u = sw ? swap16(s[i]) : s[i];
        uint32_t v = u;
        int units = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint16_t x = sw ? swap16(s[i + 1]) : s[i + 1];
            if (x >= 0xDC00 && x <= 0xDFFF) v = ((uint32_t(u & 0x3FF) << 10) | (x & 0x3FF)) + 0x10000, units = 2;
        }
        const int k = klass(v);
        if (room < k + 1) break;
        out->push_back(char(kMarker[k] | (v >> (6 * k))));
        for (int j = 1; j <= k; ++j) out->push_back(char(0x80 | ((v >> (6 * (k - j))) & 0x3F)));
        room -= k + 1, w += k + 1, i += units;
    }
    return {i, w};
}

// Encodes v in the k + 1 byte form (also over-long and out-of-range forms).
void put(std::string* s, uint32_t v, int k) {
    if (k == 0) {
        s->push_back(char(v & 0x7F));
        return;
    }
    s->push_back(char(kMarker[k] | ((v >> (6 * k)) & kMask[k])));
    for (int j = 1; j <= k; ++j) s->push_back(char(0x80 | ((v >> (6 * (k - j))) & 0x3F)));
}

std::string utf8Text(Choices& c, int32_t pieces) {
    std::string s;
    for (int32_t p = 0; p < pieces && c.left(); ++p) {
        const uint8_t kind = c.byte();
        const uint32_t v = c.u32();
        switch (kind % 8) {
        case 0: s.push_back(char(v & 0x7F)); break;                  // ASCII
        case 1: put(&s, v % 0x780 + 0x80, 1); break;                 // two bytes
        case 2: put(&s, v % 0xF800 + 0x800, 2); break;               // three bytes, surrogates included
        case 3: put(&s, 0xD800 + v % 0x800, 2); break;               // surrogate values
        case 4: put(&s, v % 0x1F0000 + 0x10000, 3); break;           // four bytes, beyond 0x10FFFF too
        case 5: put(&s, v % 0x7FFFFFFF, 4 + (kind >> 3) % 2); break; // five and six bytes
        case 6: put(&s, v % 0x800, 1 + (kind >> 3) % 3); break;      // over-long or cut below
        default: s.push_back(char(v)); break;                        // any byte
        }
        if ((kind & 0xF0) == 0xF0 && !s.empty()) s.pop_back(); // a cut sequence
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices c(data, size);
    zelfuzz::KernelChoice kernels(c);
    const uint8_t op = c.byte();
    const bool to16 = op & 1, sw = op & 2;
    const uint8_t broken = c.byte();
    const int32_t pieces = c.length(3000);
    std::string bytes;
    std::vector<uint16_t> units;
    if (to16) {
        bytes = utf8Text(c, pieces);
    } else {
        for (int32_t p = 0; p < pieces && c.left(); ++p) {
            const uint8_t kind = c.byte();
            uint16_t u = uint16_t(c.u16());
            if (kind % 4 == 0) u = uint16_t(0xD800 + u % 0x800); // surrogates of both halves
            else if (kind % 4 == 1) u &= 0x7F;
            units.push_back(sw && (kind & 0x80) ? swap16(u) : u);
        }
    }
    const int32_t total = to16 ? int32_t(bytes.size()) : int32_t(units.size());

    if (broken < 16) {
        // A null pointer: nothing is read or written.
        Region src(to16 ? bytes : std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2), c, 62);
        Region dst(64, c, 62);
        int32_t sl = total, dl = 16;
        const void* sp = src.data();
        void* dp = dst.data();
        int32_t* slp = &sl;
        int32_t* dlp = &dl;
        switch (broken % 4) {
        case 0: sp = nullptr; break;
        case 1: slp = nullptr; break;
        case 2: dp = nullptr; break;
        default: dlp = nullptr;
        }
        const ZelResult st = to16 ? zelsConvertUTF_8u16u(static_cast<const uint8_t*>(sp), slp, static_cast<uint16_t*>(dp), dlp, sw)
                                  : zelsConvertUTF_16u8u(static_cast<const uint16_t*>(sp), slp, static_cast<uint8_t*>(dp), dlp, sw);
        ZF_CHECK(st == zelErrNullPtr, "null argument %d: status %d", broken % 4, st);
        ZF_CHECK(sl == total && dl == 16 && dst.firstChanged(0, dst.size()) < 0, "null argument %d: memory written",
                 broken % 4);
        return 0;
    }

    // The whole conversion with ample room, by the model and by the reference.
    std::vector<uint16_t> whole16;
    std::string whole8;
    const int32_t ample = total * 2 + 8;
    if (to16) {
        const zel::UtfProgress m = model8to16(reinterpret_cast<const uint8_t*>(bytes.data()), total, &whole16, ample, sw);
        ZF_CHECK(m.consumed == total, "model stopped at %d of %d", m.consumed, total);
    } else {
        const zel::UtfProgress m = model16to8(units.data(), total, &whole8, total * 4 + 8, sw);
        ZF_CHECK(m.consumed == total, "model stopped at %d of %d", m.consumed, total);
    }

    // Now in pieces: each call gets the rest of the input and a room the
    // input chooses.
    std::vector<uint16_t> got16;
    std::string got8;
    int32_t at = 0;
    int calls = 0;
    while (at < total) {
        ZF_CHECK(++calls < 100000, "no progress at %d of %d", at, total);
        int32_t room = int32_t(c.byte() % 12);
        if (room >= 9) room = int32_t(c.u16() % 2000);
        if (!c.left()) room = ample; // the input is used up: finish in one call
        const int32_t rest = total - at;
        int32_t sl = rest, dl = room;
        ZelResult st;
        zel::UtfProgress ref, mod;
        if (to16) {
            Region src(bytes.substr(size_t(at)), c);
            Region dst(size_t(room) * 2 + 16, c, 62);
            auto* d = reinterpret_cast<uint16_t*>(dst.data());
            st = zelsConvertUTF_8u16u(src.data(), &sl, d, &dl, sw);
            std::vector<uint16_t> want, refOut(size_t(room) + 1);
            mod = model8to16(src.data(), rest, &want, room, sw);
            ref = zel::scalar::utf8To16(src.data(), rest, refOut.data(), room, sw);
            ZF_CHECK(ref.consumed == mod.consumed && ref.written == mod.written &&
                         (want.empty() || std::memcmp(refOut.data(), want.data(), want.size() * 2) == 0),
                     "scalar reference (%d, %d) disagrees with the model (%d, %d)", ref.consumed, ref.written,
                     mod.consumed, mod.written);
            ZF_CHECK(st == zelOk && sl == mod.consumed && dl == mod.written,
                     "zelsConvertUTF_8u16u (%d bytes, room %d, swap %d): status %d, (%d, %d), expected (%d, %d)", rest,
                     room, sw, st, sl, dl, mod.consumed, mod.written);
            ZF_CHECK(want.empty() || std::memcmp(d, want.data(), want.size() * 2) == 0, "zelsConvertUTF_8u16u: wrong units (input %s)",
                     zelfuzz::hex(src.data(), size_t(rest)).c_str());
            ZF_CHECK(dst.firstChanged(size_t(dl) * 2, dst.size()) < 0, "zelsConvertUTF_8u16u wrote past %d units", dl);
            ZF_CHECK(src.holds(bytes.substr(size_t(at))), "zelsConvertUTF_8u16u changed its input");
            got16.insert(got16.end(), d, d + dl);
        } else {
            Region src(std::string(reinterpret_cast<const char*>(units.data() + at), size_t(rest) * 2), c, 62);
            Region dst(size_t(room) + 16, c);
            const auto* s = reinterpret_cast<const uint16_t*>(src.data());
            st = zelsConvertUTF_16u8u(s, &sl, dst.data(), &dl, sw);
            std::string want, refOut(size_t(room) + 1, '\0');
            mod = model16to8(s, rest, &want, room, sw);
            ref = zel::scalar::utf16To8(s, rest, reinterpret_cast<uint8_t*>(refOut.data()), room, sw);
            ZF_CHECK(ref.consumed == mod.consumed && ref.written == mod.written &&
                         refOut.compare(0, want.size(), want) == 0,
                     "scalar reference (%d, %d) disagrees with the model (%d, %d)", ref.consumed, ref.written,
                     mod.consumed, mod.written);
            ZF_CHECK(st == zelOk && sl == mod.consumed && dl == mod.written,
                     "zelsConvertUTF_16u8u (%d units, room %d, swap %d): status %d, (%d, %d), expected (%d, %d)", rest,
                     room, sw, st, sl, dl, mod.consumed, mod.written);
            ZF_CHECK(std::memcmp(dst.data(), want.data(), want.size()) == 0, "zelsConvertUTF_16u8u: wrong bytes");
            ZF_CHECK(dst.firstChanged(size_t(dl), dst.size()) < 0, "zelsConvertUTF_16u8u wrote past %d bytes", dl);
            got8.append(reinterpret_cast<const char*>(dst.data()), size_t(dl));
        }
        if (sl == 0) {
            // No progress: the room was 0 or the next character needs more.
            ZF_CHECK(room < 4, "no progress with room %d", room);
            if (!c.left()) break;
            continue;
        }
        at += sl;
    }
    if (at == total) {
        if (to16) ZF_CHECK(got16 == whole16, "the pieces differ from one whole conversion");
        else ZF_CHECK(got8 == whole8, "the pieces differ from one whole conversion");
    }
    return 0;
}
