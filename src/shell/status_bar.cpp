#include "shell/status_bar.h"

#include <QLabel>
#include <QStatusBar>

namespace shell {

StatusBar CreateStatusBar(QWidget* parent) {
  StatusBar status;
  status.bar = new QStatusBar(parent);
  status.bar->setObjectName(QStringLiteral("statusBar"));
  status.bar->setSizeGripEnabled(false);
  status.bar->setAutoFillBackground(true);  // it lies over the canvas: the page must not show
  status.part = new QLabel(status.bar);
  status.part->setObjectName(QStringLiteral("statusPart0"));
  // A long status line is cut at the right edge; it never widens the bar or the window.
  status.part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status.part->setMinimumWidth(1);
  status.bar->addWidget(status.part, 1);
  return status;
}

}  // namespace shell
