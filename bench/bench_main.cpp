// Speed of the reader, the window's list, Save and the settings file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "app/qt/Dialogs.h"
#include "app/qt/ListView.h"
#include "app/qt/uMain.h"
#include "bench/BenchModules.h"
#include "core/uHelper.h"
#include "platform/ProfileFile.h"
#include "tests/app/qt/FakeDialogs.h"

namespace {

void ReadInto(benchmark::State& state, const std::string& path, bool reuseList) {
  kestrove::TNameList reused;
  for (auto _ : state) {
    if (reuseList) {
      kestrove::ReadExportNames(path, reused, false);
      benchmark::DoNotOptimize(reused.Count());
    } else {
      kestrove::TNameList names;
      kestrove::ReadExportNames(path, names, false);
      benchmark::DoNotOptimize(names.Count());
    }
  }
  kestrove::ReadExportNames(path, reused, false);
  state.counters["names"] = static_cast<double>(reused.Count());
}

void BM_ReadExportNames_Million(benchmark::State& state) {
  ReadInto(state, kestrove::bench::MillionNameModule(), state.range(0) != 0);
}
BENCHMARK(BM_ReadExportNames_Million)
    ->ArgName("reused_list")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_ReadExportNames_LargestRuntimeDll(benchmark::State& state) {
  const std::string path = kestrove::bench::LargestRuntimeDll();
  if (path.empty()) {
    state.SkipWithError("no mingw-w64 runtime DLLs installed");
    return;
  }
  state.SetLabel(std::filesystem::path(path).filename().string());
  ReadInto(state, path, state.range(0) != 0);
}
BENCHMARK(BM_ReadExportNames_LargestRuntimeDll)
    ->ArgName("reused_list")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_CopyNamesIntoTheListModel(benchmark::State& state) {
  kestrove::TNameList names;
  kestrove::ReadExportNames(kestrove::bench::MillionNameModule(), names, false);
  TNameModel model;
  for (auto _ : state) {
    model.Assign(names);
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_CopyNamesIntoTheListModel)->Unit(benchmark::kMillisecond);

// The main window shown, its Open answered with the module of 1,048,576
// names; the system's dialogs come back when it goes.
struct MillionNameWindow {
  MillionNameWindow() {
    dialogs.openAnswer = QString::fromStdString(kestrove::bench::MillionNameModule());
    SetDialogs(&dialogs);
    window.show();
  }
  ~MillionNameWindow() { SetDialogs(nullptr); }
  MillionNameWindow(const MillionNameWindow&) = delete;
  MillionNameWindow& operator=(const MillionNameWindow&) = delete;

  FakeDialogs dialogs;
  TKestrove window;
};

// From the open dialog's answer to the list's first frame, through the
// window's own Open command; then the same frame scrolled to the end.
void BM_WindowOpenToFirstFrame(benchmark::State& state) {
  MillionNameWindow shown;
  TKestrove& window = shown.window;
  QApplication::processEvents();
  const bool atEnd = state.range(0) != 0;
  for (auto _ : state) {
    window.tbOpen->click();
    if (atEnd) window.ListView->scrollToBottom();
    QImage frame = window.ListView->viewport()->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
  }
  state.counters["rows"] = window.ListView->model()->rowCount();
  state.counters["errors"] = static_cast<double>(shown.dialogs.boxes.size());
}
BENCHMARK(BM_WindowOpenToFirstFrame)
    ->ArgName("scrolled_to_end")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Painting alone, at the start of the list and at its end.
void BM_WindowPaintFrame(benchmark::State& state) {
  MillionNameWindow shown;
  TKestrove& window = shown.window;
  window.tbOpen->click();
  if (state.range(0) != 0) window.ListView->scrollToBottom();
  for (auto _ : state) {
    QImage frame = window.ListView->viewport()->grab().toImage();
    benchmark::DoNotOptimize(frame.bits());
  }
}
BENCHMARK(BM_WindowPaintFrame)
    ->ArgName("scrolled_to_end")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Type-ahead on 1,048,576 names, per key: arg 0 the list's own search over
// the names, arg 1 the toolkit's search over the model's display strings,
// which the list used before. BM_TypeAheadPerKey types the whole name of row
// 987,654 ("Kestrove_ExportedName_0987654", 29 keys) from the first row;
// BM_TypeAheadWorstKey types a key no name starts with, so every row is
// looked at.
void TypeAhead(benchmark::State& state, const QString& typed, bool renamed = false) {
  MillionNameWindow shown;
  TKestrove& window = shown.window;
  window.tbOpen->click();
  auto* view = static_cast<TListView*>(window.ListView);
  // A row renamed in place, as a user may have done before typing.
  if (renamed) view->model()->setData(view->model()->index(5, 0), QStringLiteral("Renamed"));
  const bool toolkit = state.range(0) != 0;
  int row = -1;
  for (auto _ : state) {
    state.PauseTiming();
    QTest::qWait(QApplication::keyboardInputInterval() + 10);  // a new search
    view->setCurrentIndex(view->model()->index(0, 0));
    state.ResumeTiming();
    for (const QChar key : typed) {
      if (toolkit) {
        view->QTableView::keyboardSearch(QString(key));
      } else {
        view->keyboardSearch(QString(key));
      }
    }
    row = view->currentIndex().row();
  }
  state.counters["row"] = row;
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(typed.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SetDialogs(nullptr);
}

void BM_TypeAheadPerKey(benchmark::State& state) {
  TypeAhead(state, QStringLiteral("Kestrove_ExportedName_0987654"));
}
BENCHMARK(BM_TypeAheadPerKey)
    ->ArgName("toolkit_search")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_TypeAheadWorstKey(benchmark::State& state) { TypeAhead(state, QStringLiteral("z")); }
BENCHMARK(BM_TypeAheadWorstKey)
    ->ArgName("toolkit_search")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same with one row renamed in place: the renamed rows are met in step
// with the scan, not asked about row by row.
void BM_TypeAheadWorstKeyRenamed(benchmark::State& state) {
  TypeAhead(state, QStringLiteral("z"), true);
}
BENCHMARK(BM_TypeAheadWorstKeyRenamed)
    ->ArgName("toolkit_search")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_SaveMillionNames(benchmark::State& state) {
  kestrove::TNameList names;
  kestrove::ReadExportNames(kestrove::bench::MillionNameModule(), names, false);
  const QString out = QStringLiteral(KESTROVE_BENCH_DIR "/saved-names.txt");
  for (auto _ : state) SaveNameList(out, names);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(names.ByteCount() + 2 * names.Count()));
  QFile::remove(out);
}
BENCHMARK(BM_SaveMillionNames)->Unit(benchmark::kMillisecond);

void BM_SettingsFileReadFont(benchmark::State& state) {
  const std::string path = KESTROVE_BENCH_DIR "/bench.ini";
  kestrove::platform::ProfileFile ini(path, "bench.ini");
  ini.WriteString("Settings", "Font.Name", "Tahoma");
  ini.WriteInteger("Settings", "Font.Size", 10);
  ini.WriteString("Settings", "Font.Style", "fsBold,fsItalic");
  for (auto _ : state) {
    benchmark::DoNotOptimize(ini.ReadString("Settings", "Font.Name", "Tahoma"));
    benchmark::DoNotOptimize(ini.ReadInteger("Settings", "Font.Size", 8));
    benchmark::DoNotOptimize(ini.ReadString("Settings", "Font.Style", ""));
  }
}
BENCHMARK(BM_SettingsFileReadFont)->Unit(benchmark::kMicrosecond);

void BM_SettingsFileWriteFont(benchmark::State& state) {
  const std::string path = KESTROVE_BENCH_DIR "/bench.ini";
  kestrove::platform::ProfileFile ini(path, "bench.ini");
  for (auto _ : state) {
    ini.WriteString("Settings", "Font.Name", "Tahoma");
    ini.WriteInteger("Settings", "Font.Size", 10);
    ini.WriteString("Settings", "Font.Style", "fsBold,fsItalic");
  }
}
BENCHMARK(BM_SettingsFileWriteFont)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
