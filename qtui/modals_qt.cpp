/*
 * Shows the toolkit's modal boxes, text input, file dialog and print dialog with Qt widgets, each
 * parented to the window ModalParent picks so that it stacks over the right window. QtNameFilters
 * turns the toolkit's pipe-separated filter string into Qt name filters for the file dialog. A
 * QtPrinter comes only from an accepted print dialog and paints through one QPainter on its
 * QPrinter. BeginDoc must come before NewPage and EndDoc, and EndDoc throws if any step failed.
 */
#include "qtui/modals_qt.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageLayout>
#include <QPrintDialog>
#include <QRegularExpression>

#include "core/exceptions.h"

namespace dorv::qtui {

// Tries the active modal dialog first, so a box opened from a dialog stays above it, then the
// active window, then any visible non-modal top-level window; with none, the dialog opens without
// a parent.
QWidget* ModalParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isModal()) return w;
  return nullptr;
}

QStringList QtNameFilters(const std::string& filter) {
  // "description|masks|..." pairs. A description that already shows its
  // patterns in brackets ("CSV files (*.csv)") loses them, so that the
  // dialog does not show two lists; the masks are matched in either case,
  // as the system the filters were written for does.
  static const QRegularExpression shownPatterns(R"(\s*\([^()]*\)\s*$)");
  QStringList parts = Q(filter).split('|');
  QStringList out;
  // A trailing description with no masks is dropped. For example, "CSV files (*.csv)|*.csv" yields
  // "CSV files (*.csv *.CSV)", because the lower-case variant equals the mask and is not added
  // twice.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(shownPatterns);
    QStringList masks;
    // SkipEmptyParts drops the gaps in a list such as "*.a;;*.b".
    for (const QString& mask : parts[i + 1].split(';', Qt::SkipEmptyParts))
      for (const QString& variant : {mask.toLower(), mask, mask.toUpper()})
        if (!masks.contains(variant)) masks << variant;
    out << description + " (" + masks.join(' ') + ")";
  }
  return out;
}

QtModals::QtModals(std::function<std::string()> title) : title_(std::move(title)) {}

void QtModals::DoShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(title_()), Q(text), QMessageBox::Ok, ModalParent());
  box.exec();
}

bool QtModals::DoConfirm(const std::string& text) {
  // Escape and closing the box count as Cancel; Cancel is the default too,
  // since what is asked for is destructive (a firmware update, removing
  // files): Enter alone does not do it.
  QMessageBox box(QMessageBox::NoIcon, Q(title_()), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                  ModalParent());
  box.setEscapeButton(QMessageBox::Cancel);
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

void QtModals::DoShowException(const std::string& message) {
  // As the toolkit's exception display does: a full stop unless the message
  // already ends with punctuation.
  QString text = Q(message);
  // This compares character codes. "Failed" becomes "Failed.", while a message ending in '.' or
  // ')' is left as it is.
  if (!text.isEmpty() && text.back() > QChar('.')) text += '.';
  QMessageBox box(QMessageBox::Critical, Q(title_()), text, QMessageBox::Ok, ModalParent());
  box.exec();
}

bool QtModals::DoInputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) {
  QInputDialog dialog(ModalParent());
  dialog.setWindowTitle(Q(caption));
  dialog.setLabelText(Q(prompt));
  dialog.setTextValue(Q(value));
  dialog.setInputMode(QInputDialog::TextInput);
  // On cancel, value keeps what the caller passed in.
  if (dialog.exec() != QDialog::Accepted) return false;
  value = U8(dialog.textValue());
  return true;
}

bool QtModals::DoFileDialog(ui::FileDialogRequest& req) {
  QFileDialog dialog(ModalParent());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (!req.title.empty()) dialog.setWindowTitle(Q(req.title));
  dialog.setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (req.save)
    dialog.setFileMode(QFileDialog::AnyFile);
  else
    dialog.setFileMode((req.options & ui::ofFileMustExist) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(req.options & ui::ofOverwritePrompt));
  QStringList filters = QtNameFilters(req.filter);
  // An empty list leaves Qt's own default filter in place.
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!req.defaultExt.empty()) dialog.setDefaultSuffix(Q(req.defaultExt));
  if (!req.initialDir.empty()) dialog.setDirectory(Q(req.initialDir));
  if (!req.fileName.empty()) dialog.selectFile(Q(req.fileName));
  if (dialog.exec() != QDialog::Accepted) return false;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return false;
  // Only the first selected path is returned, and it overwrites the request's file name.
  req.fileName = U8(chosen.first());
  return true;
}

std::unique_ptr<ui::TPrinter> QtModals::DoPrintDialog() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), ModalParent());
  // On cancel the QPrinter is destroyed here along with the unique_ptr.
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return std::make_unique<QtPrinter>(std::move(printer));
}

// ---- QtPrinter ----

QtPrinter::QtPrinter(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)), canvas_(std::make_unique<QPainterCanvas>(painter_)) {}

// Ends painting that EndDoc never closed, for example when drawing threw or a failure made EndDoc
// skip end().
QtPrinter::~QtPrinter() {
  if (painter_.isActive()) painter_.end();
}

void QtPrinter::BeginDoc() {
  // failed_ is reset on every BeginDoc, so a new document starts clean.
  failed_ = !painter_.begin(printer_.get());
}

void QtPrinter::NewPage() {
  // A failed page break is only recorded here; EndDoc reports it.
  if (painter_.isActive() && !printer_->newPage()) failed_ = true;
}

void QtPrinter::EndDoc() {
  // Short-circuit evaluation means end() is not called once a step has failed; the destructor ends
  // the painter instead.
  bool ok = !failed_ && painter_.isActive() && painter_.end();
  if (printer_->printerState() == QPrinter::Error) ok = false;
  if (!ok) {
    // Names the output file when printing to a file, otherwise the printer.
    std::string where = printer_->outputFileName().isEmpty() ? U8(printer_->printerName())
                                                             : U8(printer_->outputFileName());
    throw core::Exception("印刷できません: " + where);
  }
}

ui::TCanvas& QtPrinter::Canvas() {
  return *canvas_;
}

int QtPrinter::DotsPerInch() const {
  return printer_->resolution();
}

int QtPrinter::PageWidth() const {
  // The printable area inside the margins, in device pixels at the printer's resolution.
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).width();
}

int QtPrinter::PageHeight() const {
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

void QtPrinter::DrawImage(int x, int y, int w, int h, int imgW, int imgH,
                          const std::vector<unsigned char>& rgb) {
  DrawRgbImage(painter_, x, y, w, h, imgW, imgH, rgb);
}

}  // namespace dorv::qtui
