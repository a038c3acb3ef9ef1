#include "app/qt/uSettings.h"

#include <QTimer>

#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include "app/common/DesignedLayout.h"
#include "app/qt/Placement.h"

TSettings* Settings = nullptr;
bool CompleteReading = false;

namespace {

using kestrove::common::kSettingsDesignDpi;

// Qt's logical pixels are at 96 pixels per inch.
int Scaled(int designed) { return (designed * 96 + kSettingsDesignDpi / 2) / kSettingsDesignDpi; }

QRect Scaled(const kestrove::common::Rect& r) {
  return {Scaled(r.left), Scaled(r.top), Scaled(r.width), Scaled(r.height)};
}

}  // namespace

TSettings::TSettings(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Settings"));
  setWindowTitle(QStringLiteral("Settings"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  const std::string_view face = kestrove::common::kSettingsFontFace;
  QFont font(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  font.setPointSizeF(kestrove::common::kSettingsFontPixels * 72.0 / kSettingsDesignDpi);
  setFont(font);
  KeepDesignedOuterRect(this, Scaled(kestrove::common::kSettingsWindowRect));

  // Created in tab order; the check box comes first, so its access key C
  // wins over Cancel's.
  cbComplete = new QCheckBox(QStringLiteral("&Complete reading"), this);
  cbComplete->setObjectName(QStringLiteral("cbComplete"));
  cbComplete->setGeometry(Scaled(kestrove::common::kSettingsCompleteRect));

  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(Scaled(kestrove::common::kSettingsOkRect));
  btnOK->setAutoDefault(true);  // Enter presses it while it has the focus

  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(Scaled(kestrove::common::kSettingsCancelRect));
  btnCancel->setDefault(true);
  btnCancel->setShortcut(QKeySequence());  // C belongs to the check box

  setTabOrder(cbComplete, btnOK);
  setTabOrder(btnOK, btnCancel);

  connect(btnOK, &QPushButton::clicked, this, &TSettings::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TSettings::exec() {
  if (!shownBefore_) {
    shownBefore_ = true;
    cbComplete->setFocus(Qt::OtherFocusReason);
    // Once the dialog is up (showing it resets this), its focus is drawn as
    // after a Tab key, so that a keyboard user sees it from the start.
    QTimer::singleShot(0, this, [this] {
      setAttribute(Qt::WA_KeyboardFocusChange);
      update();
    });
  }
  return QDialog::exec();
}

void TSettings::btnOKClick() {
  CompleteReading = cbComplete->isChecked();
  accept();
}

void TSettings::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();  // Escape does not close the dialog
    return;
  }
  // Without Alt, an access key still works while a button or the check box
  // has the focus.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ShiftModifier) {
    if (event->key() == Qt::Key_C) {
      cbComplete->setFocus(Qt::ShortcutFocusReason);
      cbComplete->toggle();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_O) {
      btnOK->setFocus(Qt::ShortcutFocusReason);
      btnOK->click();
      event->accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}
