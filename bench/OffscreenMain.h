#pragma once

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "ChildSample.h"

namespace orvane::bench {

// The main of a benchmark program whose views paint without a display: one offscreen QApplication for
// the whole run, then Google Benchmark's usual steps.
inline int runOffscreen(int argc, char** argv, const char* programName)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    QApplication app(qtArgc, qtArgv);
    return runBenchmarks(argc, argv);
}

} // namespace orvane::bench
