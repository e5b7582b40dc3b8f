/*
 * Builds the toolbar from one static table and a single bitmap that holds the button pictures side
 * by side. CreateToolbar loads the bitmap once, through LoadToolbarStrip and FindToolbarStrip,
 * then walks the table, cutting a picture for each button and wiring its trigger to the dispatch
 * function. A missing bitmap arrives as a null pixmap, which only leaves the icons out.
 */
#include "shell/toolbar.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLayout>
#include <QStringList>
#include <QToolBar>

#include "platform/program_folder.h"
#include "platform/test_report.h"
#include "resources/command_ids.h"

namespace shell {

const std::vector<ToolbarButton>& ToolbarButtons() {
  static const std::vector<ToolbarButton> buttons = {
      {0, cmd::Open, "打开"},
      {1, cmd::Save, "保存"},
      {0, 0, ""},
      {2, cmd::Undo, "撤销"},
      {3, cmd::Redo, "重做"},
      {4, cmd::ZoomIn, "放大"},
      {5, cmd::ZoomOut, "缩小"},
      {6, cmd::RotateCounterClockwise, "逆时针90"},
      {7, cmd::RotateClockwise, "顺时针90"},
      {0, 0, ""},
      {8, cmd::ThresholdDown, "渐弱"},
      {9, cmd::ThresholdUp, "渐强"},
      {0, 0, ""},
      {10, cmd::Login, "设置账号"},
      {11, cmd::Exit, "退出"},
      {12, cmd::About, "关于"},
  };
  return buttons;
}

QString FindToolbarStrip() {
  const QString name = QStringLiteral("toolbar.bmp");
  QStringList places{QDir::current().filePath(name),
                     QString::fromStdString(platform::ProgramFile("toolbar.bmp"))};
  // The build tree keeps the strip beside the executable; an installed copy keeps it in
  // <prefix>/share/varnel beside <prefix>/bin, wherever it is started from.
  const QString exeFolder = QString::fromStdString(platform::ExecutableFolder());
  // An empty folder would turn these two paths into the current directory and one under the file
  // system root, so both are left out.
  if (!exeFolder.isEmpty()) {
    places << QDir(exeFolder).filePath(name)
           << QDir::cleanPath(exeFolder + QStringLiteral("/../share/varnel/") + name);
  }
  // The first file found wins, even if it then fails to load; no later place is tried.
  for (const QString& place : places) {
    if (QFileInfo(place).isFile()) return place;
  }
  return {};
}

QPixmap LoadToolbarStrip() {
  const QString path = FindToolbarStrip();
  QImage strip;
  if (!path.isEmpty()) strip.load(path);
  platform::ReportForTests("toolbar " +
                           (strip.isNull() ? std::string("none") : path.toStdString()));
  if (strip.isNull()) return {};
  // The strip is asked for at 351 x 23; another size is stretched to it.
  const QSize size(kToolbarImageWidth * kToolbarImageCount, kToolbarImageHeight);
  // Scaling ignores the aspect ratio by default, so the cuts at multiples of 27 in CreateToolbar
  // fit a strip of another size too.
  if (strip.size() != size) strip = strip.scaled(size);
  return QPixmap::fromImage(strip);
}

QToolBar* CreateToolbar(QWidget* parent, const DispatchFunction& dispatch) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setMovable(false);
  bar->setAutoFillBackground(true);  // it lies over the canvas
  bar->setFloatable(false);
  bar->setIconSize(QSize(kToolbarImageWidth, kToolbarImageHeight));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Tight like a flat toolbar: the rulers start at canvas y 35, right under it.
  bar->layout()->setContentsMargins(1, 1, 1, 1);
  const QPixmap strip = LoadToolbarStrip();
  for (const ToolbarButton& button : ToolbarButtons()) {
    if (button.command == 0) {
      bar->addSeparator();
      continue;
    }
    const QString text = QString::fromUtf8(button.text);
    auto* action = new QAction(text, bar);
    action->setToolTip(text);
    action->setData(button.command);
    if (!strip.isNull()) {
      // Image 4, for example, starts at x = 4 * 27 = 108 and ends at x = 134.
      action->setIcon(QIcon(strip.copy(button.image * kToolbarImageWidth, 0, kToolbarImageWidth,
                                       kToolbarImageHeight)));
    }
    const int command = button.command;
    // The lambda holds its own copy of dispatch, since the reference may be gone by the time of a
    // click. With bar as context the connection ends with the bar.
    QObject::connect(action, &QAction::triggered, bar, [dispatch, command] { dispatch(command); });
    bar->addAction(action);
  }
  return bar;
}

}  // namespace shell
