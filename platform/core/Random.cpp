// The uniform generator and the 15-bit linear congruential generator.
#include "platform/core/Random.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// xorshift64* state; never 0 (the generator would stay at 0).
uint64_t g_uniformState = 0x9E3779B97F4A7C15ull;
// Linear congruential state; 1 is the state before any seeding, as with rand().
uint32_t g_randState = 1;

// One step of splitmix64: spreads a small seed over all 64 bits.
uint64_t SplitMix64(uint64_t x) {
  // Any seed, 0 included, maps to a well-spread 64-bit value; the rare result 0 is replaced by the
  // caller.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Only the output is multiplied, never the state, and the xorshift steps keep a nonzero state
// nonzero.
uint64_t NextUniformBits() {
  uint64_t x = g_uniformState;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  g_uniformState = x;
  return x * 0x2545F4914F6CDD1Dull;
}

}  // namespace

double RandomInRange(double min, double max) {
  // The negated test also returns min when max is NaN.
  if (!(max > min)) return min;
  // The top 53 bits times 2^-53 give a multiple of 2^-53 in [0, 1), and each of these is exact in
  // a double.
  const double u = static_cast<double>(NextUniformBits() >> 11) * 0x1.0p-53;  // [0, 1)
  double value = min + u * (max - min);
  // Rounding of min + u*(max - min) can reach max for u close to 1.
  if (value >= max) value = std::nextafter(max, min);
  return value;
}

uint64_t RandomIndex(uint64_t count) {
  if (count < 2) return 0;
  // Counts above 2^53 are cut to 2^53, so no index at or beyond it is ever returned.
  if (count > kRandomIndexMax) count = kRandomIndexMax;
  // Accepts 2^53 - (2^53 mod count) of the 2^53 draws: at least half of them.
  const uint64_t limit = kRandomIndexMax - kRandomIndexMax % count;
  uint64_t x = 0;
  do {
    x = NextUniformBits() >> 11;
  } while (x >= limit);
  // For count 3, 2^53 mod 3 is 2, so only the two highest draws are drawn again and each result
  // stands for exactly (2^53 - 2) / 3 draws.
  return x % count;
}

void RandomSeedUniform(uint64_t seed) {
  uint64_t state = SplitMix64(seed);
  // The xorshift state must not be 0, so a seed that maps to 0 takes the initial state instead.
  g_uniformState = state != 0 ? state : 0x9E3779B97F4A7C15ull;
}

uint64_t RandomSeedUniformAtStartup() {
  uint64_t seed = 0;
  // The time is in whole seconds: two runs started in the same second share their uniform sequence
  // unless the variable sets the seed.
  if (!RandomSeedFromEnvironment(&seed)) seed = static_cast<uint64_t>(std::time(nullptr));
  RandomSeedUniform(seed);
  return seed;
}

int RandomRand() {
  // Unsigned arithmetic wraps modulo 2^32, as the generator needs; bits 16 to 30 form the output.
  g_randState = g_randState * 214013u + 2531011u;
  return static_cast<int>((g_randState >> 16) & 0x7FFFu);
}

