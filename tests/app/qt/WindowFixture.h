// What the window's test suites share: a fresh main window over a folder of
// the test's own (the settings file and the modules live there), its
// dialogs answered by FakeDialogs unless a suite drives the real ones.
#pragma once

#include <QAbstractItemModel>
#include <QTableView>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/Dialogs.h"
#include "app/qt/uMain.h"
#include "app/qt/uSettings.h"
#include "tests/app/qt/FakeDialogs.h"
#include "tests/support/Guards.h"
#include "tests/support/PeWriter.h"
#include "tests/support/TempDir.h"

class WindowFixture {
 protected:
  FakeDialogs dialogs_;
  std::unique_ptr<kestrove::testing::TempDir> dir_;
  std::unique_ptr<TKestrove> window_;
  std::optional<kestrove::testing::EnvGuard> xdg_;

  // From each suite's init(). With `fakeDialogs` false the system's dialogs
  // answer, and the configuration folder stays the process's, where a suite
  // can see what they store.
  void SetUp(bool fakeDialogs = true) {
    dialogs_ = FakeDialogs();
    SetDialogs(fakeDialogs ? &dialogs_ : nullptr);
    ExportNames.Clear();
    CompleteReading = false;
    dir_ = std::make_unique<kestrove::testing::TempDir>();
    if (fakeDialogs) {
      xdg_.emplace("XDG_CONFIG_HOME");
      xdg_->Set(dir_->Path().string());
    }
    window_ = std::make_unique<TKestrove>();
    window_->settingsPath = Path("kestrove.ini");
  }

  // From each suite's cleanup().
  void TearDown() {
    window_.reset();
    dir_.reset();
    SetDialogs(nullptr);
    xdg_.reset();
  }

  QString Path(const char* name) const { return QString::fromStdString(dir_->File(name)); }

  // A module named `name` in the test's folder, exporting `names`.
  QString Module(const char* name, std::vector<std::string> names) {
    kestrove::testing::PeModule m;
    m.names = std::move(names);
    kestrove::testing::WriteBytes(dir_->File(name), kestrove::testing::BuildPe(m).bytes);
    return Path(name);
  }

  // The list's column `column`, row by row.
  QStringList Rows(int column = 0) const {
    QStringList rows;
    const QAbstractItemModel* model = window_->ListView->model();
    for (int r = 0; r < model->rowCount(); ++r) rows << model->index(r, column).data().toString();
    return rows;
  }

  // Open, answered by the fake dialog: a path, or std::nullopt to cancel.
  void Open(const std::optional<QString>& answer) {
    dialogs_.openAnswer = answer;
    window_->tbOpen->click();
  }
};
