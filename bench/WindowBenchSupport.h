#pragma once
// The window benchmarks need a QApplication before any widget exists, and run
// without a display unless the caller chose a platform.
#include <benchmark/benchmark.h>

#include <QApplication>

namespace tolvarin::bench {

inline int RunWindowBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tolvarin::bench
