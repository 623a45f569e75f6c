// SPDX-License-Identifier: MIT
// zv_bench_fxmath: times fxmath's hot operations beside Debian's libfixmath doing
// the same job, over arrays of varied inputs (fixed seed) so nothing folds away,
// then prints ns per operation and the ratio ours / libfixmath. libfixmath rounds
// and checks overflow, and its square root has 16 fractional bits; ours truncate,
// wrap and keep 8, which is what the game asks for.
#include <benchmark/benchmark.h>
#include <libfixmath/fix16.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fxmath/Matrix.h"
#include "fxmath/SineTable.h"

namespace {

// Each operation is timed by two benchmark functions, one for fxmath and one for libfixmath, which
// build their inputs from the same generator and seeds before the timed loop starts, so both sides
// work on identical operands. CountOps then turns the iteration count into a time per operation.
// PairReporter picks that time up under the benchmark's name while the library runs, and main asks
// it for the paired table once every run is over. A pair is matched purely by its name, so the
// names registered in main and the list given to Summary must agree.
constexpr int kCount = 4096;  // inputs per pass; all arrays fit in L1/L2
constexpr Fixed kOne = kFixedOne;

// Raw values spread over magnitudes: a random word shifted right by 8..30 bits,
// random sign, so small and large operands are both common (|x| < 256.0).
std::vector<Fixed> Values(uint32_t seed, bool positive, bool nonzero) {
    std::mt19937 engine(seed);
    std::vector<Fixed> v(kCount);
    for (Fixed& x : v) {
        do {
            // A shift of 8 leaves at most 24 bits, raw 16777215 or just under 256.0, while a shift
            // of 30 leaves only 0 to 3, so zeros do turn up and the nonzero flag has to redraw
            // them.
            const uint32_t magnitude = static_cast<uint32_t>(engine()) >> (8 + engine() % 23);
            x = (!positive && (engine() & 1)) ? -static_cast<Fixed>(magnitude)
                                              : static_cast<Fixed>(magnitude);
        } while (nonzero && x == 0);
    }
    return v;
}

std::vector<Vector3> Vectors(uint32_t seed) {
    // Consecutive seeds give the three components unrelated streams; Vectors(6) uses seeds 6, 7
    // and 8.
    const std::vector<Fixed> a = Values(seed, false, false);
    const std::vector<Fixed> b = Values(seed + 1, false, false);
    const std::vector<Fixed> c = Values(seed + 2, false, false);
    std::vector<Vector3> v(kCount);
    // Below 64.0 a component, so the squared length stays in range for both.
    for (int i = 0; i < kCount; ++i) v[i] = Vector3(a[i] / 4, b[i] / 4, c[i] / 4);
    return v;
}

const SineTable& Table() {
    // Built on the first call only. Callers reach it while preparing their inputs, so the cost of
    // Fill stays out of the timed loops.
    static SineTable table = [] {
        SineTable t;
        t.Fill();
        return t;
    }();
    return table;
}

// Unit axes and angles in degrees (-180..180), as the car's steering uses them.
struct AxisAngle {
    Fixed degrees;
    Fixed x, y, z;
};

std::vector<AxisAngle> AxisAngles() {
    std::mt19937 engine(77);
    std::vector<AxisAngle> v(kCount);
    for (AxisAngle& a : v) {
        // Each component is a raw value from -65536 to 65535, that is -1.0 up to just under 1.0.
        Vector3 axis(static_cast<Fixed>(engine() % 131072) - kOne,
                     static_cast<Fixed>(engine() % 131072) - kOne,
                     static_cast<Fixed>(engine() % 131072) - kOne);
        axis.Normalize();
        // A zero axis has no direction to rotate about, so the z axis stands in for it.
        if (axis == Vector3()) axis = Vector3(0, 0, kOne);
        // The remainder is below 360.0, so taking off 180.0 gives -180.0 up to just under 180.0.
        a = {static_cast<Fixed>(engine() % (360u << 16)) - (180 << 16), axis.x, axis.y, axis.z};
    }
    return v;
}

// Path-frame-like matrices: a rotation, a translation up to +-1000.0, bottom row 0 0 0 1.
std::vector<Matrix4> Frames() {
    const std::vector<AxisAngle> rotations = AxisAngles();
    std::mt19937 engine(91);
    std::vector<Matrix4> v(kCount);
    for (int i = 0; i < kCount; ++i) {
        Matrix3 r;
        const AxisAngle& a = rotations[i];
        Table().AxisRotation(r, a.degrees, a.x, a.y, a.z);
        const Fixed t[3] = {static_cast<Fixed>(engine() % (2000u << 16)) - (1000 << 16),
                            static_cast<Fixed>(engine() % (2000u << 16)) - (1000 << 16),
                            static_cast<Fixed>(engine() % (2000u << 16)) - (1000 << 16)};
        // The arguments run row by row, with a translation component closing each of the first
        // three rows.
        v[i].Set(r.At(0, 0), r.At(0, 1), r.At(0, 2), t[0], r.At(1, 0), r.At(1, 1), r.At(1, 2),
                 t[1], r.At(2, 0), r.At(2, 1), r.At(2, 2), t[2], 0, 0, 0, kOne);
    }
    return v;
}

void CountOps(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kCount);
    // The rate flag divides the operation count by the time taken and the invert flag flips the
    // result, leaving seconds per operation. For example, 1000 iterations of 4096 operations in
    // 0.004096 s give 1e9 per second, hence 1e-9 s; ReportRuns scales that to 1 ns.
    state.counters["ns_per_op"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- MulFx ----

void MulOurs(benchmark::State& state) {
    const std::vector<Fixed> a = Values(1, false, false), b = Values(2, false, false);
    for (auto _ : state) {
        uint32_t acc = 0;
        // Folding each result into acc with XOR makes every product needed, and on an unsigned
        // word it cannot overflow. The same cheap fold is used on the libfixmath side, so it
        // weighs equally on both.
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(MulFx(a[i], b[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

void MulFixmath(benchmark::State& state) {
    const std::vector<Fixed> a = Values(1, false, false), b = Values(2, false, false);
    for (auto _ : state) {
        uint32_t acc = 0;
        // The raw values go in unconverted, because both libraries keep 16 fractional bits in a
        // 32-bit integer.
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(fix16_mul(a[i], b[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

// ---- DivFx ----

void DivOurs(benchmark::State& state) {
    // The divisors are drawn with the nonzero flag set, so neither library is ever timed on a
    // division by zero.
    const std::vector<Fixed> a = Values(3, false, false), b = Values(4, false, true);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(DivFx(a[i], b[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

void DivFixmath(benchmark::State& state) {
    const std::vector<Fixed> a = Values(3, false, false), b = Values(4, false, true);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(fix16_div(a[i], b[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

// ---- square root ----

void SqrtOurs(benchmark::State& state) {
    // The positive flag keeps negative inputs away from the square root; zero can still occur.
    const std::vector<Fixed> a = Values(5, true, false);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(xxgluSqrtFx(a[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

void SqrtFixmath(benchmark::State& state) {
    const std::vector<Fixed> a = Values(5, true, false);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (int i = 0; i < kCount; ++i) acc ^= static_cast<uint32_t>(fix16_sqrt(a[i]));
        benchmark::DoNotOptimize(acc);
    }
    CountOps(state);
}

// ---- normalise ----

void NormalizeOurs(benchmark::State& state) {
    const std::vector<Vector3> input = Vectors(6);
    std::vector<Vector3> v(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Normalize works in place, so every pass starts again from the untouched input;
            // otherwise later passes would time vectors that are already normalised.
            // NormalizeFixmath makes the same copy.
            v[i] = input[i];
            v[i].Normalize();
        }
        benchmark::DoNotOptimize(v.data());
        // Makes the compiler treat the stored vectors as read, so the writes of one pass cannot be
        // dropped because the next overwrites them.
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

void NormalizeFixmath(benchmark::State& state) {
    const std::vector<Vector3> input = Vectors(6);
    std::vector<Vector3> v(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Vector3 w = input[i];
            const fix16_t len = fix16_sqrt(
                fix16_add(fix16_add(fix16_mul(w.x, w.x), fix16_mul(w.y, w.y)),
                          fix16_mul(w.z, w.z)));
            // Short vectors can reach a length of zero: a component of raw 100 squares to 10000 /
            // 65536, which rounds to 0. Such a vector is stored unchanged instead of being divided
            // by zero.
            if (len != 0) {
                w.x = fix16_div(w.x, len);
                w.y = fix16_div(w.y, len);
                w.z = fix16_div(w.z, len);
            }
            v[i] = w;
        }
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

// ---- Matrix4::Invert ----

void InvertOurs(benchmark::State& state) {
    const std::vector<Matrix4> input = Frames();
    std::vector<Matrix4> m(kCount);
    for (auto _ : state) {
        uint32_t refused = 0;
        for (int i = 0; i < kCount; ++i) {
            m[i] = input[i];
            // Counting refusals keeps Invert's return value in use, so its singularity test cannot
            // be optimised away.
            refused += m[i].Invert() ? 0 : 1;
        }
        benchmark::DoNotOptimize(refused);
        benchmark::DoNotOptimize(m.data());
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

// The same cofactor inverse written with libfixmath's operations.
struct Fix3 {
    fix16_t a[3][3];  // [row][col]
    // Expands down the first column: c0, c1 and c2 are the 2x2 minors left by removing rows 0, 1
    // and 2, and their signs alternate +, -, +.
    fix16_t Determinant() const {
        const fix16_t c0 = fix16_sub(fix16_mul(a[1][1], a[2][2]), fix16_mul(a[2][1], a[1][2]));
        const fix16_t c1 = fix16_sub(fix16_mul(a[0][1], a[2][2]), fix16_mul(a[2][1], a[0][2]));
        const fix16_t c2 = fix16_sub(fix16_mul(a[0][1], a[1][2]), fix16_mul(a[1][1], a[0][2]));
        return fix16_add(fix16_sub(fix16_mul(a[0][0], c0), fix16_mul(a[1][0], c1)),
                         fix16_mul(a[2][0], c2));
    }
};

// Copies the 3x3 matrix left when one row and one column are removed. The source is column-major,
// so element (i, j) is m[4 * j + i], while i3 and j3 advance only past kept elements. With row 0
// and column 0 removed, m[5] lands in a[0][0] and m[9] in a[0][1]. Both row and col must lie in 0
// to 3, or a fourth row or column would overrun the result.
Fix3 FixMinor(const fix16_t m[16], int row, int col) {
    Fix3 r;
    for (int j = 0, j3 = 0; j < 4; ++j) {
        if (j == col) continue;
        for (int i = 0, i3 = 0; i < 4; ++i) {
            if (i == row) continue;
            r.a[i3++][j3] = m[4 * j + i];
        }
        ++j3;
    }
    return r;
}

bool FixInvert(fix16_t m[16]) {
    fix16_t det = 0;
    for (int i = 0; i < 4; ++i) {
        // The first four elements are column 0, so this expands the 4x4 determinant down that
        // column, subtracting the odd rows.
        const fix16_t term = fix16_mul(m[i], FixMinor(m, i, 0).Determinant());
        det = (i & 1) ? fix16_sub(det, term) : fix16_add(det, term);
    }
    // A determinant within 32 raw units of zero, about 0.0005, counts as singular; m has not been
    // written yet and keeps its value.
    if (det > -33 && det < 33) return false;
    // The result needs its own buffer, since every cofactor still reads the original m.
    fix16_t inverse[16];
    for (int s = 0; s < 4; ++s) {
        for (int p = 0; p < 4; ++p) {
            fix16_t cofactor = FixMinor(m, s, p).Determinant();
            if ((s + p) & 1) cofactor = -cofactor;
            // The cofactor of row s, column p is stored at row p, column s, which is the transpose
            // the inverse calls for. For s = 0 and p = 1, the negated minor goes to inverse[1],
            // row 1 of column 0.
            inverse[4 * s + p] = fix16_div(cofactor, det);
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = inverse[i];
    return true;
}

void InvertFixmath(benchmark::State& state) {
    const std::vector<Matrix4> input = Frames();
    std::vector<Matrix4> m(kCount);
    for (auto _ : state) {
        uint32_t refused = 0;
        for (int i = 0; i < kCount; ++i) {
            m[i] = input[i];
            // FixInvert works directly on the matrix's own 16 elements, so its column-major
            // indexing has to match how Matrix4 stores them.
            refused += FixInvert(m[i].m) ? 0 : 1;
        }
        benchmark::DoNotOptimize(refused);
        benchmark::DoNotOptimize(m.data());
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

// ---- AxisRotation ----

void RotationOurs(benchmark::State& state) {
    const std::vector<AxisAngle> input = AxisAngles();
    // Fetched before the loop, so that neither filling the table nor the check for its first use
    // is timed.
    const SineTable& table = Table();
    std::vector<Matrix3> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const AxisAngle& a = input[i];
            table.AxisRotation(out[i], a.degrees, a.x, a.y, a.z);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

// Builds the axis-angle matrix from t = 1 - cos, computing the shared products once; the axis must
// have unit length. For 90 degrees about z, s = 1, k = 0 and t = 1, so the rows come out close to
// (0, -1, 0), (1, 0, 0) and (0, 0, 1).
void FixRotation(Matrix3& out, fix16_t degrees, fix16_t x, fix16_t y, fix16_t z) {
    const fix16_t r = fix16_deg_to_rad(degrees);
    const fix16_t s = fix16_sin(r), k = fix16_cos(r), t = fix16_sub(fix16_one, k);
    const fix16_t txy = fix16_mul(t, fix16_mul(x, y)), txz = fix16_mul(t, fix16_mul(x, z));
    const fix16_t tyz = fix16_mul(t, fix16_mul(y, z));
    const fix16_t xs = fix16_mul(x, s), ys = fix16_mul(y, s), zs = fix16_mul(z, s);
    out.Set(fix16_add(k, fix16_mul(t, fix16_mul(x, x))), fix16_sub(txy, zs), fix16_add(txz, ys),
            fix16_add(txy, zs), fix16_add(k, fix16_mul(t, fix16_mul(y, y))), fix16_sub(tyz, xs),
            fix16_sub(txz, ys), fix16_add(tyz, xs), fix16_add(k, fix16_mul(t, fix16_mul(z, z))));
}

void RotationFixmath(benchmark::State& state) {
    const std::vector<AxisAngle> input = AxisAngles();
    std::vector<Matrix3> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const AxisAngle& a = input[i];
            // The conversion from degrees to radians is part of the timed work, as AxisRotation
            // takes degrees too.
            FixRotation(out[i], a.degrees, a.x, a.y, a.z);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountOps(state);
}

// Keeps each run's ns/op and prints the pairs side by side at the end.
class PairReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so a saved run reads cleanly.
    PairReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints the usual console table; the loop below only collects
        // figures from the same runs.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // With repetitions the library also reports figures such as the mean and the standard
            // deviation, which must not replace a time.
            if (aggregate && run.aggregate_name != "median") continue;
            const auto it = run.counters.find("ns_per_op");
            if (it == run.counters.end()) continue;
            // The bare function name, such as MulFx/ours, carries no repetition or aggregate
            // suffix, so the plain runs and their median share one key and the later one stays.
            std::string name = run.run_name.function_name;
            nsPerOp_[name] = it->second.value * 1e9;  // the median wins when repeated
        }
    }

    void Summary(const std::vector<std::string>& order) const {
        std::printf("\n%-20s %12s %12s %14s\n", "operation", "ours ns/op", "libfixmath",
                    "ours/libfixmath");
        bool allMet = true;
        for (const std::string& op : order) {
            const auto ours = nsPerOp_.find(op + "/ours");
            const auto theirs = nsPerOp_.find(op + "/libfixmath");
            // A pair needs both halves; one left out, for instance by a benchmark filter, gets no
            // row and does not affect the goal.
            if (ours == nsPerOp_.end() || theirs == nsPerOp_.end()) continue;
            const double ratio = ours->second / theirs->second;
            // With ours at 2.00 ns and libfixmath at 5.00 ns the ratio is 0.40 and the goal holds;
            // at 3.00 ns it is 0.60, which marks the row and fails the overall line.
            allMet = allMet && ratio <= 0.5;
            std::printf("%-20s %12.2f %12.2f %13.2fx%s\n", op.c_str(), ours->second,
                        theirs->second, ratio, ratio <= 0.5 ? "" : "  (goal 0.5x)");
        }
        std::printf("goal ours <= 0.5x libfixmath: %s\n", allMet ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> nsPerOp_;
};

}  // namespace

int main(int argc, char** argv) {
    // Fixes the row order of the table, as the reporter's map would sort by name. An operation
    // added to pairs needs its name here as well, or it runs without appearing in the summary.
    const std::vector<std::string> order = {"MulFx", "DivFx", "xxgluSqrtFx", "Normalize",
                                            "Invert", "AxisRotation"};
    const struct {
        const char* name;
        void (*ours)(benchmark::State&);
        void (*theirs)(benchmark::State&);
    } pairs[] = {
        {"MulFx", MulOurs, MulFixmath},
        {"DivFx", DivOurs, DivFixmath},
        {"xxgluSqrtFx", SqrtOurs, SqrtFixmath},
        {"Normalize", NormalizeOurs, NormalizeFixmath},
        {"Invert", InvertOurs, InvertFixmath},
        {"AxisRotation", RotationOurs, RotationFixmath},
    };
    for (const auto& p : pairs) {
        // The library keeps its own copy of the name, so the temporary string may end with this
        // statement.
        benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours);
        benchmark::RegisterBenchmark((std::string(p.name) + "/libfixmath").c_str(), p.theirs);
    }
    // Takes the library's own flags out of argv, so whatever the next check still finds there is a
    // mistyped or unknown argument.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, because ReportRuns fills the stored times as the benchmarks finish. A
    // missed goal is only printed; the exit code stays 0.
    reporter.Summary(order);
    benchmark::Shutdown();
    return 0;
}
