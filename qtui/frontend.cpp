/*
 * Connects the application model to Qt. Frontend supplies prepare and run hooks: Prepare installs
 * Qt modal boxes, the PDF writer, the port chooser's modal runner and the screen size, and Run
 * builds a Renderer, which makes one FormWindow per form and bridges the model's event loop into
 * Qt's. Both the bridge's after-work callback and the after-user-action hook end Qt's loop once
 * the application reports Terminated. WithTitleBar draws a caption bar above a captured client
 * image.
 */
#include "qtui/frontend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "dialogs/port_chooser.h"
#include "qtui/app_icon.h"
#include "qtui/canvas_qt.h"
#include "qtui/modals_qt.h"
#include "qtui/pdf_document_qt.h"

namespace dorv::qtui {

// ---- Renderer

Renderer::Renderer(ui::TApplication& app, const std::vector<ui::TForm*>& forms) : app_(app) {
  for (ui::TForm* f : forms) windows_.push_back(std::make_unique<FormWindow>(*f));
  bridge_ = std::make_unique<LoopBridge>(app_.Loop(), [this] {
    if (app_.Terminated()) QCoreApplication::exit(0);
  });
  ui::SetAfterUserAction([this] {
    if (app_.Terminated()) QCoreApplication::exit(0);
  });
}

Renderer::~Renderer() {
  // The hook is cleared first so that no later action calls into a Renderer being destroyed.
  ui::SetAfterUserAction(nullptr);
  bridge_.reset();
  windows_.clear();
}

FormWindow* Renderer::Window(const std::string& formName) const {
  // Lookup by form name; the first match wins.
  for (auto& w : windows_)
    if (w->Model().Name() == formName) return w.get();
  return nullptr;
}

// ---- Frontend

Frontend::Frontend() {
  InstallJapaneseFonts();
  ApplyApplicationIcon();
}

app::ProgramHooks Frontend::Hooks() {
  app::ProgramHooks hooks;
  hooks.prepare = [this](ui::TApplication& app) { Prepare(app); };
  hooks.run = [this](ui::TApplication& app) { return Run(app); };
  hooks.boxForAnotherCopy = true;
  return hooks;
}

void Frontend::Prepare(ui::TApplication& app) {
  // App is captured by reference, so the title is read each time a box asks for it.
  app.SetModals(std::make_unique<QtModals>([&app] { return app.Title; }));
  InstallPdfDocumentWriter();
  // The serial layer's port chooser, made when an open needs it.
  dialogs::TComSelectForm::SetModalRunner([](dialogs::TComSelectForm& chooser) {
    // The chooser runs modally until its ModalResult leaves mrNone.
    RunModalForm(chooser, [&chooser] { return chooser.ModalResult() != dialogs::mrNone; });
  });
  // With no primary screen the size is left as it was.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    app.SetScreenSize(screen->geometry().width(), screen->geometry().height());
}

int Frontend::Run(ui::TApplication& app) {
  QCoreApplication::setApplicationName(Q(app.Title));
  // Only the application's Terminated state ends the loop, not closing windows.
  QApplication::setQuitOnLastWindowClosed(false);
  renderer_ = std::make_unique<Renderer>(app, app.Forms());
  if (onRunning_) onRunning_(app);
  // Qt's loop is skipped, with code 0, when the application ended during setup or onRunning_.
  int code = app.Terminated() ? 0 : QApplication::exec();
  renderer_.reset();
  dialogs::TComSelectForm::SetModalRunner(nullptr);
  return code;
}

QImage WithTitleBar(const QImage& client, const QString& caption) {
  // Drawn in the window's logical pixels, at the picture's own density, so
  // that a window taken at a scale of 2 fills its picture.
  const int bar = 24;
  const qreal density = client.devicePixelRatio();
  // With density 2 and an 800×600 picture, the bar takes 48 pixels, giving 800×648; the text box
  // is 384 logical pixels wide.
  QImage out(client.width(), client.height() + qRound(bar * density), QImage::Format_RGB32);
  out.setDevicePixelRatio(density);
  out.fill(QColor(0, 84, 153));
  QPainter p(&out);
  QFont font = QApplication::font();
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  const int logicalWidth = qRound(client.width() / density);
  p.drawText(QRect(8, 0, logicalWidth - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, caption);
  p.drawImage(QPointF(0, bar), client);
  return out;
}

}  // namespace dorv::qtui
