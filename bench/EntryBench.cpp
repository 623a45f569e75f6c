// SPDX-License-Identifier: MIT
// The cost the entry layer adds to a GL call: an exported forwarder reaching a
// do-nothing table entry, against calling that entry directly, and the
// uninstalled case (the forwarder alone).
#include <benchmark/benchmark.h>

#include "host/GlEntry.h"

namespace {

int g_sink = 0;

void NoOpTranslate(GLfixed x, GLfixed, GLfixed) { g_sink += x; }

AEEGenericFn g_table[kGLTableSize];
IGL g_gl{g_table};

void Install() {
    g_table[TableIndex(GlEntry::glTranslatex)] = reinterpret_cast<AEEGenericFn>(&NoOpTranslate);
    zv::InstallGL(&g_gl);
}

void BM_ForwardedCall(benchmark::State& state) {
    Install();
    GLfixed x = 0;
    for (auto _ : state) glTranslatex(++x, 0, 0);
    zv::InstallGL(nullptr);
    benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_ForwardedCall);

void BM_DirectTableCall(benchmark::State& state) {
    Install();
    auto* volatile entry = reinterpret_cast<void (*)(GLfixed, GLfixed, GLfixed)>(
        g_table[TableIndex(GlEntry::glTranslatex)]);
    GLfixed x = 0;
    for (auto _ : state) entry(++x, 0, 0);
    zv::InstallGL(nullptr);
    benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_DirectTableCall);

void BM_UninstalledCall(benchmark::State& state) {
    zv::InstallGL(nullptr);
    GLfixed x = 0;
    for (auto _ : state) glTranslatex(++x, 0, 0);
}
BENCHMARK(BM_UninstalledCall);

}  // namespace

BENCHMARK_MAIN();
