/*
 * Presents a ui::TForm model as a top-level Qt window and keeps the two in step both ways. Sync,
 * called with a changed property, pushes the caption, geometry and visibility onto the widget,
 * while mouse, wheel, close, move and resize events become model calls made through RunUserAction.
 * Control widgets are made lazily, once, when the window is first shown, a control's widget is
 * asked for or the client area is captured. The applying_ counter marks geometry changes made here
 * so that their own move and resize events are not fed back to the model.
 */
#include "qtui/form_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <exception>

#include "qtui/canvas_qt.h"
#include "ui/application.h"

namespace dorv::qtui {

using ui::RunUserAction;

namespace {

// Every style gets a title, system menu and close button; Single adds only a minimize button,
// Dialog uses the dialog window type with neither, and Sizeable or any unlisted value gets both.
Qt::WindowFlags FlagsFor(ui::TBorderStyle style) {
  Qt::WindowFlags base = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint;
  switch (style) {
    case ui::TBorderStyle::Single:
      return Qt::Window | base | Qt::WindowMinimizeButtonHint;
    case ui::TBorderStyle::Dialog:
      return Qt::Dialog | base;
    case ui::TBorderStyle::Sizeable:
      break;
  }
  return Qt::Window | base | Qt::WindowMinMaxButtonsHint;
}

// Any button other than right or middle, such as a back button, is reported as left.
ui::TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton:
      return ui::TMouseButton::mbRight;
    case Qt::MiddleButton:
      return ui::TMouseButton::mbMiddle;
    default:
      return ui::TMouseButton::mbLeft;
  }
}

}  // namespace

// Caption and geometry are applied before Sync(Visible), so a form already visible in the model
// appears at once with its final title and size; WA_QuitOnClose is off so that closing this window
// never ends Qt's loop by itself.
FormWindow::FormWindow(ui::TForm& form, Qt::WindowModality modality)
    : QWidget(nullptr, FlagsFor(form.BorderStyle())), ui::FormFollower(form), form_(form) {
  setObjectName(Q(form.Name()));
  setWindowModality(modality);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(form.Color()));
  setPalette(pal);
  setFont(ToQFont(form.Font()));

  Sync(ui::Prop::Caption);
  ApplyGeometry();
  Attach();
  Sync(ui::Prop::Visible);
}

FormWindow::~FormWindow() {
  // Stops following the model before the control views are destroyed.
  Detach();
  controls_.clear();
}

// QImage rows are padded to 4-byte boundaries, so rows are copied one by one: a 5-pixel row has 15
// bytes of pixels but 16 in the image, and a 5×5 grab fills 75 bytes.
void FormWindow::Grab(int& w, int& h, std::vector<unsigned char>& rgb) {
  QImage image = ClientImage().convertToFormat(QImage::Format_RGB888);
  w = image.width();
  h = image.height();
  rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    std::copy_n(image.constScanLine(y), static_cast<size_t>(w) * 3, rgb.data() + y * w * 3);
}

void FormWindow::MakeControls() {
  if (controlsMade_) return;
  // Set before the loop, so repeated calls make no second set of widgets.
  controlsMade_ = true;
  for (auto& c : form_.Components())
    if (auto* ctl = dynamic_cast<ui::TControl*>(c.get()))
      if (auto view = MakeControlView(*ctl, this)) controls_.push_back(std::move(view));
  // Windowed controls lie above labels and pictures, whatever the order.
  for (auto& v : controls_) {
    auto k = v->Model().GetKind();
    // Labels and images go to the bottom of the sibling stack after all views exist, so no later
    // widget lands beneath them.
    if (k == ui::Kind::Label || k == ui::Kind::Image) v->Widget()->lower();
  }
}

QWidget* FormWindow::ControlWidget(const std::string& name) {
  MakeControls();
  // Linear search; with duplicate names the first view wins.
  for (auto& v : controls_)
    if (v->Model().Name() == name) return v->Widget();
  return nullptr;
}

QImage FormWindow::ClientImage() {
  // Controls are made first so that they appear in the captured picture.
  MakeControls();
  return grab().toImage();
}

void FormWindow::Sync(ui::Prop p) {
  switch (p) {
    case ui::Prop::Caption:
      setWindowTitle(Q(form_.Caption()));
      break;
    case ui::Prop::Geometry:
      ApplyGeometry();
      break;
    case ui::Prop::Visible:
      // Controls are made and geometry reapplied before show, so the window appears at the model's
      // size; raise and activate bring it to the front.
      if (form_.Visible() && !isVisible()) {
        MakeControls();
        ApplyGeometry();
        show();
        raise();
        activateWindow();
      } else if (!form_.Visible() && isVisible()) {
        hide();
      }
      break;
    default:
      break;
  }
}