namespace {

// x_{+j} = a^j x + c (a^(j-1) + ... + 1) mod 2^32, for j = 1..8.
constexpr uint32_t kRandA = 214013u, kRandC = 2531011u;
// a[j] and c[j] give the state j steps ahead as a[j] * x + c[j]; index 0 is the identity, and the
// table is built at compile time.
struct RandJumps {
  uint32_t a[9], c[9];
  constexpr RandJumps() : a{}, c{} {
    a[0] = 1u;
    c[0] = 0u;
    for (int j = 1; j <= 8; ++j) {
      a[j] = a[j - 1] * kRandA;
      c[j] = c[j - 1] * kRandA + kRandC;
    }
  }
};
constexpr RandJumps kJumps;

#if defined(__x86_64__) && defined(__GNUC__)
#define RANDOM_AVX2 1
// Eight values per step, each lane jumping eight steps at once.
__attribute__((target("avx2"))) int FillAvx2(int* out, int n, uint32_t* state) {
  // Lanes start at the states 1 to 8 steps past *state; after each store every lane jumps eight
  // steps, so lane i always holds step k + i + 1.
  const __m256i jump = _mm256_set1_epi32(static_cast<int>(kJumps.a[8]));
  const __m256i add = _mm256_set1_epi32(static_cast<int>(kJumps.c[8]));
  const __m256i mask = _mm256_set1_epi32(0x7FFF);
  const __m256i s = _mm256_set1_epi32(static_cast<int>(*state));
  __m256i x = _mm256_add_epi32(
      _mm256_mullo_epi32(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps.a + 1))),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kJumps.c + 1)));
  int k = 0;
  uint32_t last = *state;
  for (; k + 8 <= n; k += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_and_si256(_mm256_srli_epi32(x, 16), mask));
    // Lane 7 is the state of the last value stored, and it becomes the generator state for the
    // scalar loops after it.
    last = static_cast<uint32_t>(_mm256_extract_epi32(x, 7));
    x = _mm256_add_epi32(_mm256_mullo_epi32(x, jump), add);
  }
  *state = last;
  // The count written is a multiple of 8; the caller makes the rest.
  return k;
}

bool HaveAvx2() {
  // The CPU test runs once, and later calls read the kept answer.
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return have;
}
#endif

}  // namespace

void RandomRandFill(int* out, int n) {
  uint32_t x = g_randState;
  int k = 0;
#if defined(RANDOM_AVX2)
  // The vector path and the scalar paths make the same sequence, so the output does not depend on
  // whether AVX2 is there.
  if (n >= 8 && HaveAvx2()) k = FillAvx2(out, n, &x);
#endif
  // Four values wait on one product each instead of on each other.
  for (; k + 4 <= n; k += 4) {
    const uint32_t x1 = kJumps.a[1] * x + kJumps.c[1], x2 = kJumps.a[2] * x + kJumps.c[2];
    const uint32_t x3 = kJumps.a[3] * x + kJumps.c[3], x4 = kJumps.a[4] * x + kJumps.c[4];
    out[k] = static_cast<int>((x1 >> 16) & 0x7FFFu);
    out[k + 1] = static_cast<int>((x2 >> 16) & 0x7FFFu);
    out[k + 2] = static_cast<int>((x3 >> 16) & 0x7FFFu);
    out[k + 3] = static_cast<int>((x4 >> 16) & 0x7FFFu);
    x = x4;
  }
  // At most three values remain here, made one step at a time.
  for (; k < n; ++k) {
    x = x * kRandA + kRandC;
    out[k] = static_cast<int>((x >> 16) & 0x7FFFu);
  }
  g_randState = x;
}

void RandomSeedRand(uint32_t seed) { g_randState = seed; }

uint32_t RandomSeedRandAtStartup(uint32_t clockSeed) {
  uint64_t seed = 0;
  // A 64-bit seed from the environment is cut to its low 32 bits.
  const uint32_t used = RandomSeedFromEnvironment(&seed) ? static_cast<uint32_t>(seed) : clockSeed;
  RandomSeedRand(used);
  return used;
}

int RandomSeedFromEnvironment(uint64_t* seed) {
  const char* text = std::getenv(kRandomSeedVariable);
  if (text == nullptr || seed == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  // A minus sign negates modulo 2^64, so "-1" gives 2^64 - 1.
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  if (*p < '0' || *p > '9') return 0;
  uint64_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint64_t>(*p++ - '0');
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  // Any other trailing text, such as "12abc", rejects the whole value.
  if (*p != '\0') return 0;
  *seed = negative ? 0u - value : value;
  return 1;
}

RandomState RandomGetState() { return RandomState{g_uniformState, g_randState}; }

void RandomSetState(const RandomState& state) {
  g_uniformState = state.uniform;
  g_randState = state.rand;
}
