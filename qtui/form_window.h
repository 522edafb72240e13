#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/form.h"
#include "ui/front_end.h"

namespace dorv::qtui {

// One control of a form as a Qt widget, kept in step with the model through
// the model's observers; the widget's user actions enter the model through
// the same entry points as the script runner's.
class ControlView : public ui::ControlFollower {
 public:
  ~ControlView() override;
  QWidget* Widget() const { return widget_; }

 protected:
  ControlView(ui::TControl& model, QWidget* widget);
  // What Update does for each kind. The base handles geometry, visibility,
  // enabled state, font and focus.
  void Sync(ui::Prop p) override;
  // Geometry of the widget (labels grow to fit their text, as they do
  // with automatic sizing).
  virtual QRect Bounds() const;

 private:
  QWidget* widget_;
};

// A widget for a control of any kind, child of parent. Null for components
// that are not controls.
std::unique_ptr<ControlView> MakeControlView(ui::TControl& control, QWidget* parent);

// A form as a top-level window: caption, outer geometry (the client area is
// the outer size less the toolkit's frame), border style, visibility and
// paint follow the model; the window's close button, mouse presses and the
// user's moves and resizes go to the model.
class FormWindow : public QWidget, public ui::FormFollower {
 public:
  explicit FormWindow(ui::TForm& form, Qt::WindowModality modality = Qt::NonModal);
  ~FormWindow() override;

  // The widget of a control by name (null when there is none); asking makes
  // the controls' widgets of a window not yet shown.
  QWidget* ControlWidget(const std::string& name);
  // The client area as drawn now, for printing and screenshots.
  QImage ClientImage();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The controls' widgets, made when first needed (the window first shown,
  // a widget or a picture asked for): a window that is never shown costs
  // no widgets.
  void MakeControls();
  void Invalidate() override { update(); }
  void Grab(int& w, int& h, std::vector<unsigned char>& rgb) override;
  void Sync(ui::Prop p) override;
  void ApplyGeometry();
  void TakeGeometryFromWindow();

  ui::TForm& form_;
  std::vector<std::unique_ptr<ControlView>> controls_;
  bool controlsMade_ = false;
  int applying_ = 0;
};

// Shows a form that has no window of its own yet (one made for the moment,
// such as a chooser) as an application-modal window, and runs Qt's loop,
// with the toolkit's on it, until done() holds.
void RunModalForm(ui::TForm& form, const std::function<bool()>& done);

}  // namespace dorv::qtui