void FormWindow::ApplyGeometry() {
  // A counter rather than a flag, so a reentrant call cannot clear the guard of an outer one.
  ++applying_;
  // The model's size is the outer size; the window's client area is that
  // less the toolkit's frame, so that the controls keep their places.
  QSize client(std::max(1, form_.ClientWidth()), std::max(1, form_.ClientHeight()));
  // Sizeable windows get their limits lifted so the user can resize; other styles are pinned by
  // setFixedSize.
  if (form_.BorderStyle() == ui::TBorderStyle::Sizeable) {
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(client);
  } else {
    setFixedSize(client);
  }
  // Moves only on a real difference, avoiding a needless move event.
  if (pos() != QPoint(form_.Left(), form_.Top())) move(form_.Left(), form_.Top());
  --applying_;
}

void FormWindow::TakeGeometryFromWindow() {
  // The user (or the window manager) moved or resized the window: the model
  // follows, which runs the form's resize event when the size changed.
  if (applying_ || !isVisible()) return;
  // The widget's size is the client area, so the frame is added back: with a frame of 8 by 30, a
  // 400×300 client becomes 408×330 in the model.
  int w = width() + ui::TForm::FrameWidth(form_.BorderStyle()),
      h = height() + ui::TForm::FrameHeight(form_.BorderStyle());
  // Fixed windows cannot change size, so only their position follows.
  if (form_.BorderStyle() != ui::TBorderStyle::Sizeable) {
    w = form_.Width();
    h = form_.Height();
  }
  QPoint p = pos();
  if (p.x() == form_.Left() && p.y() == form_.Top() && w == form_.Width() && h == form_.Height())
    return;
  RunUserAction([&] { form_.SetBounds(p.x(), p.y(), w, h); });
}

void FormWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPainterCanvas canvas(painter);
  try {
    // An exception must not escape Qt's event handler, so it is caught and rethrown later through
    // RunUserAction on a zero-delay timer.
    form_.PaintOn(canvas);
  } catch (...) {
    // Shown after the paint: a modal box cannot open inside one.
    QTimer::singleShot(0, this, [e = std::current_exception()] {
      RunUserAction([e] { std::rethrow_exception(e); });
    });
  }
}

void FormWindow::mousePressEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  ui::TMouseButton b = ButtonOf(e->button());
  RunUserAction([&] { form_.UserMouseDown(b, at.x(), at.y()); });
}

void FormWindow::mouseReleaseEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  ui::TMouseButton b = ButtonOf(e->button());
  RunUserAction([&] { form_.UserMouseUp(b, at.x(), at.y()); });
}

void FormWindow::mouseMoveEvent(QMouseEvent* e) {
  // Without mouse tracking Qt reports moves only while a button is held.
  QPoint at = e->position().toPoint();
  RunUserAction([&] { form_.UserMouseMove(at.x(), at.y()); });
}

void FormWindow::wheelEvent(QWheelEvent* e) {
  QPoint at = e->position().toPoint();
  const int delta = e->angleDelta().y();
  // Purely horizontal scrolling has a vertical delta of zero and is dropped; one wheel notch is
  // usually 120.
  if (delta == 0) return;
  RunUserAction([&] { form_.UserMouseWheel(delta, at.x(), at.y()); });
}

void FormWindow::closeEvent(QCloseEvent* e) {
  // The model closes the form (its close event, then hidden); the window
  // follows the model.
  e->ignore();
  RunUserAction([this] { form_.Close(); });
}

void FormWindow::moveEvent(QMoveEvent* e) {
  // The base handler runs first; pos() and size() already hold the new values when these events
  // arrive.
  QWidget::moveEvent(e);
  TakeGeometryFromWindow();
}

void FormWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  TakeGeometryFromWindow();
}

void RunModalForm(ui::TForm& form, const std::function<bool()>& done) {
  // Shown in the model first, so the window's constructor shows it at once through Sync(Visible).
  if (!form.Visible()) form.Show();
  FormWindow window(form, Qt::ApplicationModal);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // done() has no signal, so it is polled every 20 ms; the check before exec keeps an
  // already-finished form from entering the loop.
  poll.start(20);
  if (!done()) loop.exec();
}

}  // namespace dorv::qtui
